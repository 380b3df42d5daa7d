#pragma once
// Formatted fields (width, fill, alignment, radix) written by one set of templates into any of
// the text targets: the trace stream, narrow strings, UTF-16 framework strings and UTF-16 streams.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

#include "yzo/text.h"
#include "yzo/types/basic_string.h"

namespace yzo::detail {

enum : std::int32_t { eAlignLeft = -1, eAlignInternal = 0, eAlignRight = 1 };

struct FormatSpec {
  std::uint32_t width = 0;      // 0: no padding
  std::uint32_t radix = 10;     // 2 to 36
  std::int32_t precision = -1;  // for texts the greatest number of characters written; -1 none
  std::int32_t alignment = eAlignRight;
  char32_t fill = U' ';
  std::uint8_t showBase = 0;  // "0x" before hexadecimal and "0" before octal numbers
};

// An integer and the field it is written in. A negative value is kept as its magnitude with the
// negative flag; only decimal arguments are ever negative (others hold the two's complement).
struct IntegerArg {
  std::uint64_t value = 0;
  bool negative = false;
  FormatSpec fmt;
};

template <std::integral T>
constexpr IntegerArg DecimalArg(T value) noexcept {
  IntegerArg arg;
  if constexpr (std::is_signed_v<T>) {
    arg.negative = value < 0;
    arg.value = arg.negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  } else {
    arg.value = value;
  }
  return arg;
}

// Radix 16 with no width; a negative value is written as its two's complement of T's width.
template <std::integral T>
constexpr IntegerArg HexArg(T value) noexcept {
  IntegerArg arg;
  arg.value = static_cast<std::make_unsigned_t<T>>(value);
  arg.fmt.radix = 16;
  return arg;
}

constexpr IntegerArg HexArg(std::uint32_t value, std::uint32_t width, char32_t fill) noexcept {
  IntegerArg arg = HexArg(value);
  arg.fmt.width = width;
  arg.fmt.fill = fill;
  return arg;
}

// How each target takes the pieces of a field. Every target provides
//   Put(target, ascii)            prefix and digits
//   PutFill(target, fill, count)  fill characters (a fill a target cannot hold is not written)
//   PutNarrow(target, text)       a narrow text
// and the UTF-16 capable ones PutUtf16(target, text).
template <class Target>
struct FieldTarget;

// Narrow targets: bytes are appended as they are; a fill above 0xFF is not written.
template <class S>
struct NarrowStringTarget {
  static void Put(S& s, std::string_view ascii) { s.append(ascii); }
  static void PutNarrow(S& s, std::string_view text) { s.append(text); }
  static void PutFill(S& s, char32_t fill, std::uint32_t count) {
    if (fill <= 0xFF) s.append(count, static_cast<char>(fill));
  }
};
template <>
struct FieldTarget<std::string> : NarrowStringTarget<std::string> {};
template <>
struct FieldTarget<types::basic_string_t<char>> : NarrowStringTarget<types::basic_string_t<char>> {};

// UTF-16 targets: narrow texts are widened character by character and stop at the first character
// that does not fit one UTF-16 unit; a fill above 0xFFFF is not written.
void AppendWidened(types::basic_string_t<char16_t>& s, std::string_view text);
void AppendWidened(std::basic_ostream<char16_t>& os, std::string_view text);

template <>
struct FieldTarget<types::basic_string_t<char16_t>> {
  using S = types::basic_string_t<char16_t>;
  static void Put(S& s, std::string_view ascii) { AppendWidened(s, ascii); }
  static void PutNarrow(S& s, std::string_view text) { AppendWidened(s, text); }
  static void PutUtf16(S& s, std::u16string_view text) { s.append(text); }
  static void PutFill(S& s, char32_t fill, std::uint32_t count) {
    if (fill <= 0xFFFF) s.append(count, static_cast<char16_t>(fill));
  }
};

template <>
struct FieldTarget<std::basic_ostream<char16_t>> {
  using S = std::basic_ostream<char16_t>;
  static void Put(S& os, std::string_view ascii) { AppendWidened(os, ascii); }
  static void PutNarrow(S& os, std::string_view text) { AppendWidened(os, text); }
  static void PutUtf16(S& os, std::u16string_view text) {
    os.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  static void PutFill(S& os, char32_t fill, std::uint32_t count) {
    if (fill > 0xFFFF) return;
    for (std::uint32_t i = 0; i < count; ++i) os.put(static_cast<char16_t>(fill));
  }
};

template <class Target>
void AppendFill(Target& target, char32_t fill, std::uint32_t count) {
  if (count) FieldTarget<Target>::PutFill(target, fill, count);
}

// prefix then text, padded to the width: the fill goes before the prefix for right alignment,
// between prefix and text for internal alignment and after the text for left alignment. The text
// is cut to the precision when it is not -1.
template <class Target, class CharT>
void WritePaddedText(Target& target, const FormatSpec& fmt, std::string_view prefix,
                     std::basic_string_view<CharT> text) {
  if (fmt.precision >= 0 && text.size() > static_cast<std::size_t>(fmt.precision))
    text = text.substr(0, static_cast<std::size_t>(fmt.precision));
  const std::uint64_t length = prefix.size() + text.size();
  const std::uint32_t pad = fmt.width > length ? static_cast<std::uint32_t>(fmt.width - length) : 0;
  if (fmt.alignment > 0) AppendFill(target, fmt.fill, pad);
  if (!prefix.empty()) FieldTarget<Target>::Put(target, prefix);
  if (fmt.alignment == 0) AppendFill(target, fmt.fill, pad);
  if constexpr (std::is_same_v<CharT, char>)
    FieldTarget<Target>::PutNarrow(target, text);
  else
    FieldTarget<Target>::PutUtf16(target, text);
  if (fmt.alignment < 0) AppendFill(target, fmt.fill, pad);
}

template <class Target>
void WritePaddedText(Target& target, const FormatSpec& fmt, std::string_view text) {
  WritePaddedText(target, fmt, std::string_view(), text);
}
template <class Target>
void WritePaddedText(Target& target, const FormatSpec& fmt, std::u16string_view text) {
  WritePaddedText(target, fmt, std::string_view(), text);
}

// The digits of value in radix (2 to 36; lowercase) into out, which needs 64 bytes; returns
// where they start. Zero is the single digit "0".
char* FormatDigits(std::uint64_t value, std::uint32_t radix, char (&out)[64]) noexcept;

// The digits of value in radix after a prefix: the caller's (may be null), or when it gives none
// and fmt.showBase is set, "0x" for radix 16 and "0" for radix 8; padded as WritePaddedText.
template <class Target>
void WriteIntegerField(Target& target, const FormatSpec& fmt, std::uint64_t value, std::uint32_t radix,
                       const char* prefix) {
  char buffer[64];
  const char* digits = FormatDigits(value, radix, buffer);
  std::string_view pre = prefix ? std::string_view(prefix) : std::string_view();
  if (!prefix && fmt.showBase) {
    if (radix == 16)
      pre = "0x";
    else if (radix == 8)
      pre = "0";
  }
  FormatSpec field = fmt;
  field.precision = -1;
  WritePaddedText(target, field, pre, std::string_view(digits, static_cast<std::size_t>(buffer + 64 - digits)));
}

// An IntegerArg in its own field; a negative decimal gets the prefix "-".
template <class Target>
void WriteInteger(Target& target, const IntegerArg& arg) {
  WriteIntegerField(target, arg.fmt, arg.value, arg.fmt.radix, arg.negative ? "-" : nullptr);
}

// Writes a formatted integer into a UTF-16 stream.
std::basic_ostream<char16_t>& operator<<(std::basic_ostream<char16_t>& os, const IntegerArg& arg);

// The field of a UTF-16 stream's next write: its width, alignment and fill (a space when the
// stream's locale cannot widen one, having no ctype<char16_t>).
FormatSpec StreamFieldSpec(std::basic_ios<char16_t>& stream) noexcept;

// Writes narrow texts and numbers into a UTF-16 framework string with a field format;
// the width applies to the next write only.
class StringWriter {
 public:
  explicit StringWriter(types::basic_string_t<char16_t>& target) noexcept : m_target(target) {}

  FormatSpec& Fmt() noexcept { return m_spec; }
  // A zero-terminated narrow text; null writes nothing.
  StringWriter& WriteText(const char* text);
  StringWriter& WriteTextRef(std::string_view text);
  StringWriter& WriteUtf16(std::u16string_view text);
  // ". Expression: '"
  StringWriter& WriteExpressionLabel();
  // In the radix of the field format (decimal unless changed).
  StringWriter& WriteUInt64(std::uint64_t value);
  StringWriter& WriteInteger(const IntegerArg& arg);

 private:
  void EndField() noexcept { m_spec.width = 0; }

  types::basic_string_t<char16_t>& m_target;
  FormatSpec m_spec;
};

}  // namespace yzo::detail

namespace yzo {
// The integer fields and the writers that components use.
using detail::DecimalArg;
using detail::HexArg;
using detail::IntegerArg;
using detail::StringWriter;
using detail::WriteInteger;
}  // namespace yzo
