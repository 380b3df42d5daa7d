// The compact text form (serializer.h): the byte form's values in decimal, each ended by '|'.
#include "host/framework/serializer.h"

#include <string>
#include <string_view>

#include "host/framework/serializer_walk.h"
#include "yzo/text.h"

namespace refhost {

namespace {

using namespace record_walk;

// Numbers and hexadecimal digits contain neither character, so escaping is needed in Text alone.
constexpr char kEnd = '|';
constexpr char kEscape = '\\';

// For a record of type id 7 holding true and the string a|b, the output is 7|1|a\|b|.
class TextWriter final : public StreamWriting<TextWriter> {
 public:
  // Makes the walk send a byte vector as one token of digits without a count: bytes 0A and FF give
  // 0AFF|, and an empty vector gives a lone '|'.
  static constexpr bool kByteText = true;

  explicit TextWriter(std::string& out) noexcept : m_out(out) {}

  void Unsigned(Stream, std::uint64_t value, unsigned) { Token(std::to_string(value)); }
  void Bool(Stream at, bool value) { Unsigned(at, value ? 1 : 0, 1); }
  void Signed(Stream, std::int64_t value) { Token(std::to_string(value)); }
  void ByteText(Stream, std::string_view hex) { Token(hex); }

  // UTF-8 with '\\' and '|' escaped, NUL and unpaired surrogates as \uXXXX.
  void Text(Stream, std::u16string_view text) {
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t at = i;
      const char32_t cp = yzo::text::NextCodePoint(text, i);
      if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) {
        m_out += "\\u";
        AppendHex(m_out, text[at], 4);
        continue;
      }
      if (cp == static_cast<char32_t>(kEnd) || cp == static_cast<char32_t>(kEscape)) m_out += kEscape;
      char bytes[4];
      m_out.append(bytes, yzo::text::EncodeUtf8(cp, bytes));
    }
    m_out += kEnd;
  }

 private:
  void Token(std::string_view token) {
    m_out += token;
    m_out += kEnd;
  }

  std::string& m_out;
};

// Cuts the input into tokens at unescaped '|' and parses each as the walk asks for it. Tokens are
// views into the caller's text, which must outlive the reader.
class TextReader final : public StreamReading<TextReader> {
 public:
  static constexpr bool kByteText = true;

  explicit TextReader(std::string_view text) noexcept : m_text(text) {}

  std::size_t Remaining() const noexcept { return m_text.size() - m_pos; }

  // The width given by the walk becomes an upper bound: a 2-byte field takes 65535 and refuses
  // 65536.
  std::uint64_t Unsigned(Stream, unsigned bytes) { return Number(MaxUnsigned(bytes)); }
  bool Bool(Stream) { return Number(1) == 1; }
  std::int64_t Signed(Stream) { return ParseSigned(Token()); }
  std::string_view ByteText(Stream) { return Token(); }
  std::u16string Text(Stream) { return Decode(Token()); }

 private:
  // The raw text up to the next '|' that no '\\' escapes; the '|' is passed.
  std::string_view Token() {
    // From position 0 of 12|1| this returns 12 and leaves m_pos at 3. Escapes stay in the returned
    // view for Decode to resolve.
    const std::size_t start = m_pos;
    for (; m_pos < m_text.size(); ++m_pos) {
      if (m_text[m_pos] == kEscape) {
        // Steps over the escaped character so that \| does not end the token. A backslash at the
        // very end of the input is refused.
        ++m_pos;
        Require(m_pos < m_text.size());
      } else if (m_text[m_pos] == kEnd) {
        return m_text.substr(start, m_pos++ - start);
      }
    }
    // Input that runs out before a '|' is cut short, even if the characters so far would parse.
    Fail(yzo::eInvalidArgument);
  }

  std::uint64_t Number(std::uint64_t max) {
    const std::string_view token = Token();
    // The largest 64-bit value has 20 digits, so a longer token could be in range just by leading
    // zeros.
    Require(token.size() <= 20);
    return ParseUnsigned(token, max);
  }

  // UTF-8 with its escapes; anything that is not UTF-8 is refused.
  static std::u16string Decode(std::string_view raw) {
    std::u16string out;
    for (std::size_t i = 0; i < raw.size();) {
      const auto lead = static_cast<unsigned char>(raw[i]);
      if (lead == static_cast<unsigned char>(kEscape)) {
        Require(i + 1 < raw.size());
        // Apart from u, the character after a backslash stands for itself, which undoes \| and \\.
        if (raw[i + 1] != 'u') {
          out += static_cast<char16_t>(raw[i + 1]);
          i += 2;
          continue;
        }
        Require(i + 6 <= raw.size());
        char32_t unit = 0;
        for (std::size_t k = i + 2; k < i + 6; ++k) {
          const int digit = HexValue(CodeUnit(raw[k]));
          Require(digit >= 0);
          unit = unit * 16 + static_cast<char32_t>(digit);
        }
        // Added as it is, without a surrogate check, so the unpaired surrogates that TextWriter
        // escapes come back unchanged.
        out += static_cast<char16_t>(unit);
        i += 6;
        continue;
      }
      // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start one,
      // such as a stray continuation byte.
      const std::size_t length = lead < 0x80           ? 1
                                 : (lead >> 5) == 0x6  ? 2
                                 : (lead >> 4) == 0xE  ? 3
                                 : (lead >> 3) == 0x1E ? 4
                                                       : 0;
      Require(length > 0 && i + length <= raw.size());
      // The mask keeps the lead byte's payload bits. For E2 82 AC the length is 3 and the mask
      // 0x0F, so cp goes from 0x2 to 0x82 to 0x20AC.
      char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(raw[i + k]);
        Require((next & 0xC0) == 0x80);
        cp = (cp << 6) | (next & 0x3F);
      }
      // Indexed by length, this refuses overlong forms: C0 AF decodes to 0x2F, which is below the
      // 0x80 that two bytes must reach.
      static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
      Require(cp >= kSmallest[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF));
      if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
      } else {
        // Splits the code point into a surrogate pair: U+1F600 leaves 0xF600, giving D83D and
        // DE00.
        out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      }
      i += length;
    }
    return out;
  }

  std::string_view m_text;
  std::size_t m_pos = 0;
};

}  // namespace

result_t Serializer::ToText(const void* record, const SerObjDescriptor* descriptor, std::string& out) const {
  return Run(m_failures[Step::kToText], record && descriptor, [&] {
    std::string text;
    TextWriter(text).Write(*descriptor, record);
    out.swap(text);
  });
}

result_t Serializer::FromText(std::string_view text, void* record, const SerObjDescriptor* descriptor) const {
  // Read also requires that nothing remains after the last field, so trailing text is refused and
  // the record keeps its old contents.
  return Run(m_failures[Step::kFromText], record && descriptor,
             [&] { TextReader(text).Read(m_lookup, *descriptor, record); });
}

}  // namespace refhost
