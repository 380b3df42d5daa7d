#pragma once
// yzo::types::vector_t: the framework's array type, laid out for the interfaces with the host:
// {begin, end, capacity end, allocator}, 16 bytes. Storage comes from the allocator or the process heap.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "yzo/allocator.h"

namespace yzo::types {

template <class T>
class vector_t {
 public:
  using value_type = T;
  using size_type = std::uint32_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;
  // The largest element count: its byte size still fits in 32 bits.
  static constexpr size_type kMaxCount = 0xffffffffu / sizeof(T);

  // Owns one block of the vector's allocator: the new block while elements are built into it (an
  // exception frees it), then the replaced block, freed when the guard goes.
  class storage_guard {
   public:
    // Takes a block of count elements.
    storage_guard(const abi_v1_allocator& allocator, T* block, size_type count) noexcept
        : m_block(block), m_blockEnd(block + count), m_allocator(&allocator) {}
    storage_guard(const storage_guard&) = delete;
    storage_guard& operator=(const storage_guard&) = delete;
    ~storage_guard() { m_allocator->deallocate(m_block); }

    T* block() const noexcept { return m_block; }
    T* block_end() const noexcept { return m_blockEnd; }
    // Hands the held block over and takes another one to free in its place.
    T* exchange(T* block, T* blockEnd) noexcept {
      m_blockEnd = blockEnd;
      return std::exchange(m_block, block);
    }

   private:
    T* m_block;
    T* m_blockEnd;
    const abi_v1_allocator* m_allocator;
  };

  // Destroys, from the last one back, the elements built in [first, end) unless dismissed.
  class append_guard {
   public:
    explicit append_guard(T* first) noexcept : m_first(first), m_end(first) {}
    // Guards elements already built in [first, end).
    append_guard(T* first, T* end) noexcept : m_first(first), m_end(end) {}
    append_guard(const append_guard&) = delete;
    append_guard& operator=(const append_guard&) = delete;
    ~append_guard() {
      if (m_first) destroy_backward(m_first, m_end);
    }
    // Records one more built element.
    void built() noexcept { ++m_end; }
    T* end() const noexcept { return m_end; }
    void dismiss() noexcept { m_first = nullptr; }

   private:
    T* m_first;
    T* m_end;
  };

  vector_t() noexcept = default;
  explicit vector_t(const abi_v1_allocator& allocator) noexcept : m_allocator(allocator) {}
  // n copies of value in a block of exactly n elements.
  vector_t(size_type n, const T& value, const abi_v1_allocator& allocator = {}) : m_allocator(allocator) {
    if (n == 0) return;
    if (n > kMaxCount) throw std::length_error("construct");
    storage_guard guard(m_allocator, allocate(n), n);
    append_guard elements(guard.block());
    for (size_type i = 0; i < n; ++i) {
      ::new (static_cast<void*>(elements.end())) T(value);
      elements.built();
    }
    elements.dismiss();
    adopt(guard, n);
  }
  vector_t(std::initializer_list<T> items, const abi_v1_allocator& allocator = {}) : m_allocator(allocator) {
    append(items.begin(), static_cast<size_type>(items.size()));
  }
  // Shares the source's allocator; the copy's block holds exactly the source's elements.
  vector_t(const vector_t& other) : m_allocator(other.m_allocator) {
    const size_type n = other.size();
    if (n > kMaxCount) throw std::length_error("construct");
    if (n == 0) return;
    storage_guard guard(m_allocator, allocate(n), n);
    append_guard elements(guard.block());
    for (const T& item : other) {
      ::new (static_cast<void*>(elements.end())) T(item);
      elements.built();
    }
    elements.dismiss();
    adopt(guard, n);
  }
  // Takes the other's block; the other is left empty with its allocator.
  vector_t(vector_t&& other) noexcept : m_allocator(other.m_allocator) {
    std::swap(m_begin, other.m_begin);
    std::swap(m_end, other.m_end);
    std::swap(m_capEnd, other.m_capEnd);
  }
  ~vector_t() {
    destroy_forward(m_begin, m_end);
    m_allocator.deallocate(m_begin);
  }

  // The target takes the source's allocator.
  vector_t& operator=(const vector_t& other) {
    if (this != &other) {
      vector_t copy(other);
      swap(copy);
    }
    return *this;
  }
  vector_t& operator=(vector_t&& other) noexcept {
    if (this != &other) {
      vector_t taken(std::move(other));
      swap(taken);
    }
    return *this;
  }

  // Exchanges the three pointers and the allocators; nothing is allocated, no reference changes.
  void swap(vector_t& other) noexcept {
    std::swap(m_begin, other.m_begin);
    std::swap(m_end, other.m_end);
    std::swap(m_capEnd, other.m_capEnd);
    m_allocator.swap(other.m_allocator);
  }
  friend void swap(vector_t& a, vector_t& b) noexcept { a.swap(b); }

  // Counted on addresses: a block of more than 2 GB does not fit a signed pointer difference.
  size_type size() const noexcept { return count_between(m_begin, m_end); }
  size_type capacity() const noexcept { return count_between(m_begin, m_capEnd); }
  bool empty() const noexcept { return m_begin == m_end; }
  const abi_v1_allocator& get_allocator() const noexcept { return m_allocator; }

  T* data() noexcept { return m_begin; }
  const T* data() const noexcept { return m_begin; }
  iterator begin() noexcept { return m_begin; }
  iterator end() noexcept { return m_end; }
  const_iterator begin() const noexcept { return m_begin; }
  const_iterator end() const noexcept { return m_end; }
  const_iterator cbegin() const noexcept { return m_begin; }
  const_iterator cend() const noexcept { return m_end; }
  T& operator[](size_type i) noexcept { return m_begin[i]; }
  const T& operator[](size_type i) const noexcept { return m_begin[i]; }
  T& front() noexcept { return *m_begin; }
  const T& front() const noexcept { return *m_begin; }
  T& back() noexcept { return m_end[-1]; }
  const T& back() const noexcept { return m_end[-1]; }

  // A block for n elements from the vector's allocator or the process heap; std::bad_alloc when null.
  T* allocate(size_type n) const { return static_cast<T*>(m_allocator.allocate(std::size_t(n) * sizeof(T))); }

  // Appends one element; a full vector moves into a block of twice the count (at least 4).
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (m_end != m_capEnd) {
      ::new (static_cast<void*>(m_end)) T(std::forward<Args>(args)...);
      return *m_end++;
    }
    return *grow_and_build(1, [&](T* place) { ::new (static_cast<void*>(place)) T(std::forward<Args>(args)...); });
  }
  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }
  // Element append; integral vectors use push_back, their append(n) counts elements.
  void append(const T& value) requires(!std::is_arithmetic_v<T>) { emplace_back(value); }
  void append(T&& value) requires(!std::is_arithmetic_v<T>) { emplace_back(std::move(value)); }

  // Appends n value-initialized elements (zero bytes for a byte vector).
  void append(size_type n) {
    append_built(n, [](T* place, size_type) { ::new (static_cast<void*>(place)) T(); });
  }
  // Appends n copies of value.
  void append(size_type n, const T& value) {
    append_built(n, [&value](T* place, size_type) { ::new (static_cast<void*>(place)) T(value); });
  }
  // Appends n elements copied from items (which may lie inside this vector).
  void append(const T* items, size_type n) {
    append_built(n, [items](T* place, size_type i) { ::new (static_cast<void*>(place)) T(items[i]); });
  }

  // Grows the block to exactly n elements when it holds fewer.
  void reserve(size_type n) {
    if (n <= capacity()) return;
    if (n > kMaxCount) throw std::length_error("vector::reserve");
    storage_guard guard(m_allocator, allocate(n), n);
    relocate_into(guard, 0);
  }

  // Cuts the tail or appends value-initialized elements.
  void resize(size_type n) {
    if (n <= size())
      truncate(n);
    else
      append(n - size());
  }
  void resize(size_type n, const T& value) {
    if (n <= size())
      truncate(n);
    else
      append(n - size(), value);
  }

  // Destroys every element and keeps the storage.
  void clear() noexcept { truncate(0); }

 private:
  static size_type count_between(const T* first, const T* last) noexcept {
    return static_cast<size_type>((reinterpret_cast<std::uintptr_t>(last) - reinterpret_cast<std::uintptr_t>(first)) /
                                  sizeof(T));
  }
  static void destroy_forward(T* first, T* last) noexcept {
    if constexpr (!std::is_trivially_destructible_v<T>)
      for (; first != last; ++first) first->~T();
  }
  static void destroy_backward(T* first, T* last) noexcept {
    if constexpr (!std::is_trivially_destructible_v<T>)
      while (last != first) (--last)->~T();
  }

  void truncate(size_type n) noexcept {
    T* newEnd = m_begin + n;
    destroy_forward(newEnd, m_end);
    m_end = newEnd;
  }

  // Capacity after n more elements: size + n when the size is below n, else twice the size; at least 4.
  size_type grown_capacity(size_type n) const {
    const size_type count = size();
    if (n > kMaxCount - count) throw std::length_error("vector::append");
    size_type cap = count < n ? count + n : (count > kMaxCount / 2 ? kMaxCount : 2 * count);
    return std::max<size_type>(cap, std::min<size_type>(4, kMaxCount));
  }

  // Builds n elements after the last one, growing the block when they do not fit.
  // build(place, i) constructs the i-th new element at place.
  template <class Build>
  void append_built(size_type n, Build build) {
    if (n == 0) return;
    if (n <= count_between(m_end, m_capEnd)) {
      append_guard elements(m_end);
      for (size_type i = 0; i < n; ++i) {
        build(elements.end(), i);
        elements.built();
      }
      elements.dismiss();
      m_end += n;
      return;
    }
    grow_and_build(n, [&](T* place) {
      append_guard elements(place);
      for (size_type i = 0; i < n; ++i) {
        build(elements.end(), i);
        elements.built();
      }
      elements.dismiss();
    });
  }

  // Moves into a larger block: the n new elements are built at their place first (their source may be an
  // old element), then the old elements move across. Returns the first new element.
  template <class Build>
  T* grow_and_build(size_type n, Build build) {
    const size_type count = size();
    const size_type cap = grown_capacity(n);
    storage_guard guard(m_allocator, allocate(cap), cap);
    T* added = guard.block() + count;
    build(added);
    append_guard addedGuard(added, added + n);
    relocate_into(guard, n);
    addedGuard.dismiss();
    return added;
  }

  // Moves the elements into the guard's block (extra built ones already after them), makes it the vector's
  // block and leaves the old block with the guard.
  void relocate_into(storage_guard& guard, size_type extra) {
    const size_type count = size();
    T* block = guard.block();
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (count) std::memcpy(static_cast<void*>(block), m_begin, std::size_t(count) * sizeof(T));
    } else {
      append_guard moved(block);
      for (T* from = m_begin; from != m_end; ++from) {
        ::new (static_cast<void*>(moved.end())) T(std::move_if_noexcept(*from));
        moved.built();
      }
      moved.dismiss();
      destroy_forward(m_begin, m_end);
    }
    T* blockEnd = guard.block_end();
    m_begin = guard.exchange(m_begin, m_capEnd);
    m_end = m_begin + count + extra;
    m_capEnd = blockEnd;
  }

  // Makes the guard's block the vector's storage with count elements built.
  void adopt(storage_guard& guard, size_type count) noexcept {
    m_capEnd = guard.block_end();
    m_begin = guard.exchange(nullptr, nullptr);
    m_end = m_begin + count;
  }

  T* m_begin = nullptr;
  T* m_end = nullptr;
  T* m_capEnd = nullptr;
  abi_v1_allocator m_allocator;
};

static_assert(sizeof(vector_t<std::uint8_t>) == 16);

}  // namespace yzo::types
