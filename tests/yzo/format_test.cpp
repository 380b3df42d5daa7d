/*
 * Checks that integers and texts are formatted alike whatever they are written into.
 * WriteEverywhere runs one write callback against a std::string, two string_t widths, a UTF-16
 * stream and a trace line, compares the results, and returns the common text for the test to check
 * against a literal. The remaining tests cover what is tied to one target: fills that do not fit a
 * UTF-16 unit, the chained StringWriter and the stream operator.
 */
#include "yzo/format.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "host/framework/tracer.h"
#include "yzo/trace.h"

namespace {

using yzo::detail::FormatSpec;
using yzo::detail::IntegerArg;
using yzo::types::basic_string_t;

// Converts unit by unit, with no real transcoding, so it suits only texts whose units fit a char,
// as the ASCII ones here do.
std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// Writes the same field into every target and checks that they agree on the text.
template <class Write>
std::string WriteEverywhere(Write write) {
  std::string plain;
  write(plain);
  basic_string_t<char> narrow;
  write(narrow);
  EXPECT_EQ(std::string(narrow.view()), plain);
  basic_string_t<char16_t> wide;
  write(wide);
  EXPECT_EQ(Narrow(wide.view()), plain);
  std::basic_ostringstream<char16_t> os;
  // The cast makes the callback's auto& deduce basic_ostream, not the derived ostringstream, so
  // the stream overload is the one under test.
  write(static_cast<std::basic_ostream<char16_t>&>(os));
  EXPECT_EQ(Narrow(os.str()), plain);
  auto tracer = refhost::Make<refhost::Tracer>();
  // The line is true until Submit ends it, so the body runs once and the tracer must hold exactly
  // one text.
  for (yzo::detail::TraceLine line(tracer.get(), yzo::eTraceInfo); line; line.Submit()) write(line.Stream());
  EXPECT_EQ(tracer->Texts(), std::vector<std::string>{plain});
  return plain;
}

// Starts from the default decimal argument and overrides only the layout; width is a minimum, so
// 12345 in width 3 stays whole.
IntegerArg Decimal(int value, std::uint32_t width, char32_t fill, std::int32_t alignment) {
  IntegerArg arg = yzo::detail::DecimalArg(value);
  arg.fmt.width = width;
  arg.fmt.fill = fill;
  arg.fmt.alignment = alignment;
  return arg;
}

TEST(FormatTest, IntegerFieldsAgreeAcrossTargets) {
  struct Case {
    IntegerArg arg;
    const char* expected;
  };
  // Base 8 turns 8 into the digits 10, and showBase puts a single 0 in front: 010.
  IntegerArg octal = yzo::detail::DecimalArg(8u);
  octal.fmt.radix = 8;
  octal.fmt.showBase = 1;
  IntegerArg hexBase = yzo::detail::HexArg(0xabu);
  hexBase.fmt.showBase = 1;
  IntegerArg base36 = yzo::detail::DecimalArg(35u);
  base36.fmt.radix = 36;
  // Internal alignment puts the fill between sign and digits, so -5 in width 4 gives -005, while
  // right alignment gives two blanks and then -5. HexArg(-1) keeps the width of int and yields
  // eight f digits, not sixteen.
  const Case cases[] = {
      {yzo::detail::HexArg(0x1fu, 8, U'0'), "0000001f"},
      {yzo::detail::HexArg(0x1fu, 0, U'0'), "1f"},
      {yzo::detail::HexArg(0xffffffffffffffffull), "ffffffffffffffff"},
      {yzo::detail::HexArg(-1), "ffffffff"},
      {Decimal(-5, 4, U'0', yzo::detail::eAlignInternal), "-005"},
      {Decimal(-5, 4, U' ', yzo::detail::eAlignRight), "  -5"},
      {Decimal(-5, 4, U'*', yzo::detail::eAlignLeft), "-5**"},
      {Decimal(12345, 3, U'0', yzo::detail::eAlignRight), "12345"},
      {yzo::detail::DecimalArg(0), "0"},
      {yzo::detail::DecimalArg(-2147483647 - 1), "-2147483648"},
      {octal, "010"},
      {hexBase, "0xab"},
      {base36, "z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(WriteEverywhere([&](auto& target) { yzo::detail::WriteInteger(target, c.arg); }), c.expected);
  }
}

TEST(FormatTest, CallersPrefixReplacesTheShowBasePrefix) {
  FormatSpec fmt;
  fmt.showBase = 1;
  fmt.width = 6;
  fmt.fill = U'0';
  fmt.alignment = yzo::detail::eAlignInternal;
  // The prefix counts towards the width of 6: # plus three zeros plus 2a. With a null prefix
  // showBase supplies 0x, which leaves room for two zeros only.
  EXPECT_EQ(WriteEverywhere([&](auto& t) { yzo::detail::WriteIntegerField(t, fmt, 0x2a, 16, "#"); }), "#0002a");
  EXPECT_EQ(WriteEverywhere([&](auto& t) { yzo::detail::WriteIntegerField(t, fmt, 0x2a, 16, nullptr); }), "0x002a");
}

TEST(FormatTest, TextsArePaddedAndCutToThePrecision) {
  FormatSpec fmt;
  fmt.width = 6;
  fmt.fill = U'.';
  fmt.alignment = yzo::detail::eAlignLeft;
  EXPECT_EQ(WriteEverywhere([&](auto& t) { yzo::detail::WritePaddedText(t, fmt, std::string_view("abc")); }), "abc...");
  // The cut comes before the padding: abc becomes ab, then four dots fill it up to 6.
  fmt.precision = 2;
  fmt.alignment = yzo::detail::eAlignRight;
  EXPECT_EQ(WriteEverywhere([&](auto& t) { yzo::detail::WritePaddedText(t, fmt, std::string_view("abc")); }), "....ab");
}

TEST(FormatTest, FillsThatATargetCannotHoldAreNotWritten) {
  FormatSpec fmt;
  fmt.width = 4;
  // This character needs a surrogate pair in UTF-16, so it is no single unit to repeat; the
  // padding is dropped and the text still written. The middle dot below fits one unit and is
  // written twice.
  fmt.fill = U'\U0001F600';
  basic_string_t<char16_t> wide;
  yzo::detail::WritePaddedText(wide, fmt, std::u16string_view(u"ab"));
  EXPECT_EQ(wide, u"ab");
  fmt.fill = U'\u00b7';
  wide.clear();
  yzo::detail::WritePaddedText(wide, fmt, std::u16string_view(u"ab"));
  EXPECT_EQ(wide, u"\u00b7\u00b7ab");
}

TEST(FormatTest, StringWriterComposesAMessage) {
  basic_string_t<char16_t> text;
  yzo::detail::StringWriter writer(text);
  writer.WriteText("code ").WriteUInt64(18446744073709551615ull).WriteExpressionLabel().WriteText(nullptr);
  // The width serves one field and is then used up: the first 7 becomes 0007, while the quote and
  // the second 7 come out unpadded. The null text above adds nothing.
  writer.Fmt().width = 4;
  writer.Fmt().fill = U'0';
  writer.WriteUInt64(7).WriteTextRef("'").WriteUInt64(7);
  EXPECT_EQ(Narrow(text.view()), "code 18446744073709551615. Expression: '0007'7");
}

TEST(FormatTest, IntegerArgIntoAUtf16Stream) {
  std::basic_ostringstream<char16_t> os;
  os << yzo::detail::HexArg(0xbeefu, 6, U'0') << u'|' << yzo::detail::DecimalArg(-3);
  EXPECT_EQ(os.str(), u"00beef|-3");
}

}  // namespace
