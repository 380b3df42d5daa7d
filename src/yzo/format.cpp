/*
 * Turns integers and narrow text into characters for UTF-16 strings and streams. Both
 * AppendWidened overloads share Widen and differ only in where its chunks go. StringWriter writes
 * text and 64-bit values with its current field settings and then ends the field.
 */
#include "yzo/format.h"

#include <cwchar>
#include <typeinfo>

namespace yzo::detail {

namespace {

// Widens text character by character, handing chunks of UTF-16 units to flush; stops at the first
// character that is invalid or does not fit one unit.
template <class Flush>
void Widen(std::string_view text, Flush flush) {
  char16_t chunk[64];
  std::size_t n = 0;
  std::mbstate_t state{};
  const char* p = text.data();
  const char* const last = p + text.size();
  while (p < last) {
    char32_t cp;
    // One unit holds at most 0xFFFF; a higher code point would need a surrogate pair.
    if (Failed(text::detail::DecodeMultibyteChar(p, last, state, cp)) || cp > 0xFFFF) break;
    chunk[n++] = static_cast<char16_t>(cp);
    if (n == std::size(chunk)) {
      flush(chunk, n);
      n = 0;
    }
  }
  // Also reached after the break, so the characters before a bad one are still written.
  if (n) flush(chunk, n);
}

}  // namespace

// Fills out from its end backwards and returns the first digit; the digits run up to out + 64 with
// no terminating null. The 64 places are just enough for a full 64-bit value in radix 2.
char* FormatDigits(std::uint64_t value, std::uint32_t radix, char (&out)[64]) noexcept {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // Radix 0 would divide by zero and radix 1 would never finish, so both become 10.
  if (radix < 2) radix = 10;
  if (radix > 36) radix = 36;
  char* p = out + 64;
  do {
    *--p = kDigits[value % radix];
    value /= radix;
  } while (value);
  return p;
}

void AppendWidened(types::basic_string_t<char16_t>& s, std::string_view text) {
  Widen(text, [&](const char16_t* units, std::size_t n) { s.append(units, static_cast<std::uint32_t>(n)); });
}

void AppendWidened(std::basic_ostream<char16_t>& os, std::string_view text) {
  Widen(text, [&](const char16_t* units, std::size_t n) { os.write(units, static_cast<std::streamsize>(n)); });
}

std::basic_ostream<char16_t>& operator<<(std::basic_ostream<char16_t>& os, const IntegerArg& arg) {
  WriteInteger(os, arg);
  return os;
}

FormatSpec StreamFieldSpec(std::basic_ios<char16_t>& stream) noexcept {
  FormatSpec fmt;
  fmt.width = stream.width() > 0 ? static_cast<std::uint32_t>(stream.width()) : 0;
  const auto adjust = stream.flags() & std::ios_base::adjustfield;
  fmt.alignment = adjust == std::ios_base::left       ? eAlignLeft
                  : adjust == std::ios_base::internal ? eAlignInternal
                                                      : eAlignRight;
  // fill is asked for only when there is a width to fill, as it can throw std::bad_cast on a
  // char16_t stream whose locale lacks the ctype facet.
  if (fmt.width) {
    try {
      fmt.fill = stream.fill();
    } catch (const std::bad_cast&) {
      fmt.fill = U' ';
    }
  }
  return fmt;
}

StringWriter& StringWriter::WriteText(const char* text) {
  // Null writes nothing and leaves the field open, since EndField is not reached.
  if (text) WriteTextRef(text);
  return *this;
}

StringWriter& StringWriter::WriteTextRef(std::string_view text) {
  WritePaddedText(m_target, m_spec, text);
  EndField();
  return *this;
}

StringWriter& StringWriter::WriteUtf16(std::u16string_view text) {
  WritePaddedText(m_target, m_spec, text);
  EndField();
  return *this;
}

StringWriter& StringWriter::WriteExpressionLabel() { return WriteTextRef(". Expression: '"); }

StringWriter& StringWriter::WriteUInt64(std::uint64_t value) {
  WriteIntegerField(m_target, m_spec, value, m_spec.radix, nullptr);
  EndField();
  return *this;
}

StringWriter& StringWriter::WriteInteger(const IntegerArg& arg) {
  // The detail:: is needed, as the bare name would find this method. Unlike WriteUInt64, it
  // neither applies m_spec nor ends the field.
  detail::WriteInteger(m_target, arg);
  return *this;
}

}  // namespace yzo::detail
