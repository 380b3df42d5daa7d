/*
 * Checks the texts that reports show for two kinds of events, adaptive anomaly detections and
 * application control decisions. Each fixture fills a description table with the rows and words
 * its events need. The tests start from a record with every value set, change some of them, wrap
 * the record as a report event and compare the description line by line. An empty value leaves out
 * its line, while a row or word that the table lacks makes the whole description fail.
 */
#include "reporting/report_localization/application_control_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "description_lines.h"
#include "description_table_fixture.h"
#include "yzo/exception.h"

namespace {

using namespace loctest;
using namespace report_localization;
namespace reporting = product::subsystem::reporting;

class AdaptiveAnomalyDescriptionTest : public DescriptionTableTest {
 protected:
  void SetUp() override {
    // The table also has rows for the result description, the object name and the SHA-256 hash.
    // Their absence from the expected texts is thus the description's own choice and not the
    // effect of a missing row.
    Rows({u"EventType", u"Component", u"RuleNameAAC", u"SourceProcess", u"SourceProcessHash", u"SourceObject",
          u"SourceObjectHash", u"TargetProcess", u"TargetProcessHash", u"TargetObject", u"TargetObjectHash",
          u"ResultDescription", u"ObjectName", u"HashSha256"});
    Words(u"report\\event_id", {u"eNotify_AAC_Blocked"});
    Words(u"report\\user_origin", {u"eInteractive"});
    Words(u"report\\task_id", {u"eTASK_AAC"});
  }
};

AdaptiveAnomalyEventDetails Blocked() {
  AdaptiveAnomalyEventDetails r;
  r.eventId = eNotify_AAC_Blocked;
  r.taskId = eTASK_AAC;
  r.userName = u"ann";
  r.userOrigin = eInteractive;
  r.verdict = eDENIED;  // the detection fields are not shown
  // The object name and the hash below are set although no expected line contains them, so a
  // description that began to show them would fail the comparison.
  r.objectName = u"script.js";
  r.sha256 = {0x01, 0x02};
  r.ruleName = u"Office starts scripts";
  r.sourceProcess = u"winword.exe";
  // The mixed case has to come out unchanged, as the expected line SourceProcessHash=ab12Cd shows.
  r.sourceProcessHash = u"ab12Cd";
  r.sourceObject = u"macro";
  r.sourceObjectHash = u"ef34";
  r.targetProcess = u"wscript.exe";
  r.targetProcessHash = u"0a0B";
  r.targetObject = u"script.js";
  r.targetObjectHash = u"77aa";
  return r;
}

TEST_F(AdaptiveAnomalyDescriptionTest, DescribesTheRuleAndTheSourceAndTargetAsTheyAre) {
  // Five values are emptied, and the twelve lines of the full record shrink to seven. The target's
  // lines do not depend on the source being present.
  AdaptiveAnomalyEventDetails targetOnly = Blocked();
  targetOnly.sourceProcess.clear();
  targetOnly.sourceProcessHash.clear();
  targetOnly.sourceObject.clear();
  targetOnly.sourceObjectHash.clear();
  targetOnly.targetObjectHash.clear();
  const DescribedEvent events[] = {
      {"every value set", MakeReportEvent(Blocked()),
       Lines({u"EventType=eNotify_AAC_Blocked", u"UserInfo=ann/eInteractive", u"Component=eTASK_AAC",
              u"RuleNameAAC=Office starts scripts", u"SourceProcess=winword.exe", u"SourceProcessHash=ab12Cd",
              u"SourceObject=macro", u"SourceObjectHash=ef34", u"TargetProcess=wscript.exe", u"TargetProcessHash=0a0B",
              u"TargetObject=script.js", u"TargetObjectHash=77aa"})},
      {"no source", MakeReportEvent(targetOnly),
       Lines({u"EventType=eNotify_AAC_Blocked", u"UserInfo=ann/eInteractive", u"Component=eTASK_AAC",
              u"RuleNameAAC=Office starts scripts", u"TargetProcess=wscript.exe", u"TargetProcessHash=0a0B",
              u"TargetObject=script.js"})},
  };
  ExpectDescriptions(events);
}

class AppControlDescriptionTest : public DescriptionTableTest {
 protected:
  void SetUp() override {
    Rows({u"EventType", u"Comment", u"ObjectName", u"ObjectVersion", u"ProductName", u"ObjectPath", u"ApplicationName",
          u"VendorName", u"HashSha256", u"QOCategoryName", u"QOCategorySource", u"RuleCategory", u"RuleType"});
    Words(u"report\\event_id", {u"eNotify_EntAppCtl_Denyed", u"eNotify_EntAppCtl_PostponedModule"});
    Words(u"report\\user_origin", {u"eInteractive", u"eUndefined"});
    // Only the words used by the samples are entered. DefaultDeny has none, which a later test
    // relies on to provoke a failed lookup.
    Words(u"report\\eac_params",
          {u"EacReportComment_PostponedComment", u"EacQOCategorySource_ZUNBases", u"EacResult_Deny", u"EacResult_Allow",
           u"EacRuleSpecificCategory_GoldenImage", u"EacRuleTesting_Testing", u"EacRuleTesting_NotTesting"});
    // Words that a description may leave unsaid.
    factory->SetTemplate(u"report\\eac_params", u"EacReportComment_None", u"");
    // An empty template is not the same as a missing one: the lookup succeeds and the line is left
    // out, where a missing word would end the description with a failure.
    factory->SetTemplate(u"report\\eac_params", u"EacQOCategorySource_LocalBases", u"");
  }
};

AppControlEventDetails Denied() {
  AppControlEventDetails r;
  r.eventId = eNotify_EntAppCtl_Denyed;
  r.objectName = u"game.exe";
  r.objectVersion = u"1.2.3";
  r.productName = u"Game";
  r.objectPath = u"C:\\Games";
  r.vendorName = u"Acme";
  r.sha256Text = u"9F86D081";
  r.applicationName = u"Acme Game";
  r.qoCategoryName = u"Games";
  r.qoCategorySource = reporting::EacQOCategorySource::ZUNBases;
  r.userName = u"ann";
  r.userOrigin = eInteractive;
  // Both this category and the built-in one below are set, so the expected text proves which takes
  // precedence: the rule's own.
  r.ruleCategory = u"Blocked games";
  r.ruleSpecificCategory = reporting::EacRuleSpecificCategory::GoldenImage;
  r.ruleTesting = reporting::EacRuleTesting::Testing;
  r.result = reporting::EacResult::Deny;
  r.reportComment = reporting::EacReportComment::PostponedComment;
  return r;
}

template <std::uint32_t TypeId>
yzo::anyptr AppControlEvent(const AppControlEventDetails& fields) {
  AppControlEventRecord<TypeId> record;
  // The assignment goes through the base class, so it copies the shared fields and leaves whatever
  // the record type adds as constructed.
  static_cast<AppControlEventDetails&>(record) = fields;
  return MakeReportEvent(record);
}

TEST_F(AppControlDescriptionTest, DescribesTheFileTheUserTheResultAndTheRule) {
  // Turns the full record into one that needs the built-in category. Five of the fifteen lines
  // disappear: version, vendor and user because they are empty or undefined, the comment and the
  // category source because their words are empty.
  AppControlEventDetails builtInRule = Denied();
  builtInRule.eventId = eNotify_EntAppCtl_PostponedModule;
  builtInRule.ruleCategory.clear();
  builtInRule.objectVersion.clear();
  builtInRule.vendorName.clear();
  builtInRule.userName.clear();
  // The undefined origin does have a word in the table, yet together with an empty name it yields
  // no user line at all.
  builtInRule.userOrigin = eUndefined;
  builtInRule.qoCategorySource = reporting::EacQOCategorySource::LocalBases;
  builtInRule.reportComment = reporting::EacReportComment::None;
  builtInRule.ruleTesting = reporting::EacRuleTesting::NotTesting;
  builtInRule.result = reporting::EacResult::Allow;

  const struct {
    const char* name;
    AppControlEventDetails record;
    std::u16string expected;
  } samples[] = {
      {"the rule's own category", Denied(),
       Lines({u"EventType=eNotify_EntAppCtl_Denyed", u"Comment=EacReportComment_PostponedComment",
              u"ObjectName=game.exe", u"ObjectVersion=1.2.3", u"ProductName=Game", u"ObjectPath=C:\\Games",
              u"ApplicationName=Acme Game", u"VendorName=Acme", u"HashSha256=9F86D081", u"QOCategoryName=Games",
              u"QOCategorySource=EacQOCategorySource_ZUNBases", u"UserInfo=ann/eInteractive", u"Result=EacResult_Deny",
              u"RuleCategory=Blocked games", u"RuleType=EacRuleTesting_Testing"})},
      {"the built-in category, words left unsaid", builtInRule,
       Lines({u"EventType=eNotify_EntAppCtl_PostponedModule", u"ObjectName=game.exe", u"ProductName=Game",
              u"ObjectPath=C:\\Games", u"ApplicationName=Acme Game", u"HashSha256=9F86D081", u"QOCategoryName=Games",
              u"Result=EacResult_Allow", u"RuleCategory=EacRuleSpecificCategory_GoldenImage",
              u"RuleType=EacRuleTesting_NotTesting"})},
  };
  // The two record types of the layout are described alike.
  std::vector<DescribedEvent> events;
  // Two samples in two record types make four events, and both types share the expected text of
  // their sample.
  for (const auto& sample : samples) {
    events.push_back({sample.name, AppControlEvent<0xf15fdff1>(sample.record), sample.expected});
    events.push_back({sample.name, AppControlEvent<0x0375e0ad>(sample.record), sample.expected});
  }
  ExpectDescriptions(events);
}

TEST_F(AppControlDescriptionTest, TheBuiltInCategoryIsWordedOnlyForARuleWithoutItsOwn) {
  AppControlEventDetails record = Denied();
  record.ruleSpecificCategory = reporting::EacRuleSpecificCategory::DefaultDeny;  // no word for it
  // The rule still has its own category, so the missing word for the built-in one is never looked
  // up and the description succeeds.
  EXPECT_NE(Describe(AppControlEvent<0xf15fdff1>(record)), u"");
  // With its own category gone the rule falls back on the built-in one, and now the missing word
  // matters.
  record.ruleCategory.clear();
  ExpectLookupFailure(AppControlEvent<0xf15fdff1>(record));

  // Here the words are all present and the row itself is missing. That must fail too, instead of
  // leaving the line out.
  factory->RemoveKey(u"report\\description_rows", u"Result");
  ExpectLookupFailure(AppControlEvent<0x0375e0ad>(Denied()));
}

}  // namespace
