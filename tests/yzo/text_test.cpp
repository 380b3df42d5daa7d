/*
 * Checks the text conversions between UTF-8, UTF-16 and the C library's multibyte encoding, then
 * hex, UUID and path formatting and stream output. Malformed input is treated in two ways: the
 * UTF-8 decoder puts U+FFFD in its place, while the whole-string conversions return an error code
 * or throw. The multibyte tests depend on the process locale, which is "C" unless a test switches
 * it for its own scope.
 */
#include "yzo/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <new>
#include <sstream>
#include <string>
#include <typeinfo>

#include "host/framework/host_allocator.h"

namespace {

using yzo::types::basic_string_t;
namespace td = yzo::text::detail;

std::string Utf8(char32_t cp) {
  char out[4];
  // The encoder returns the number of bytes written; for a value above 0x10FFFF that is 0, which
  // gives an empty string.
  return std::string(out, td::EncodeUtf8(cp, out));
}

std::u16string DecodeUtf8(std::string_view bytes) {
  std::u16string units;
  // Each step yields one UTF-16 unit, not one code point, so a four-byte sequence takes two steps,
  // one for each surrogate.
  for (td::Utf8DecodeIterator it(bytes.data(), bytes.data() + bytes.size()); !it.AtEnd(); it.Advance())
    units.push_back(it.Current());
  return units;
}

// Switches the C library's multibyte encoding for one test.
class ScopedCodePage {
 public:
  // A locale that is not available leaves the current one in force, so a test must check ok()
  // before relying on the switch.
  explicit ScopedCodePage(const char* locale) : m_ok(std::setlocale(LC_CTYPE, locale) != nullptr) {}
  // Goes back to "C", not to the locale found on entry, so these scopes must not be nested.
  ~ScopedCodePage() { std::setlocale(LC_CTYPE, "C"); }
  bool ok() const { return m_ok; }

 private:
  bool m_ok;
};

TEST(TextTest, EncodesCodePoints) {
  EXPECT_EQ(Utf8(0x41), "A");
  EXPECT_EQ(Utf8(0xE9), "\xc3\xa9");
  EXPECT_EQ(Utf8(0x20AC), "\xe2\x82\xac");
  EXPECT_EQ(Utf8(0x1F600), "\xf0\x9f\x98\x80");
  EXPECT_EQ(Utf8(0x110000), "");

  char16_t units[2];
  // 0x1F600 - 0x10000 = 0xF600; its upper ten bits 0x3D give 0xD83D and its lower ten bits 0x200
  // give 0xDE00.
  ASSERT_EQ(td::EncodeUtf16(0x1F600, units), 2u);
  EXPECT_EQ(units[0], 0xD83D);
  EXPECT_EQ(units[1], 0xDE00);
  EXPECT_EQ(td::EncodeUtf16(0xFFFF, units), 1u);
  EXPECT_EQ(td::EncodeUtf16(0x110000, units), 0u);
}

TEST(TextTest, UnpairedSurrogatesAreCodePointsOfTheirOwn) {
  const std::u16string text = {0xD800, u'A', 0xDBFF, 0xDFFF, 0xDC00};
  std::vector<char32_t> points;
  // NextCodePoint moves i itself, by two units for a pair and one otherwise, so the loop has no
  // increment.
  for (std::size_t i = 0; i < text.size();) points.push_back(td::NextCodePoint(text, i));
  EXPECT_EQ(points, (std::vector<char32_t>{0xD800, u'A', 0x10FFFF, 0xDC00}));
}

TEST(TextTest, Utf8DecoderReplacesMalformedSequences) {
  EXPECT_EQ(DecodeUtf8("a\xc3\xa9\xe2\x82\xac"), u"a\u00e9\u20ac");
  EXPECT_EQ(DecodeUtf8("\xf0\x9f\x98\x80!"), u"\U0001F600!");
  EXPECT_EQ(DecodeUtf8("\x80x"), u"\uFFFDx");    // stray continuation byte
  EXPECT_EQ(DecodeUtf8("\xe2\x82"), u"\uFFFD");  // truncated at the end
  // The literal is split because "a" is a hex digit and would be read as part of the escape.
  EXPECT_EQ(DecodeUtf8("\xe2"
                       "a"),
            u"\uFFFD"
            "a");  // the byte that broke it starts anew
  // C0 can only start an overlong form (then 80 is stray); E0 80 80 is one overlong sequence.
  EXPECT_EQ(DecodeUtf8("\xc0\x80\xe0\x80\x80"), u"\uFFFD\uFFFD\uFFFD");
  // The whole three-byte sequence gives one replacement character, not one for each byte.
  EXPECT_EQ(DecodeUtf8("\xed\xa0\x80"), u"\uFFFD");      // an encoded surrogate
  EXPECT_EQ(DecodeUtf8("\xf4\x90\x80\x80"), u"\uFFFD");  // above 0x10FFFF
  EXPECT_EQ(DecodeUtf8(""), u"");
}

TEST(TextTest, Utf16ToUtf8DecodesPairsAndRefusesUnpairedSurrogates) {
  yzo::types::basic_string_t<char> out("old");
  ASSERT_EQ(yzo::text::Utf16ToUtf8(u"a\u00e9\u20ac\U0001F600", out), 0u);
  EXPECT_EQ(out.view(), "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
  const std::u16string unpaired = {u'a', 0xDC00};
  EXPECT_EQ(yzo::text::Utf16ToUtf8(unpaired, out), yzo::eInvalidArgument);
  ASSERT_EQ(yzo::text::Utf16ToUtf8(u"", out), 0u);
  EXPECT_TRUE(out.empty());
}

TEST(TextTest, MultibyteConversionsInTheCLocale) {
  basic_string_t<char16_t> wide(u"keep");
  // The last argument is the number of characters to keep: "ke" stays and the converted text
  // follows it. Without it, as in the next call, the old text is replaced entirely.
  ASSERT_EQ(yzo::text::MultibyteToUtf16("caf\xe9", wide, 2), yzo::eOk);
  EXPECT_EQ(wide, u"kecaf\u00e9");
  // The explicit length carries the zero byte through as a character; it does not end the text.
  ASSERT_EQ(yzo::text::MultibyteToUtf16(std::string_view("a\0b", 3), wide), yzo::eOk);
  EXPECT_EQ(wide.size(), 3u);

  basic_string_t<char> narrow("old text that is long");
  ASSERT_EQ(yzo::text::Utf16ToMultibyte(u"caf\u00e9", narrow), yzo::eOk);
  EXPECT_EQ(narrow, "caf\xe9");
  EXPECT_EQ(yzo::text::Utf16ToMultibyte(u"\u20ac", narrow), yzo::eInvalidArgument);
  EXPECT_EQ(yzo::text::Utf16ToMultibyte(std::u16string_view(u"\xD800", 1), narrow), yzo::eInvalidArgument);

  EXPECT_EQ(yzo::text::WidenCString("plain"), u"plain");
  EXPECT_EQ(yzo::text::WidenCString(nullptr), u"");
  EXPECT_EQ(yzo::text::NarrowTextRef(u"abc"), "abc");
  // The same character that gives an error code from Utf16ToMultibyte raises an exception here, as
  // there is no code to return.
  EXPECT_THROW(yzo::text::NarrowTextRef(u"\u20ac"), std::bad_cast);
}

TEST(TextTest, MultibyteConversionsInADoubleByteCodePage) {
  // In this code page 0x82 is a lead byte: with 0xa0 it forms one character, and at the end of the
  // text it is incomplete.
  ScopedCodePage codePage(".932");
  ASSERT_TRUE(codePage.ok());
  basic_string_t<char16_t> wide;
  ASSERT_EQ(td::TextRefToUtf16("\x82\xa0"
                               "a",
                               wide),
            yzo::eOk);
  EXPECT_EQ(wide, u"\u3042a");
  EXPECT_EQ(td::TextRefToUtf16("a\x82", wide), yzo::eInvalidArgument);  // incomplete character
  EXPECT_THROW(yzo::text::WidenTextRef("a\x82"), std::bad_cast);
  EXPECT_EQ(yzo::text::NarrowTextRef(u"\u3042a"),
            "\x82\xa0"
            "a");
}

// The texts are too long for the inline buffers, so each conversion has to allocate and meets the
// refusal. It must come back as a result code, not as an exception from the string.
TEST(TextTest, FailedSizingGivesOutOfMemory) {
  auto allocator = refhost::Make<refhost::Allocator>();
  allocator->failures().FailAll();
  {
    basic_string_t<char16_t> wide{yzo::abi_v1_allocator(allocator.get())};
    EXPECT_EQ(yzo::text::MultibyteToUtf16("longer than the inline buffer", wide), yzo::eOutOfMemory);
    EXPECT_EQ(td::CopyUtf16Range(u"longer than the inline buffer", wide), yzo::eOutOfMemory);
    basic_string_t<char> narrow{yzo::abi_v1_allocator(allocator.get())};
    EXPECT_EQ(yzo::text::Utf16ToMultibyte(u"longer than the inline buffer", narrow), yzo::eOutOfMemory);
  }
  allocator->failures().Stop();
  EXPECT_THROW(td::ThrowConversionFailure(yzo::eOutOfMemory), std::bad_alloc);
  EXPECT_THROW(td::ThrowConversionFailure(yzo::eInvalidArgument), std::bad_cast);
}

// Digits are zero-filled to the least count asked for, never cut; negative values are their two's
// complement of their own type's width.
TEST(TextTest, HexStringWidthsAndTypes) {
  EXPECT_EQ(ToHexString(0u, 0), "0");
  EXPECT_EQ(ToHexString(0u, 8), "00000000");
  EXPECT_EQ(ToHexString(0x1Fu, 8), "0000001f");
  EXPECT_EQ(ToHexString(0x123456789u, 4), "123456789");
  EXPECT_EQ(ToHexString(static_cast<std::uint8_t>(0xA), 2), "0a");
  // 2^32 - 2147483646 = 0x80000002.
  EXPECT_EQ(ToHexString(std::int32_t{-2147483646}, 8), "80000002");
  EXPECT_EQ(ToHexString(std::int8_t{-1}), "ff");
  EXPECT_EQ(ToHexString(std::uint64_t{0xFEDCBA9876543210}), "fedcba9876543210");
  // Sixteen digits from the 64-bit value, then zeros up to 20: the sign does not spread into the
  // padding.
  EXPECT_EQ(ToHexString(std::int64_t{-1}, 20), "0000ffffffffffffffff");
}

TEST(TextTest, UuidHexAndPaths) {
  std::uint8_t bytes[16];
  // The last byte is 0xEF so that the letter case shows: a UUID is written in capitals,
  // ToHexString in lower case. The bytes are printed in memory order.
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(i == 15 ? 0xEF : i);
  EXPECT_EQ(yzo::text::UuidToWideString(bytes), u"00010203-0405-0607-0809-0A0B0C0D0EEF");

  EXPECT_EQ(ToHexString(0), "0");
  EXPECT_EQ(ToHexString(0xDEADBEEF), "deadbeef");

  struct Case {
    std::u16string path, component, expected;
  };
  // A separator is added only between two non-empty parts and only if the path does not already
  // end in either kind of slash.
  const Case cases[] = {
      {u"C:\\dir/", u"file", u"C:\\dir/file"}, {u"C:\\dir\\", u"file", u"C:\\dir\\file"},
      {u"C:\\dir", u"file", u"C:\\dir\\file"}, {u"", u"file", u"file"},
      {u"C:\\dir", u"", u"C:\\dir"},
  };
  for (const auto& c : cases) {
    std::u16string path = c.path;
    AppendPathComponent(path, c.component);
    EXPECT_EQ(path, c.expected);
    basic_string_t<char16_t> framework(std::u16string_view(c.path));
    AppendPathComponent(framework, c.component);
    EXPECT_EQ(framework, std::u16string_view(c.expected));
  }
}

TEST(TextTest, FrameworkStringsIntoAUtf16Stream) {
  std::basic_ostringstream<char16_t> os;
  os.width(6);
  // The width applies to the string alone and is used up by it: "ab" is padded to six, and the bar
  // after it is not.
  os << basic_string_t<char16_t>(u"ab") << u'|';
  os.setf(std::ios_base::left, std::ios_base::adjustfield);
  os.width(4);
  os << basic_string_t<char>("cd") << u'|' << basic_string_t<char>("no width");
  EXPECT_EQ(os.str(), u"    ab|cd  |no width");

  ScopedCodePage codePage(".932");
  ASSERT_TRUE(codePage.ok());
  std::basic_ostringstream<char16_t> bad;
  bad.width(3);
  // The text that cannot be converted writes nothing but still uses up the width, and the stream
  // stays usable: "y" comes out unpadded.
  bad << basic_string_t<char>("x\x82") << basic_string_t<char>("y");
  EXPECT_EQ(bad.str(), u"y");
}

}  // namespace
