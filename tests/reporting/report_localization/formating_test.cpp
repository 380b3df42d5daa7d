/*
 * Checks the helpers that turn raw report values into text: rows, addresses, hashes, numbers,
 * dates, error codes, sizes, protocols and scan settings. Templates are put into an in-memory
 * table, reached through the shared cache, and the results are compared with literal text. A
 * recurring rule is that an absent value, such as a zero date or an empty name, gives empty text,
 * and a row without any value disappears together with its separator. Missing templates are
 * different: they throw, unless a more general text can take their place.
 */
#include "reporting/report_localization/formating.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "fixtures/localization_fixture.h"
#include "platform/datetime_helpers.h"
#include "reporting/report_localization/description_localizer.h"
#include "yzo/exception.h"

namespace {

using namespace loctest;
using namespace report_localization;
namespace reporting = product::subsystem::reporting;

// Each row template repeats its own name before the value, so the expected texts show which
// template was used as well as what was put into it.
class FormatingTest : public MemoryLocalization {
 protected:
  void SetUp() override {
    Section(u"report\\description_rows", {{u"A", u"A={RowValue}"},
                                          {u"B", u"B={RowValue}"},
                                          {u"C", u"C={RowValue}"},
                                          {u"Pair", u"Pair={X}/{Y}"},
                                          {u"UserInfo", u"UserInfo={UserName}/{UserOrigin}"},
                                          {u"RemoteSession", u"RemoteSession={RowValue}"},
                                          {u"RemoteHost", u"RemoteHost={RowValue}"},
                                          {u"RemoteHostWithIP", u"RemoteHostWithIP={HostName}/{HostIpAddress}"},
                                          {u"ApplicationName", u"ApplicationName={RowValue}"},
                                          {u"ApplicationPath", u"ApplicationPath={RowValue}"},
                                          {u"ApplicationPID", u"ApplicationPID={RowValue}"}});
  }

  // A localizer collects text as rows are added, so each expectation opens a new one. Reusing one
  // would carry earlier rows into the next result.
  DescriptionLocalizer Rows() { return OpenDescriptionRows(*cache); }
};

TEST_F(FormatingTest, RowsAreJoinedBySeparatorsOnlyBetweenRowsThatHaveValues) {
  EXPECT_EQ(Text(Rows().AddRow(u"A", u"1").GetText()), u"A=1");
  EXPECT_EQ(Text(Rows().AddRow(u"A", u"1").AddRow(u"B", u"2").AddRow(u"C", u"3").GetText()), u"A=1\r\nB=2\r\nC=3");
  // The empty B takes its separator with it, so A and C are joined by one line break and not two.
  EXPECT_EQ(Text(Rows().AddRow(u"A", u"1").AddRow(u"B", u"").AddRow(u"C", u"3").GetText()), u"A=1\r\nC=3");
  EXPECT_EQ(Text(Rows().AddRow(u"B", u"").AddRow(u"C", u"3").GetText()), u"C=3");
  EXPECT_EQ(Text(Rows().AddRow(u"Pair", LocalizationParams{{u"X", u""}, {u"Y", u""}}).GetText()), u"");
  EXPECT_EQ(Text(Rows().AddRow(u"Pair", LocalizationParams{}).GetText()), u"");
  // One parameter with text is enough to keep a row. X is empty and Y is not, so the row is
  // written with nothing before the slash; above, with both empty or none given, it vanished.
  EXPECT_EQ(Text(Rows().AddRow(u"Pair", LocalizationParams{{u"X", u""}, {u"Y", u"y"}}).GetText()), u"Pair=/y");
  // AppendLine differs from AddRow in that an empty line counts. After A=1 it adds a separator and
  // nothing else, and the next call adds another, which gives the blank line.
  EXPECT_EQ(Text(Rows().AddRow(u"A", u"1").AppendLine(u"").AppendLine(u"line").GetText()), u"A=1\r\n\r\nline");
  // A separator is written only once there is text before it, so an empty first line leaves no
  // trace.
  EXPECT_EQ(Text(Rows().AppendLine(u"").AppendLine(u"x").GetText()), u"x");
}

TEST_F(FormatingTest, AMissingRowTemplateThrowsAndANullLocalizerIsRefused) {
  DescriptionLocalizer rows = Rows();
  rows.AddRow(u"A", u"1");
  EXPECT_EQ(Thrown<yzo::CheckResultFailedException>([&] { rows.AddRow(u"Unknown", u"x"); }).GetResult(),
            yzo::eNotFound);
  // The failed row must leave the collected text as it was, without a dangling separator, so that
  // a caller who catches the exception can still use the earlier rows.
  EXPECT_EQ(Text(rows.GetText()), u"A=1");
  try {
    DescriptionLocalizer none(nullptr, u"\r\n");
    ADD_FAILURE();
  } catch (const yzo::CheckFailedException& e) {
    // The source position carried by the exception is part of the expectation, so a change to what
    // that check reports has to be repeated here.
    EXPECT_STREQ(e.GetFile(), "description_localizer");
    EXPECT_EQ(e.GetLine(), 21u);
  }
}

IpAddress V6(std::uint64_t high, std::uint64_t low) { return {high, low, 0, 6}; }

TEST_F(FormatingTest, WritesAddressesAsDottedQuadsAndIpv6Texts) {
  // These cases pin how zeros are shortened. The first run of two or more zero groups becomes
  // "::", even if a later one is longer: 1,0,0,2,0,0,0,3 is written 1::2:0:0:0:3. A single zero
  // group stays, so 1,0,1,0,0,1,0,1 is written 1:0:1::1:0:1. Some prefixes give the last 32 bits
  // in dotted form, as in ::ffff:1.2.3.4.
  const struct {
    IpAddress address;
    const char16_t* expected;
  } cases[] = {
      {{0, 0, 0x0a000001, 4}, u"10.0.0.1"},
      {{0, 0, 0xffffffff, 4}, u"255.255.255.255"},
      {V6(0, 0), u"::"},
      {V6(0x0001000000000000, 0x0000000000000001), u"1::1"},
      {V6(0x0001000000000002, 0x0000000000000003), u"1::2:0:0:0:3"},
      {V6(0, 0x0000ffff01020304), u"::ffff:1.2.3.4"},
      {V6(0xfe80000000000000, 0x00005efe01020304), u"fe80::5efe:1.2.3.4"},
      {V6(0x0001000200030004, 0x0005000600070000), u"1:2:3:4:5:6:7:0"},
      {V6(0, 0x0000000001020304), u"::1.2.3.4"},         // IPv4-compatible
      {V6(0, 0x0000000000000001), u"::1"},               // below 0x10000: not IPv4-compatible
      {V6(0, 0xffff000001020304), u"::ffff:0:1.2.3.4"},  // IPv4-translated
      {V6(0x20010db800000000, 0x0000000000000001), u"2001:db8::1"},
      {V6(0x0001000000000000, 0x0000000000000000), u"1::"},
      {V6(0x0001000000010000, 0x0000000100000001), u"1:0:1::1:0:1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(FormatIpAddress(c.address)), c.expected) << Utf8(c.expected);

  try {
    // Version 5 is neither IPv4 nor IPv6, and it is refused with an exception instead of giving an
    // empty text.
    FormatIpAddress({0, 0, 0, 5});
    ADD_FAILURE();
  } catch (const yzo::CheckFailedException& e) {
    EXPECT_STREQ(e.GetFile(), "formating");
    EXPECT_EQ(e.GetLine(), 82u);
  }
}

TEST_F(FormatingTest, WritesHashesNumbersAndJoinedTexts) {
  yzo::types::vector_t<std::uint8_t> bytes;
  EXPECT_EQ(Text(BytesToHex(bytes)), u"");
  bytes.push_back(0x0a);
  bytes.push_back(0xff);
  EXPECT_EQ(Text(BytesToHex(bytes)), u"0AFF");
  // Zero means "no value" here and gives empty text, which in turn makes AddRow leave the row out.
  EXPECT_EQ(Text(FormatUInt64(0)), u"");
  EXPECT_EQ(Text(FormatUInt64(18446744073709551615ull)), u"18446744073709551615");
  // The explicit length 11 covers nine letters, the embedded null and the x. Without it the string
  // would end at the null, and the test could not show that the conversion keeps what follows.
  EXPECT_EQ(Text(NarrowToWide(std::string("eTASK_FAV\0x", 11))), std::u16string(u"eTASK_FAV\0x", 11));

  const std::vector<text_t> texts{u"a", u"b", u""};
  // Unlike rows, joined texts keep empty entries, so the last separator stays although nothing
  // follows it.
  EXPECT_EQ(Text(JoinTexts(texts, u", ")), u"a, b, ");
  EXPECT_EQ(Text(JoinTexts({}, u", ")), u"");
  const auto param = MakeParam(u"Size", u"1.0");
  EXPECT_EQ(Text(param.first), u"Size");
  EXPECT_EQ(Text(param.second), u"1.0");
}

TEST_F(FormatingTest, DatesAreEmptyForZeroAndOtherwiseTheLocalDateAndTime) {
  EXPECT_EQ(Text(FormatUnixTime(0)), u"");
  EXPECT_EQ(Text(FormatFileTime(0)), u"");
  // 2023-11-14 22:13:20 UTC as FILETIME.
  const std::uint64_t fileTime = (1700000000ull + 11644473600ull) * 10000000ull;
  // The first cast keeps the low 32 bits and the shift supplies the high 32 bits, in the member
  // order of FILETIME.
  FILETIME utc{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)}, local;
  SYSTEMTIME time;
  // The expected text is derived through Windows for the machine's own time zone, so the test does
  // not depend on where it runs.
  ASSERT_TRUE(::FileTimeToLocalFileTime(&utc, &local));
  ASSERT_TRUE(::FileTimeToSystemTime(&local, &time));
  const std::u16string expected = FormatDateTime(time);
  // The expected value comes from a helper, so this makes sure that it holds a date and a time
  // with a space between them.
  EXPECT_NE(expected.find(u' '), std::u16string::npos);
  EXPECT_EQ(Text(FormatUnixTime(1700000000)), expected);
  EXPECT_EQ(Text(FormatFileTime(fileTime)), expected);
}

TEST_F(FormatingTest, SystemErrorsUseTheirOwnTextOrTheGeneralOne) {
  Section(u"report\\system_error",
          {{u"Error_0x80000041", u"Out of memory {Where}"}, {u"Error_Other", u"Error {ErrorCode}"}});
  EXPECT_EQ(Text(FormatSystemError(*cache, 0)), u"");
  // Codes 0 and 5 lack the top bit, so they are not failures and give no text. The codes starting
  // with 0x8 below are negative as 32-bit signed numbers and do get one.
  EXPECT_EQ(Text(FormatSystemError(*cache, 5)), u"");
  EXPECT_EQ(Text(FormatSystemErrorWithParams(*cache, static_cast<std::int32_t>(0x80000041), {{u"Where", u"here"}})),
            u"Out of memory here");
  // The specific template lacks its parameter: the general text.
  EXPECT_EQ(Text(FormatSystemError(*cache, static_cast<std::int32_t>(0x80000041))), u"Error 0x80000041");
  EXPECT_EQ(Text(FormatSystemError(*cache, static_cast<std::int32_t>(0x8000004c))), u"Error 0x8000004c");

  Section(u"report\\updater_error", {{u"Error_0x80000101", u"No sources"}});
  EXPECT_EQ(Text(FormatUpdaterError(*cache, 0x80000101)), u"No sources");
  // The updater section has no entry for this code, so the wording comes from Error_Other in the
  // system error section.
  EXPECT_EQ(Text(FormatUpdaterError(*cache, 0x80000046)), u"Error 0x80000046");
  EXPECT_EQ(Text(FormatUpdaterError(*cache, 7)), u"");

  // This code was worded just above. Once the general template is gone nothing is left to fall
  // back on, and the lookup failure reaches the caller.
  factory->RemoveKey(u"report\\system_error", u"Error_Other");
  EXPECT_EQ(Thrown<yzo::CheckResultFailedException>([&] {
              FormatSystemError(*cache, static_cast<std::int32_t>(0x80000046));
            }).GetResult(),
            yzo::eNotFound);
}

TEST_F(FormatingTest, SizesAreWordedByTheirDimension) {
  Section(
      u"report\\updater_params",
      {{u"BytesSize", u"{Size} B"}, {u"KbSize", u"{Size} KB"}, {u"MbSize", u"{Size} MB"}, {u"GbSize", u"{Size} GB"}});
  // The unit is chosen before rounding. 1048575 is still below 1048576, so it stays in KB, and
  // 1048575 / 1024 = 1023.999 is rounded to 1024.0 KB. Bytes are written without a decimal, and 0
  // gives empty text.
  const struct {
    std::uint32_t bytes;
    const char16_t* expected;
  } cases[] = {
      {0, u""},
      {1, u"1 B"},
      {1023, u"1023 B"},
      {1024, u"1.0 KB"},
      {1536, u"1.5 KB"},
      {1048575, u"1024.0 KB"},
      {1048576, u"1.0 MB"},
      {4294967295u, u"4.0 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(FormatSize(*cache, c.bytes)), c.expected) << c.bytes;

  // A 32-bit byte count ends just below 4 GB, so FormatSize cannot reach this unit and the key is
  // asked for directly. Index 5 is past the last unit.
  EXPECT_EQ(std::u16string(SizeDimensionKey(4)), u"TbSize");
  try {
    SizeDimensionKey(5);
    ADD_FAILURE();
  } catch (const yzo::CheckFailedException& e) {
    EXPECT_STREQ(e.GetFile(), "localization_logic");
    EXPECT_EQ(e.GetLine(), 212u);
    EXPECT_EQ(Text(e.Message()), u"Cannot find key for size dimension");
  }
}

TEST_F(FormatingTest, ProtocolsAndPatchReasonsAreLocalizedTexts) {
  Section(u"report\\protocol", {{u"Protocol_6", u"TCP"}, {u"EthProtocol_2048", u"IPv4"}});
  std::shared_ptr<ILocalizer> protocols;
  cache->Get(protocols, u"report\\protocol");
  // The Ethernet number 2054 is ignored because protocol 6 has its own word. With 255 the second
  // number is used instead, so 2048 leads to EthProtocol_2048.
  EXPECT_EQ(Text(FormatProtocol(*protocols, 6, 2054)), u"TCP");
  EXPECT_EQ(Text(FormatProtocol(*protocols, 255, 2048)), u"IPv4");
  EXPECT_EQ(Thrown<yzo::CheckResultFailedException>([&] { FormatProtocol(*protocols, 17, 0); }).GetResult(),
            yzo::eNotFound);

  Section(u"report\\encryption_common", {{u"ReasonIncompatiblePatch", u"Patch [{IncompatiblePatchId}]"}});
  EXPECT_EQ(Text(FormatIncompatiblePatchReason(*cache, u"KB123")), u"Patch [KB123]");
  // This is a plain template and not a row, so an empty id leaves the brackets in place.
  EXPECT_EQ(Text(FormatIncompatiblePatchReason(*cache, u"")), u"Patch []");
}

TEST_F(FormatingTest, RowGroupsOfUsersSessionsAndApplications) {
  // Runs one helper on a new localizer and returns its text, so no rows leak from one case into
  // the next.
  const auto rows = [&](auto add) {
    DescriptionLocalizer description = Rows();
    add(description);
    return Text(description.GetText());
  };
  // The user name decides about the row: without it the origin is dropped too, while a name
  // without an origin keeps the row.
  EXPECT_EQ(rows([](auto& d) { AddUserInfoRow(d, u"", u"system"); }), u"");
  EXPECT_EQ(rows([](auto& d) { AddUserInfoRow(d, u"ann", u""); }), u"UserInfo=ann/");

  // Session number 0 writes no session row. The host row depends on what is known: host and
  // address share RemoteHostWithIP, and either one alone goes into RemoteHost.
  RemoteSessionInfo session{{}, 0, u"host", u""};
  EXPECT_EQ(rows([&](auto& d) { AddRemoteSessionRows(d, session); }), u"RemoteHost=host");
  session = {{}, 0x1f, u"host", u"10.0.0.2"};
  EXPECT_EQ(rows([&](auto& d) { AddRemoteSessionRows(d, session); }),
            u"RemoteSession=0x1f\r\nRemoteHostWithIP=host/10.0.0.2");
  // The number needs more than 32 bits, so this would show a session id cut short on its way into
  // the text.
  session = {{}, 0x123456789a, u"", u"10.0.0.2"};
  EXPECT_EQ(rows([&](auto& d) { AddRemoteSessionRows(d, session); }),
            u"RemoteSession=0x123456789a\r\nRemoteHost=10.0.0.2");
  session = {{}, 0, u"", u""};
  EXPECT_EQ(rows([&](auto& d) { AddRemoteSessionRows(d, session); }), u"");

  // Process id 0 counts as unknown and has no row; 4242 below adds one.
  ApplicationInfo application{reporting::ApplicationType::Remote, 0, 0, u"app.exe", u"C:\\app.exe"};
  EXPECT_EQ(rows([&](auto& d) { AddApplicationRows(d, application); }),
            u"ApplicationName=app.exe\r\nApplicationPath=C:\\app.exe");
  application.pid = 4242;
  application.name.clear();
  EXPECT_EQ(rows([&](auto& d) { AddApplicationRows(d, application); }),
            u"ApplicationPath=C:\\app.exe\r\nApplicationPID=4242");
}

class ScanSettingsTest : public MemoryLocalization {
 protected:
  void SetUp() override {
    // SignatureAnalysis has no placeholder, so its row is fixed text. ScanTechnologies takes two
    // parameters, and the single useTechnologies flag fills both, giving "yes,yes".
    Templates options{{u"Separator", u" | "},
                      {u"SignatureAnalysis", u"Signatures"},
                      {u"ScanTechnologies", u"ScanTechnologies={Tolvane},{Murrick}"}};
    for (const char16_t* row : {u"SettingsLevel", u"HeuristicAnalysis", u"ScanMode", u"ScanAction", u"CheckWmuf",
                                u"UseAntiphishing", u"ProtectionScope", u"AttachmentFilter", u"EmbeddingIntoSystem"})
      options[row] = std::u16string(row) + u"={RowValue}";
    // Each word stands for itself, so the expected text shows which key was looked up.
    // ScanAction_Auto is left out on purpose of the list, which a failure case relies on.
    for (const char16_t* word : {u"SettingsLevel_High", u"SettingsLevel_Custom", u"HeuristicLevel_Deep",
                                 u"WorkingMode_Smart", u"ScanAction_Block", u"AntiphisingState_HeuristicOn",
                                 u"MailScope_AllMessages", u"MailAttachmentFilter_Rename", u"EmbeddingIntoSystem_All"})
      options[word] = word;
    Section(u"report\\scan_options_text", options);
    Section(u"report\\common", {{u"Yes", u"yes"}, {u"No", u"no"}});
    settings.settingsLevel = reporting::SettingsLevel::High;
    settings.heuristicLevel = reporting::HeuristicLevel::Deep;
    settings.workingMode = reporting::WorkingMode::Smart;
    settings.scanAction = reporting::ScanAction::Block;
    settings.antiphishingState = reporting::AntiphisingState::HeuristicOn;
    settings.mailScope = reporting::MailScope::AllMessages;
    settings.attachmentFilter = reporting::MailAttachmentFilter::Rename;
    settings.embeddingIntoSystem = reporting::EmbeddingIntoSystem::All;
    settings.useTechnologies = true;
  }

  // The braces zero the fields that SetUp does not assign, which is why the web settings can
  // expect CheckWmuf=no.
  ScanSettings settings{};
};

TEST_F(ScanSettingsTest, EachKindOfTaskWordsItsOwnSettingsInOrder) {
  EXPECT_EQ(Text(FormatFileScanSettings(*cache, settings)),
            u"SettingsLevel=SettingsLevel_High | Signatures | HeuristicAnalysis=HeuristicLevel_Deep | "
            u"ScanMode=WorkingMode_Smart | ScanTechnologies=yes,yes | ScanAction=ScanAction_Block");
  EXPECT_EQ(Text(FormatWebScanSettings(*cache, settings)),
            u"SettingsLevel=SettingsLevel_High | CheckWmuf=no | HeuristicAnalysis=HeuristicLevel_Deep | "
            u"UseAntiphishing=AntiphisingState_HeuristicOn | ScanAction=ScanAction_Block");
  EXPECT_EQ(Text(FormatMailScanSettings(*cache, settings)),
            u"SettingsLevel=SettingsLevel_High | ProtectionScope=MailScope_AllMessages | "
            u"AttachmentFilter=MailAttachmentFilter_Rename | HeuristicAnalysis=HeuristicLevel_Deep | "
            u"ScanAction=ScanAction_Block | EmbeddingIntoSystem=EmbeddingIntoSystem_All");
  EXPECT_EQ(Text(FormatBasicScanSettings(*cache, settings)),
            u"SettingsLevel=SettingsLevel_High | HeuristicAnalysis=HeuristicLevel_Deep | ScanAction=ScanAction_Block");
  // The settings are fully filled here, so the empty result does not come from missing values.
  EXPECT_EQ(Text(EmptySettingsText(*cache, settings)), u"");
}

TEST_F(ScanSettingsTest, AnEmptyWordLeavesItsRowOutAndAMissingSeparatorOrWordFails) {
  factory->SetTemplate(u"report\\scan_options_text", u"SettingsLevel_High", u"");
  EXPECT_EQ(Text(FormatBasicScanSettings(*cache, settings)),
            u"HeuristicAnalysis=HeuristicLevel_Deep | ScanAction=ScanAction_Block");
  settings.scanAction = reporting::ScanAction::Auto;
  EXPECT_EQ(Thrown<yzo::CheckResultFailedException>([&] { FormatBasicScanSettings(*cache, settings); }).GetResult(),
            yzo::eNotFound);
  // The separator is read when the localizer is opened, so its absence fails before any row is
  // added.
  factory->RemoveKey(u"report\\scan_options_text", u"Separator");
  EXPECT_EQ(Thrown<yzo::CheckResultFailedException>([&] { OpenScanOptionsLocalizer(*cache); }).GetResult(),
            yzo::eNotFound);
}

}  // namespace
