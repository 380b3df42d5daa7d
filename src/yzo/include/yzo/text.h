#pragma once
// Conversions between UTF-16 (interfaces), UTF-8 (trace) and the C library's current multibyte
// encoding (file names, legacy texts), and a few small text helpers.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

#include "yzo/result.h"
#include "yzo/types/basic_string.h"

namespace yzo::text {

namespace detail {

// One code point as UTF-16 into out; 1 or 2 units, 0 above 0x10FFFF.
unsigned EncodeUtf16(char32_t cp, char16_t out[2]) noexcept;
// One code point as UTF-8 into out; 1 to 4 bytes, 0 above 0x10FFFF.
unsigned EncodeUtf8(char32_t cp, char out[4]) noexcept;

// The code point that starts at text[i] (a surrogate pair or one unit, an unpaired surrogate
// included); advances i past it.
inline char32_t NextCodePoint(std::u16string_view text, std::size_t& i) noexcept {
  const char16_t u = text[i++];
  if (u >= 0xD800 && u <= 0xDBFF && i < text.size()) {
    const char16_t low = text[i];
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++i;
      return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
    }
  }
  return u;
}

// Reads UTF-8 from a byte range and yields UTF-16 units: a malformed or truncated sequence
// yields U+FFFD, a code point above 0xFFFF its surrogate pair over two steps.
class Utf8DecodeIterator {
 public:
  Utf8DecodeIterator(const char* first, const char* last) noexcept : m_next(first), m_last(last) { Advance(); }
  bool AtEnd() const noexcept { return m_count == 0; }
  char16_t Current() const noexcept { return m_units[m_index]; }
  // Moves to the next unit, reading the next sequence when the current one is used up.
  void Advance() noexcept;

 private:
  const char* m_next;
  const char* m_last;
  char16_t m_units[2] = {};
  unsigned m_count = 0;
  unsigned m_index = 0;
};

// One character of the current multibyte encoding at [p, last) to a code point; advances p.
// A zero byte is one character. Returns 0x80000046 for an invalid or incomplete sequence.
result_t DecodeMultibyteChar(const char*& p, const char* last, std::mbstate_t& state, char32_t& cp) noexcept;
// A code point to the current multibyte encoding; out needs MB_LEN_MAX bytes. Returns the byte
// count, or 0 when the encoding cannot represent the code point.
std::size_t EncodeMultibyteChar(char32_t cp, char* out, std::mbstate_t& state) noexcept;

// Counting and converting passes; 0 or 0x80000046 for a text that does not convert.
result_t CountMultibyteToUtf16(std::string_view text, std::uint32_t& units) noexcept;
result_t ConvertMultibyteToUtf16(std::string_view text, char16_t* out) noexcept;
result_t CountUtf16ToMultibyte(std::u16string_view text, std::uint32_t& bytes) noexcept;
result_t ConvertUtf16ToMultibyte(std::u16string_view text, char* out) noexcept;

// Replaces target by the UTF-16 units of text; 0x80000041 when the target cannot be sized.
result_t CopyUtf16Range(std::u16string_view text, types::basic_string_t<char16_t>& target) noexcept;

// A narrow range or C string converted into target (replacing it); a result, never throws.
result_t TextRefToUtf16(std::string_view text, types::basic_string_t<char16_t>& target) noexcept;
result_t CStringToUtf16(const char* text, types::basic_string_t<char16_t>& target) noexcept;

// Throws std::bad_alloc for 0x80000041 and std::bad_cast for any other failure.
[[noreturn]] void ThrowConversionFailure(result_t r);

}  // namespace detail

// The pieces of the conversions that components use themselves.
using detail::CopyUtf16Range;
using detail::EncodeUtf8;
using detail::NextCodePoint;
using detail::ThrowConversionFailure;

// Narrow text to UTF-16 written at target[offset..] (the target is resized to fit); 0,
// 0x80000046 for invalid input, 0x80000041 when the target cannot be sized.
result_t MultibyteToUtf16(std::string_view text, types::basic_string_t<char16_t>& target,
                          std::uint32_t offset = 0) noexcept;
// UTF-16 to narrow text (replacing target); 0, 0x80000046 for a code point the encoding cannot
// represent, 0x80000041 when the target cannot be sized.
result_t Utf16ToMultibyte(std::u16string_view text, types::basic_string_t<char>& target) noexcept;
// UTF-16 to UTF-8, surrogate pairs decoded (replacing target); 0, 0x80000046 for an unpaired
// surrogate, 0x80000041 when the target cannot be sized.
result_t Utf16ToUtf8(std::u16string_view text, types::basic_string_t<char>& target) noexcept;

// Convenience conversions: std::bad_alloc on allocation failure, std::bad_cast otherwise.
types::basic_string_t<char16_t> FromStdU16String(const std::u16string& text);
std::u16string ToStdU16String(std::u16string_view text);
std::string ToStdString(std::string_view text);
std::u16string WidenCString(const char* text);
types::basic_string_t<char16_t> WidenTextRef(std::string_view text);
types::basic_string_t<char> NarrowTextRef(std::u16string_view text);

// 16 bytes in stored order as "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", uppercase, no braces.
types::basic_string_t<char16_t> UuidToWideString(const void* uuid16);

}  // namespace yzo::text

namespace yzo::text::detail {
std::string HexDigits(std::uint64_t value, std::uint32_t minDigits);
}  // namespace yzo::text::detail

// Lower-case hexadecimal digits without prefix, zero-filled in front to at least minDigits
// ("0" for zero with the default); a negative value is written as its two's complement of T's width.
template <std::integral T>
std::string ToHexString(T value, std::uint32_t minDigits = 1) {
  return yzo::text::detail::HexDigits(static_cast<std::make_unsigned_t<T>>(value), minDigits);
}

// Appends component to path, with a backslash between them unless path is empty or already ends
// in a backslash or a slash; an empty component leaves path unchanged.
template <class PathString>
void AppendPathComponent(PathString& path, std::u16string_view component) {
  if (component.empty()) return;
  if (!path.empty()) {
    const char16_t last = path.data()[path.size() - 1];
    if (last != u'\\' && last != u'/') path.append(std::u16string_view(u"\\"));
  }
  path.append(component);
}

namespace yzo::types {
// Writes a framework text into a UTF-16 stream with the stream's width and fill. A narrow text is
// converted first; one that does not convert writes nothing.
std::basic_ostream<char16_t>& operator<<(std::basic_ostream<char16_t>& os, const basic_string_t<char16_t>& text);
std::basic_ostream<char16_t>& operator<<(std::basic_ostream<char16_t>& os, const basic_string_t<char>& text);
}  // namespace yzo::types
