/*
 * Checks how section files become template tables, how templates are expanded, and how the host's
 * localization factory serves both to callers. The first two tests call the parser and the
 * expander directly on literals. The fixture tests take localizers from the cache and then change
 * or question the factory behind them, so what is edited through the factory must show through a
 * localizer fetched earlier.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "fixtures/localization_fixture.h"
#include "host/localization/localization_services.h"
#include "host/localization/section_file.h"
#include "reporting/report_localization/map_localizer.h"

namespace {

using namespace loctest;
using refhost::localization::ExpandTemplate;
using refhost::localization::ParseSection;

TEST(SectionFileTest, ReadsKeysAndTemplatesLineByLine) {
  // The input mixes a UTF-8 byte order mark, CRLF and LF endings, a blank line, plain and indented
  // comments, and a last line with no newline. None of these may leak into a key or a value.
  const auto templates = ParseSection(
      "\xEF\xBB\xBF# comment\r\n"
      "\n"
      "  Key = value with {Param}\r\n"
      "Comma=\", \"\n"
      "Empty=\n"
      "Quote=\"\n"
      "Equals=a=b\n"
      "Unicode=\xC3\xA9t\xC3\xA9\n"
      "   # indented comment\n"
      "Last=no newline");
  ASSERT_TRUE(templates);
  // A line splits at its first equals sign, so "Equals=a=b" gives "a=b". Spaces around the key go,
  // but the value keeps its leading space. A pair of surrounding quotes is removed, while a lone
  // quote stays as text.
  const Templates expected{{u"Key", u" value with {Param}"},
                           {u"Comma", u", "},
                           {u"Empty", u""},
                           {u"Quote", u"\""},
                           {u"Equals", u"a=b"},
                           {u"Unicode", u"\u00e9t\u00e9"},
                           {u"Last", u"no newline"}};
  EXPECT_EQ(*templates, expected);

  // One bad line refuses the whole text: no equals sign, an empty key, or a key given twice.
  for (const char* broken : {"NoEquals\n", "=value\n", "Key=1\nKey=2\n"}) EXPECT_FALSE(ParseSection(broken)) << broken;
}

TEST(SectionFileTest, ExpandsParametersAndEscapedBraces) {
  const std::map<std::u16string, std::u16string> values{{u"A", u"1"}, {u"Long Name", u"2"}};
  // An unknown name returns before value is touched, and the expander must hand that result code
  // on to its caller.
  const auto resolve = [&](std::u16string_view name, std::u16string& value) {
    const auto found = values.find(std::u16string(name));
    if (found == values.end()) return yzo::eNotFound;
    value = found->second;
    return yzo::eOk;
  };
  // Doubled braces stand for one literal brace, so "{{{A}}}" reads as an escaped "{", the
  // parameter A, and an escaped "}", giving "{1}". A single "}" outside a parameter is plain text,
  // but an unclosed "{" is an error.
  const struct {
    const char16_t* text;
    yzo::result_t result;
    const char16_t* expected;
  } cases[] = {
      {u"{A}+{Long Name}={A}", yzo::eOk, u"1+2=1"},
      {u"{{A}} and }", yzo::eOk, u"{A} and }"},
      {u"{{{A}}}", yzo::eOk, u"{1}"},
      {u"", yzo::eOk, u""},
      {u"{B}", yzo::eNotFound, u"unchanged"},
      {u"open {A", yzo::eInvalidArgument, u"unchanged"},
  };
  for (const auto& c : cases) {
    // The output starts with a marker so that the failing cases can prove the expander leaves it
    // alone.
    std::u16string out = u"unchanged";
    EXPECT_EQ(ExpandTemplate(c.text, resolve, out), c.result) << Utf8(c.text);
    EXPECT_EQ(out, c.expected) << Utf8(c.text);
  }
}

class HostLocalizationTest : public ShippedLocalization {};

TEST_F(HostLocalizationTest, TablesReadTheFolderAndSeeLaterEdits) {
  auto& factory = host.localizationFactory();
  std::shared_ptr<product::localization::ILocalizer> common;
  // The localizer is fetched once, before the edits. The later calls through the same object show
  // that it reads the live table and not a snapshot.
  cache->Get(common, u"report\\common");
  text_t text;
  common->Localize(text, u"Comma");
  EXPECT_EQ(Text(text), u", ");

  factory.SetTemplate(u"report\\common", u"Comma", u" ,");
  common->Localize(text, u"Comma");
  EXPECT_EQ(Text(text), u" ,");
  factory.RemoveKey(u"report\\common", u"Yes");
  EXPECT_EQ(common->TryLocalize(u"Yes", text), yzo::eNotFound);

  const LocalizationDescriptor descriptor = GetLocalizationDescriptor(&host.environment(), &host.localizationSource());
  // An absent section is answered with eFalse, not with an error code, so callers must compare
  // with eOk.
  EXPECT_EQ(factory.HasSection(u"report\\common", descriptor), yzo::eOk);
  EXPECT_EQ(factory.HasSection(u"report\\nothing", descriptor), yzo::eFalse);
  factory.SetSection(u"report\\nothing", {{u"K", u"V"}});
  EXPECT_EQ(factory.HasSection(u"report\\nothing", descriptor), yzo::eOk);
}

TEST_F(HostLocalizationTest, RecordsWhatTheTablesWereAsked) {
  auto& factory = host.localizationFactory();
  std::shared_ptr<product::localization::ILocalizer> rows;
  cache->Get(rows, u"report\\description_rows");
  text_t text;
  // "Unused" is supplied although the template has no place for it. It must neither disturb the
  // text nor appear in the recorded parameters below.
  rows->Localize(text, u"UserInfo", {{u"UserName", u"ann"}, {u"UserOrigin", u"system account"}, {u"Unused", u"x"}});
  EXPECT_EQ(Text(text), u"User: ann (system account)");
  const auto requests = factory.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].section, u"report\\description_rows");
  EXPECT_EQ(requests[0].key, u"UserInfo");
  EXPECT_EQ(requests[0].result, yzo::eOk);
  const std::vector<std::pair<std::u16string, std::u16string>> asked{{u"UserName", u"ann"},
                                                                     {u"UserOrigin", u"system account"}};
  EXPECT_EQ(requests[0].params, asked);
  EXPECT_EQ(factory.failures().Calls(), (std::map<std::u16string, std::uint32_t>{{u"report\\description_rows", 1}}));
}

TEST_F(HostLocalizationTest, EveryShippedSectionIsReadable) {
  const LocalizationDescriptor descriptor = GetLocalizationDescriptor(&host.environment(), &host.localizationSource());
  const std::filesystem::path folder(std::string(descriptor.first.view()));
  std::size_t sections = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    // The path below the folder, without its extension, is the section name the cache expects.
    const std::u16string relative = std::filesystem::relative(entry.path(), folder).replace_extension().u16string();
    std::shared_ptr<product::localization::ILocalizer> localizer;
    EXPECT_NO_THROW(cache->Get(localizer, text_t(std::u16string_view(relative)))) << Utf8(relative);
    ++sections;
  }
  // Without a lower bound, an empty folder would pass because the loop would never run.
  EXPECT_GE(sections, 10u);
}

}  // namespace
