/*
 * Converts text between UTF-16, UTF-8 and the multibyte encoding of the C runtime's current
 * locale. The multibyte conversions walk the text twice, first to count and check it, then to
 * write into a target resized to that count, so both passes must see the same text and locale. The
 * inner functions are noexcept and return result codes; the wrappers that return strings turn a
 * failure into an exception. The rest formats UUIDs and hexadecimal numbers and writes strings to
 * UTF-16 streams.
 */
#include "yzo/text.h"

#include <climits>
#include <cwchar>
#include <new>
#include <typeinfo>

#include "yzo/format.h"

namespace yzo::text {

namespace detail {

// Returns the number of units written, or 0 above 0x10FFFF. A surrogate value is passed on as a
// single unit, not refused.
unsigned EncodeUtf16(char32_t cp, char16_t out[2]) noexcept {
  if (cp < 0x10000) {
    out[0] = static_cast<char16_t>(cp);
    return 1;
  }
  if (cp > 0x10FFFF) return 0;
  // The remaining 20 bits are split in halves: 0x1F600 leaves 0xF600, whose halves 0x3D and 0x200
  // give D83D DE00.
  cp -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

// Returns the number of bytes written, or 0 above 0x10FFFF. As an example, 0x20AC takes the
// three-byte form E2 82 AC. Surrogates are encoded as well, so a caller that wants valid UTF-8 has
// to reject them first, as Utf16ToUtf8 does.
unsigned EncodeUtf8(char32_t cp, char out[4]) noexcept {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  if (cp > 0x10FFFF) return 0;
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void Utf8DecodeIterator::Advance() noexcept {
  // A code point above 0xFFFF was decoded into two units; the second is handed out before more
  // bytes are read.
  if (m_index + 1 < m_count) {
    ++m_index;
    return;
  }
  // If no bytes are left, the zero count remains and marks the end.
  m_index = 0;
  m_count = 0;
  if (m_next == m_last) return;

  const unsigned char lead = static_cast<unsigned char>(*m_next++);
  // A byte that cannot start a sequence (80 to C1, F5 to FF) matches no branch below, so it is
  // consumed alone and becomes U+FFFD.
  char32_t cp = 0xFFFD;
  unsigned more = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    cp = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, least = 0x80, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, least = 0x800, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, least = 0x10000, cp = lead & 0x07;
  }
  for (unsigned i = 0; i < more; ++i) {
    // A missing continuation byte ends the sequence; that byte starts the next one.
    if (m_next == m_last || (static_cast<unsigned char>(*m_next) & 0xC0) != 0x80) {
      cp = 0xFFFD;
      // Skips the range check below. The bytes E2 82 41 thus give one U+FFFD, and 41 is decoded by
      // the next call.
      more = 0;
      break;
    }
    cp = (cp << 6) | (static_cast<unsigned char>(*m_next++) & 0x3F);
  }
  // The smallest value allowed for the length catches overlong forms: E0 80 80 decodes to 0, below
  // 0x800. Surrogates (ED A0 80) and values past 0x10FFFF (F4 90 80 80) are replaced too, each
  // whole sequence by one U+FFFD.
  if (more && (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) cp = 0xFFFD;
  m_count = EncodeUtf16(cp, m_units);
}

// Needs p before last, since the first byte is read unchecked. On success p moves past the
// character; on failure p stays where it was and the state is reset.
result_t DecodeMultibyteChar(const char*& p, const char* last, std::mbstate_t& state, char32_t& cp) noexcept {
  const unsigned char byte = static_cast<unsigned char>(*p);
  // The CRT's encodings are all ASCII-compatible outside a multibyte sequence.
  if (byte < 0x80 && std::mbsinit(&state)) {
    cp = byte;
    ++p;
    return eOk;
  }
  wchar_t wc = 0;
  std::size_t n = std::mbrtowc(&wc, p, static_cast<std::size_t>(last - p), &state);
  // The result -2 means the text ends inside a character. As no more bytes will follow, it is an
  // error just like the invalid sequence that -1 reports.
  if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
    state = std::mbstate_t();
    return eInvalidArgument;
  }
  // Without this p would not move and WalkMultibyte would loop on the same byte.
  if (n == 0) n = 1;  // a zero byte is one character
  p += n;
  cp = static_cast<char16_t>(wc);
  return eOk;
}

// Returns the number of bytes written, or 0 when the locale's encoding cannot express cp. The
// buffer needs room for the longest character, MB_LEN_MAX bytes in WalkUtf16.
std::size_t EncodeMultibyteChar(char32_t cp, char* out, std::mbstate_t& state) noexcept {
  if (cp < 0x80 && std::mbsinit(&state)) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  // wchar_t holds one UTF-16 unit here, so the CRT cannot take a code point beyond it.
  if (cp > 0xFFFF) return 0;
  const std::size_t n = std::wcrtomb(out, static_cast<wchar_t>(cp), &state);
  if (n == static_cast<std::size_t>(-1)) {
    state = std::mbstate_t();
    return 0;
  }
  return n;
}

namespace {

// Walks the multibyte characters of text, handing each one's UTF-16 units to emit.
template <class Emit>
result_t WalkMultibyte(std::string_view text, Emit emit) noexcept {
  std::mbstate_t state{};
  const char* p = text.data();
  const char* const last = p + text.size();
  while (p < last) {
    char32_t cp;
    // Stops at the first bad character, when emit has already received the units of those before
    // it.
    if (const result_t r = DecodeMultibyteChar(p, last, state, cp); Failed(r)) return r;
    char16_t units[2];
    const unsigned n = EncodeUtf16(cp, units);
    for (unsigned i = 0; i < n; ++i) emit(units[i]);
  }
  return eOk;
}

// Walks the code points of text, handing each one's multibyte bytes to emit.
template <class Emit>
result_t WalkUtf16(std::u16string_view text, Emit emit) noexcept {
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = NextCodePoint(text, i);
    const std::size_t n = EncodeMultibyteChar(cp, bytes, state);
    if (n == 0) return eInvalidArgument;
    for (std::size_t k = 0; k < n; ++k) emit(bytes[k]);
  }
  return eOk;
}

}  // namespace

// Leaves units unwritten on failure. The 64-bit count cannot wrap before it is compared with the
// 32-bit limit.
result_t CountMultibyteToUtf16(std::string_view text, std::uint32_t& units) noexcept {
  std::uint64_t count = 0;
  const result_t r = WalkMultibyte(text, [&](char16_t) { ++count; });
  if (Failed(r)) return r;
  if (count > 0xffffffffu) return eOutOfMemory;
  units = static_cast<std::uint32_t>(count);
  return eOk;
}

// Writes no terminator and checks no bound: out needs room for the count that
// CountMultibyteToUtf16 gives for the same text.
result_t ConvertMultibyteToUtf16(std::string_view text, char16_t* out) noexcept {
  return WalkMultibyte(text, [&](char16_t u) { *out++ = u; });
}

result_t CountUtf16ToMultibyte(std::u16string_view text, std::uint32_t& bytes) noexcept {
  std::uint64_t count = 0;
  const result_t r = WalkUtf16(text, [&](char) { ++count; });
  if (Failed(r)) return r;
  if (count > 0xffffffffu) return eOutOfMemory;
  bytes = static_cast<std::uint32_t>(count);
  return eOk;
}

result_t ConvertUtf16ToMultibyte(std::u16string_view text, char* out) noexcept {
  return WalkUtf16(text, [&](char b) { *out++ = b; });
}

result_t CopyUtf16Range(std::u16string_view text, types::basic_string_t<char16_t>& target) noexcept {
  try {
    target.assign(text.data(), static_cast<std::uint32_t>(text.size()));
    return eOk;
  } catch (...) {
    return eOutOfMemory;
  }
}

result_t TextRefToUtf16(std::string_view text, types::basic_string_t<char16_t>& target) noexcept {
  return MultibyteToUtf16(text, target, 0);
}

result_t CStringToUtf16(const char* text, types::basic_string_t<char16_t>& target) noexcept {
  return MultibyteToUtf16(text ? std::string_view(text) : std::string_view(), target, 0);
}

// Running out of memory becomes std::bad_alloc, and any other failure, such as text that cannot be
// converted, std::bad_cast.
void ThrowConversionFailure(result_t r) {
  if (r == eOutOfMemory) throw std::bad_alloc();
  throw std::bad_cast();
}

}  // namespace detail

// Keeps the first offset units of target and replaces the rest: with "abcd", offset 2 and text
// "xyz" the result is "abxyz". An offset past the end appends. Text that fails to convert is found
// while counting, before target is changed.
result_t MultibyteToUtf16(std::string_view text, types::basic_string_t<char16_t>& target,
                          std::uint32_t offset) noexcept {
  std::uint32_t units = 0;
  if (const result_t r = detail::CountMultibyteToUtf16(text, units); Failed(r)) return r;
  if (offset > target.size()) offset = target.size();
  // Keeps offset + units from wrapping in 32 bits, which would make target too small for the write
  // below.
  if (units > 0xffffffffu - offset) return eOutOfMemory;
  try {
    target.resize(offset + units);
  } catch (...) {
    return eOutOfMemory;
  }
  return detail::ConvertMultibyteToUtf16(text, target.data() + offset);
}

result_t Utf16ToMultibyte(std::u16string_view text, types::basic_string_t<char>& target) noexcept {
  std::uint32_t bytes = 0;
  if (const result_t r = detail::CountUtf16ToMultibyte(text, bytes); Failed(r)) return r;
  try {
    target.resize(bytes);
  } catch (...) {
    return eOutOfMemory;
  }
  return detail::ConvertUtf16ToMultibyte(text, target.data());
}

// Works without the C runtime's locale, unlike Utf16ToMultibyte.
result_t Utf16ToUtf8(std::u16string_view text, types::basic_string_t<char>& target) noexcept {
  std::uint32_t bytes = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = detail::NextCodePoint(text, i);
    // Surrogates that form a pair arrive here as one larger code point, so this value is an
    // unpaired one. It is refused before target is touched.
    if (cp >= 0xD800 && cp <= 0xDFFF) return eInvalidArgument;
    bytes += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  }
  try {
    target.resize(bytes);
  } catch (...) {
    return eOutOfMemory;
  }
  char* out = target.data();
  // Takes the same steps as the counting loop, and EncodeUtf8 uses the same length limits, so the
  // output fills target exactly.
  for (std::size_t i = 0; i < text.size();) out += detail::EncodeUtf8(detail::NextCodePoint(text, i), out);
  return eOk;
}

types::basic_string_t<char16_t> FromStdU16String(const std::u16string& text) {
  types::basic_string_t<char16_t> result;
  if (const result_t r = detail::CopyUtf16Range(text, result); Failed(r)) detail::ThrowConversionFailure(r);
  return result;
}

std::u16string ToStdU16String(std::u16string_view text) { return std::u16string(text); }

std::string ToStdString(std::string_view text) { return std::string(text); }

// Null gives an empty string, and the text ends at its first zero byte.
std::u16string WidenCString(const char* text) {
  if (!text) return {};
  const std::string_view view(text);
  std::uint32_t units = 0;
  if (const result_t r = detail::CountMultibyteToUtf16(view, units); Failed(r)) detail::ThrowConversionFailure(r);
  std::u16string result(units, u'\0');
  if (const result_t r = detail::ConvertMultibyteToUtf16(view, result.data()); Failed(r))
    detail::ThrowConversionFailure(r);
  return result;
}

types::basic_string_t<char16_t> WidenTextRef(std::string_view text) {
  types::basic_string_t<char16_t> result;
  if (const result_t r = detail::TextRefToUtf16(text, result); Failed(r)) detail::ThrowConversionFailure(r);
  return result;
}

types::basic_string_t<char> NarrowTextRef(std::u16string_view text) {
  types::basic_string_t<char> result;
  if (const result_t r = Utf16ToMultibyte(text, result); Failed(r)) detail::ThrowConversionFailure(r);
  return result;
}

// Reads 16 bytes in memory order without swapping any field, and writes upper-case digits in
// groups of 4, 2, 2, 2 and 6 bytes. The 32 digits and 4 dashes fill the 36 units, with no
// terminator.
types::basic_string_t<char16_t> UuidToWideString(const void* uuid16) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto* bytes = static_cast<const std::uint8_t*>(uuid16);
  char16_t text[36];
  std::size_t n = 0;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text[n++] = u'-';
    text[n++] = static_cast<char16_t>(kDigits[bytes[i] >> 4]);
    text[n++] = static_cast<char16_t>(kDigits[bytes[i] & 0xF]);
  }
  return types::basic_string_t<char16_t>(text, 36u);
}

}  // namespace yzo::text

namespace yzo::text::detail {

std::string HexDigits(std::uint64_t value, std::uint32_t minDigits) {
  char buffer[64];
  const char* digits = yzo::detail::FormatDigits(value, 16, buffer);
  // The digits end at the end of the buffer, so their number is the distance from the first one to
  // there. Padding only adds zeros: 0x25 with 4 digits gives 0025, and a longer number is not cut.
  const auto count = static_cast<std::uint32_t>(buffer + sizeof(buffer) - digits);
  std::string text(count < minDigits ? minDigits - count : 0, '0');
  text.append(digits, count);
  return text;
}

}  // namespace yzo::text::detail

namespace yzo::types {

std::basic_ostream<char16_t>& operator<<(std::basic_ostream<char16_t>& os, const basic_string_t<char16_t>& text) {
  const detail::FormatSpec fmt = detail::StreamFieldSpec(os);
  detail::WritePaddedText(os, fmt, text.view());
  // The width applies to one output, as with the standard inserters, so it is cleared after the
  // field has been written.
  os.width(0);
  return os;
}

std::basic_ostream<char16_t>& operator<<(std::basic_ostream<char16_t>& os, const basic_string_t<char>& text) {
  basic_string_t<char16_t> wide(text.get_allocator());
  if (Succeeded(text::detail::TextRefToUtf16(text.view(), wide))) return os << wide;
  // Text that cannot be converted writes nothing and leaves the stream's error state alone, but
  // still uses up the width so that it does not pad the next output.
  os.width(0);
  return os;
}

}  // namespace yzo::types
