/*
 * Stores text of one character type either inside the object or, once it outgrows that space, in a
 * single block from its allocator. Constructors start from the empty inline state and then add
 * their text through append, reserve_extra or move_from. Growth computes a capacity in
 * new_capacity, moves the text to a new block and frees the old one last, so a source inside the
 * same string stays readable. Copy and move assignment rely on swap, which exchanges buffers
 * together with allocators. At the end come the string aliases, concatenation and a hash over the
 * narrow string's bytes.
 */
#pragma once
// yzo::types::basic_string_t: the framework's text type, laid out for the interfaces with the host:
// {data, size, capacity, allocator, 16-byte inline buffer}, 32 bytes, always zero-terminated.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "yzo/allocator.h"

namespace yzo::types {

template <class CharT>
class basic_string_t {
 public:
  using value_type = CharT;
  using size_type = std::uint32_t;
  using iterator = CharT*;
  using const_iterator = const CharT*;
  // Counts characters without the terminator: 16 / 1 - 1 = 15 for char, 16 / 2 - 1 = 7 for
  // char16_t.
  static constexpr size_type kInlineCapacity = 16 / sizeof(CharT) - 1;
  // reserve_extra refuses a growth of this many characters minus the size, or more.
  static constexpr size_type kGrowthLimit = sizeof(CharT) == 1 ? 0xfffffffeu : 0x7fffffffu;
  static constexpr size_type npos = size_type(-1);

  basic_string_t() noexcept { init_inline(); }
  explicit basic_string_t(const abi_v1_allocator& allocator) noexcept : m_allocator(allocator) { init_inline(); }
  basic_string_t(const CharT* text, const abi_v1_allocator& allocator = {}) : m_allocator(allocator) {
    // Must come before append, which reads m_data, m_size and m_capacity; none of them has a
    // default initializer.
    init_inline();
    if (text) append(text, length_of(text));
  }
  basic_string_t(const CharT* text, size_type n, const abi_v1_allocator& allocator = {}) : m_allocator(allocator) {
    init_inline();
    append(text, n);
  }
  basic_string_t(const CharT* first, const CharT* last, const abi_v1_allocator& allocator = {})
      : m_allocator(allocator) {
    init_inline();
    append_range(first, last);
  }
  basic_string_t(std::basic_string_view<CharT> text, const abi_v1_allocator& allocator = {}) : m_allocator(allocator) {
    init_inline();
    append(text.data(), static_cast<size_type>(text.size()));
  }
  // Empty string with room for n characters (inline when n fits).
  basic_string_t(size_type n, const abi_v1_allocator& allocator) : m_allocator(allocator) {
    init_inline();
    reserve_extra(n);
  }
  // Shares the source's allocator and copies the text.
  basic_string_t(const basic_string_t& other) : m_allocator(other.m_allocator) {
    init_inline();
    append(other.m_data, other.m_size);
  }
  basic_string_t(basic_string_t&& other) noexcept : m_allocator(other.m_allocator) {
    // move_from tests is_inline() on this string to decide whether to free a block, so m_data has
    // to be valid first.
    init_inline();
    move_from(other);
  }
  ~basic_string_t() {
    if (!is_inline()) m_allocator.deallocate(m_data);
  }

  basic_string_t& operator=(const basic_string_t& other) {
    if (this == &other) return *this;
    if (m_allocator == other.m_allocator) {
      assign(other.m_data, other.m_size);
    } else {
      // The copy carries the source's allocator. After the swap this string owns both, and the
      // copy's destructor frees the old block with the old allocator. If copying throws, this
      // string is unchanged.
      basic_string_t copy(other);
      swap(copy);
    }
    return *this;
  }
  basic_string_t& operator=(basic_string_t&& other) noexcept {
    if (this != &other) {
      basic_string_t taken(std::move(other));
      swap(taken);
    }
    return *this;
  }
  basic_string_t& operator=(const CharT* text) {
    assign(text, text ? length_of(text) : 0);
    return *this;
  }

  // Takes over another string's heap buffer, or copies its inline text; the other is left empty.
  // The allocator stays this string's own: the caller makes sure both use the same one.
  void move_from(basic_string_t& other) noexcept {
    if (this == &other) return;
    if (!is_inline()) m_allocator.deallocate(m_data);
    if (other.is_inline()) {
      init_inline();
      // Copies the whole inline array, so the terminator comes along. The pointer is not copied,
      // since other.m_data points into the other object.
      std::memcpy(m_inline, other.m_inline, sizeof(m_inline));
      m_size = other.m_size;
    } else {
      m_data = other.m_data;
      m_size = other.m_size;
      m_capacity = other.m_capacity;
    }
    // Resets without freeing: a heap block now belongs to this string, and a second owner would
    // free it twice.
    other.init_inline();
  }

  void swap(basic_string_t& other) noexcept {
    if (this == &other) return;
    // Recorded before the exchange, because is_inline() compares m_data with the object's own
    // array and gives wrong answers once the pointers are swapped.
    const bool thisInline = is_inline(), otherInline = other.is_inline();
    CharT tmp[kInlineCapacity + 1];
    std::memcpy(tmp, m_inline, sizeof(tmp));
    std::memcpy(m_inline, other.m_inline, sizeof(tmp));
    std::memcpy(other.m_inline, tmp, sizeof(tmp));
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
    m_allocator.swap(other.m_allocator);
    // An inline pointer taken over still aims at the other object's array. If this string held
    // "ab" inline and the other a heap block, only other.m_data needs redirecting, to
    // other.m_inline.
    if (otherInline) m_data = m_inline;
    if (thisInline) other.m_data = other.m_inline;
  }

  const CharT* data() const noexcept { return m_data; }
  CharT* data() noexcept { return m_data; }
  const CharT* c_str() const noexcept { return m_data; }
  size_type size() const noexcept { return m_size; }
  size_type length() const noexcept { return m_size; }
  size_type capacity() const noexcept { return m_capacity; }
  bool empty() const noexcept { return m_size == 0; }
  const abi_v1_allocator& get_allocator() const noexcept { return m_allocator; }
  iterator begin() noexcept { return m_data; }
  iterator end() noexcept { return m_data + m_size; }
  const_iterator begin() const noexcept { return m_data; }
  const_iterator end() const noexcept { return m_data + m_size; }
  CharT& operator[](size_type i) noexcept { return m_data[i]; }
  // There is no range check; i may go up to m_size, where the terminator stands.
  const CharT& operator[](size_type i) const noexcept { return m_data[i]; }
  std::basic_string_view<CharT> view() const noexcept { return {m_data, m_size}; }
  operator std::basic_string_view<CharT>() const noexcept { return view(); }

  // Keeps the buffer and its capacity for reuse.
  void clear() noexcept {
    m_size = 0;
    m_data[0] = CharT();
  }

  // Makes room for n more characters: max(2 x capacity, size + n).
  void reserve_extra(size_type n) {
    // Compares with the free room instead of adding n to m_size, which could wrap in 32 bits. The
    // subtraction cannot wrap while m_size <= m_capacity.
    if (n <= m_capacity - m_size) return;
    CharT* old = grow_to(new_capacity(n, "yzo::basic_string_t::reserve_extra()"));
    release_buffer(old);
  }

  basic_string_t& append(const CharT* text, size_type n) {
    // Returning here lets callers pass a null pointer with a zero length, as an empty string_view
    // may do.
    if (n == 0) return *this;
    CharT* old = nullptr;
    // If the old text was inline, old stays null, and a source inside m_inline is still readable
    // because growing leaves that array untouched.
    if (n > m_capacity - m_size) old = grow_to(new_capacity(n, "yzo::basic_string_t::reserve_extra()"));
    // text may lie in the old buffer: it is freed only after the copy.
    std::memmove(m_data + m_size, text, n * sizeof(CharT));
    m_size += n;
    m_data[m_size] = CharT();
    release_buffer(old);
    return *this;
  }
  basic_string_t& append(const basic_string_t& other) { return append(other.m_data, other.m_size); }
  basic_string_t& append(const CharT* text) { return append(text, length_of(text)); }
  basic_string_t& append(std::basic_string_view<CharT> text) {
    return append(text.data(), static_cast<size_type>(text.size()));
  }
  basic_string_t& append(size_type n, CharT c) {
    reserve_extra(n);
    std::fill_n(m_data + m_size, n, c);
    m_size += n;
    m_data[m_size] = CharT();
    return *this;
  }
  basic_string_t& append_range(const CharT* first, const CharT* last) {
    return append(first, static_cast<size_type>(last - first));
  }
  // c is a copy, so pushing one of the string's own characters works even when the buffer is
  // replaced.
  void push_back(CharT c) { append(&c, 1); }
  basic_string_t& operator+=(const basic_string_t& other) { return append(other); }
  basic_string_t& operator+=(std::basic_string_view<CharT> text) { return append(text); }
  basic_string_t& operator+=(const CharT* text) { return append(text); }
  basic_string_t& operator+=(CharT c) {
    push_back(c);
    return *this;
  }

  // Text that fits reuses the buffer, with memmove because the source may overlap it. Longer text
  // is built in a separate string on the same allocator, so a failed allocation leaves the old
  // text in place.
  basic_string_t& assign(const CharT* text, size_type n) {
    if (n <= m_capacity) {
      std::memmove(m_data, text, n * sizeof(CharT));
      m_size = n;
      m_data[n] = CharT();
      return *this;
    }
    basic_string_t copy(m_allocator);
    copy.append(text, n);
    swap(copy);
    return *this;
  }

  void resize(size_type n, CharT fill = CharT()) {
    if (n <= m_size) {
      m_size = n;
      m_data[n] = CharT();
      return;
    }
    append(n - m_size, fill);
  }

  // Opens a gap of n characters at pos (the tail moves right) for the caller to fill.
  CharT* resize_extra_at(size_type pos, size_type n) {
    // A position past the end becomes the end, so the gap then extends the string.
    if (pos > m_size) pos = m_size;
    if (n == 0) return m_data + pos;
    if (n <= m_capacity - m_size) {
      // The + 1 moves the terminator with the tail. For "abcd" with pos 1 and n 2, four characters
      // go from index 1 to index 3, the size becomes 6, and indexes 1 and 2 keep stale characters
      // until the caller writes them.
      std::memmove(m_data + pos + n, m_data + pos, (m_size - pos + 1) * sizeof(CharT));
    } else {
      const size_type cap = new_capacity(n, "yzo::basic_string_t::resize_extra_at");
      CharT* block = static_cast<CharT*>(m_allocator.allocate((std::size_t(cap) + 1) * sizeof(CharT)));
      std::memcpy(block, m_data, pos * sizeof(CharT));
      std::memcpy(block + pos + n, m_data + pos, (m_size - pos + 1) * sizeof(CharT));
      CharT* old = is_inline() ? nullptr : m_data;
      m_data = block;
      m_capacity = cap;
      release_buffer(old);
    }
    m_size += n;
    return m_data + pos;
  }

  void insert(size_type pos, CharT c) { *resize_extra_at(pos, 1) = c; }
  void insert(size_type pos, const CharT* first, const CharT* last) {
    const size_type n = static_cast<size_type>(last - first);
    // std::less_equal orders unrelated pointers consistently, which the built-in <= does not
    // promise. The test matters because opening the gap may shift or free a source that lies
    // inside this string.
    const std::less_equal<const CharT*> le;
    if (le(m_data, first) && le(first, m_data + m_size)) {
      basic_string_t copy(first, last, m_allocator);  // a source inside the string is copied out first
      std::memcpy(resize_extra_at(pos, n), copy.data(), n * sizeof(CharT));
    } else {
      std::memcpy(resize_extra_at(pos, n), first, n * sizeof(CharT));
    }
  }

  int compare(const CharT* text, size_type n) const noexcept {
    using U = std::make_unsigned_t<CharT>;
    // Compares code units as unsigned, so char 0xe9 sorts after 'z' (0x7a) even where char is
    // signed. With an equal common part the shorter text is less: "ab" against "abc" gives -1.
    // Zero characters inside the text count like others.
    const size_type common = std::min(m_size, n);
    for (size_type i = 0; i < common; ++i) {
      const U a = static_cast<U>(m_data[i]), b = static_cast<U>(text[i]);
      if (a != b) return a < b ? -1 : 1;
    }
    return m_size == n ? 0 : (m_size < n ? -1 : 1);
  }
  int compare(const basic_string_t& other) const noexcept { return compare(other.m_data, other.m_size); }
  int compare(std::basic_string_view<CharT> other) const noexcept {
    return compare(other.data(), static_cast<size_type>(other.size()));
  }

  size_type find_first_of(CharT c, size_type from = 0) const noexcept {
    for (size_type i = from; i < m_size; ++i)
      if (m_data[i] == c) return i;
    return npos;
  }

  friend bool operator==(const basic_string_t& a, const basic_string_t& b) noexcept { return a.compare(b) == 0; }
  friend bool operator==(const basic_string_t& a, std::basic_string_view<CharT> b) noexcept {
    return a.compare(b) == 0;
  }
  // Takes pointers directly, since a literal converts equally well to a string or a view and the
  // call would be ambiguous. b must be non-null and zero-terminated.
  friend bool operator==(const basic_string_t& a, const CharT* b) noexcept {
    return a.compare(std::basic_string_view<CharT>(b)) == 0;
  }
  friend bool operator<(const basic_string_t& a, const basic_string_t& b) noexcept { return a.compare(b) < 0; }

 private:
  static size_type length_of(const CharT* text) noexcept {
    return static_cast<size_type>(std::char_traits<CharT>::length(text));
  }
  bool is_inline() const noexcept { return m_data == m_inline; }
  void init_inline() noexcept {
    m_data = m_inline;
    m_size = 0;
    m_capacity = kInlineCapacity;
    m_inline[0] = CharT();
  }
  // For char with capacity 15 and size 10, adding 10 gives max(30, 20) = 30, while adding 100
  // gives max(30, 110) = 110. The limit test uses subtraction so that m_size + n cannot wrap
  // afterwards.
  size_type new_capacity(size_type n, const char* what) const {
    if (n >= kGrowthLimit - m_size) throw std::length_error(what);
    // Capped below the limit so that (capacity + 1) characters still fit in 32 bits.
    return std::max<size_type>(m_capacity >= kGrowthLimit / 2 ? kGrowthLimit - 1 : 2 * m_capacity, m_size + n);
  }
  // Moves the text into a new block of cap characters; returns the old heap block (or null).
  CharT* grow_to(size_type cap) {
    // Allocation precedes every member change, so an exception leaves the string as it was. The
    // extra character is for the terminator, which m_capacity leaves out.
    CharT* block = static_cast<CharT*>(m_allocator.allocate((std::size_t(cap) + 1) * sizeof(CharT)));
    std::memcpy(block, m_data, (m_size + 1) * sizeof(CharT));
    CharT* old = is_inline() ? nullptr : m_data;
    m_data = block;
    m_capacity = cap;
    return old;
  }
  void release_buffer(CharT* old) noexcept { m_allocator.deallocate(old); }

  // Points at m_inline or at an owned block of m_capacity + 1 characters. Since it may point into
  // the object itself, a string must not be relocated by copying its bytes.
  CharT* m_data;
  size_type m_size;
  size_type m_capacity;
  abi_v1_allocator m_allocator;
  CharT m_inline[kInlineCapacity + 1];
};

// Checks the total size only: reordering members of equal size would pass here and still change
// the layout shared with the host.
static_assert(sizeof(basic_string_t<char16_t>) == 32);
static_assert(sizeof(basic_string_t<char>) == 32);

using string_t = basic_string_t<char>;
using wstring_t = basic_string_t<char16_t>;

// Appends the right operand to the left one; the result keeps the left operand's allocator.
template <class CharT>
basic_string_t<CharT> operator+(basic_string_t<CharT> left, const basic_string_t<CharT>& right) {
  // left is a by-value parameter, so in a + b + c the temporary from the first sum is moved in and
  // extended instead of copied.
  left.append(right);
  return left;
}

}  // namespace yzo::types

namespace yzo::detail {
// MurmurHash2, 32-bit, multiplier 0x5bd1e995, initial value 0xc70f6907 xor the length.
std::uint32_t MurmurHash2(const void* data, std::uint32_t length) noexcept;
}  // namespace yzo::detail

namespace yzo {
// The hash of the framework's strings, for tables keyed by other texts.
using detail::MurmurHash2;
}  // namespace yzo

template <>
struct std::hash<yzo::types::basic_string_t<char>> {
  // Hashes exactly size() bytes without the terminator, the same bytes operator== compares, so
  // equal strings hash equally.
  std::size_t operator()(const yzo::types::basic_string_t<char>& s) const noexcept {
    return yzo::detail::MurmurHash2(s.data(), s.size());
  }
};
