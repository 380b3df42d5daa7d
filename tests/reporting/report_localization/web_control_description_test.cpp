/*
 * Checks the descriptions of web control events: the application, the user, the requested page,
 * the verdict and the rule that matched with its lists. DeniedPage fills every part, and the cases
 * then empty single fields to show which rows disappear. The lists get most of the attention: how
 * items are joined, what an item worded empty looks like and when the separators are looked up.
 * The second test removes keys step by step, so its order matters.
 */
#include "reporting/report_localization/web_control_description.h"

#include <gtest/gtest.h>

#include "description_table_fixture.h"
#include "yzo/exception.h"

namespace {

using namespace loctest;
using namespace report_localization;
namespace categories = cf::engines::ContentCategory;
namespace sources = web_control::verdict::DetectSource;
namespace formats = web_control::manageability::format_categories;

// Complete base case whose lists hold one, two or three items, so joining is seen with and without
// separators. Tests change their own copy.
WebControlEventDetails DeniedPage() {
  WebControlEventDetails r;
  r.eventId = eNotify_WebCtl_Denyed;
  // The task id is set but not shown: the expected texts have no Component row.
  r.taskId = eTASK_WEBCTRL;
  r.application.pid = 3100;
  r.application.name = u"browser.exe";
  r.application.path = u"C:\\Browser";
  r.applicationText = u"Web Browser";
  r.userName = u"ann";
  r.userOrigin = eInteractive;
  r.requestedWebPage = u"http://casino.example/play";
  r.rule.ruleName = u"No gambling";
  r.rule.contentCategories = {categories::Gambling, categories::Betting};
  r.rule.contentCategorySources = {sources::Database, sources::Cloud};
  r.rule.dataTypeCategories = {formats::Video};
  // Accounts are joined with the Semicolon text, while categories, sources and address masks use
  // Comma. The items are written in the order given here.
  r.rule.accounts = {text_t(u"CONTOSO\\ann"), text_t(u"CONTOSO\\bob")};
  r.rule.addressMasks = {text_t(u"*.casino.example"), text_t(u"*.bet.example"), text_t(u"*.poker.example")};
  r.webVerdict = web_control::verdict::Deny;
  return r;
}

class WebControlDescriptionTest : public DescriptionTableTest {
 protected:
  void SetUp() override {
    Rows({u"EventType", u"Application", u"ApplicationName", u"ApplicationPath", u"ApplicationPID", u"RequestedWebPage",
          u"RuleName", u"RuleContentCategory", u"RuleContentCategorySource", u"RuleDataTypeCategory", u"RuleAccount",
          u"RuleAddressMask"});
    Words(u"report\\event_id", {u"eNotify_WebCtl_Denyed", u"eNotify_WebCtl_Allowed"});
    Words(u"report\\user_origin", {u"eInteractive", u"eUndefined"});
    Words(u"report\\wc_verdict", {u"Allow", u"Deny"});
    // Replaces the text that Words has just given Allow, so the order of the two calls matters.
    // The key stays present with an empty text, which drops the Result row instead of failing.
    factory->SetTemplate(u"report\\wc_verdict", u"Allow", u"");
    // DTC_Audio is left out on purpose; the second test needs an item without a word.
    Words(u"report\\wc_categories",
          {u"CC_Gambling", u"CC_Betting", u"CC_Other", u"CCS_Database", u"CCS_Cloud", u"DTC_Video", u"DTC_Other"});
    factory->SetTemplate(u"report\\wc_categories", u"CC_Other", u"");
    Section(u"report\\common", {{u"Comma", u", "}, {u"Semicolon", u"; "}, {u"DefaultRuleName", u"(default)"}});
  }
};

TEST_F(WebControlDescriptionTest, DescribesTheRequestAndTheRuleWithItsLists) {
  WebControlEventDetails unnamed = DeniedPage();
  unnamed.rule.ruleName.clear();
  // Other is worded empty but keeps its place in the list, so the row reads "CC_Gambling, ,
  // CC_Betting" with both separators. This differs from a single value worded empty, which drops
  // its row.
  unnamed.rule.contentCategories = {categories::Gambling, categories::Other, categories::Betting};
  // An empty list leaves out its whole row.
  unnamed.rule.contentCategorySources = {};
  unnamed.rule.dataTypeCategories = {};
  unnamed.rule.accounts = {text_t(u"ann")};
  unnamed.rule.addressMasks = {text_t(u"*.example")};
  // A process id of 0 is not written, so the ApplicationPID row goes.
  unnamed.application.pid = 0;
  unnamed.applicationText.clear();

  // Starts from an empty event rather than DeniedPage: with only these fields set, just the event
  // type and the rule name remain.
  WebControlEventDetails allowed;
  allowed.eventId = eNotify_WebCtl_Allowed;
  allowed.rule.ruleName = u"Everything";
  allowed.webVerdict = web_control::verdict::Allow;  // worded empty

  const DescribedEvent events[] = {
      {"a page denied by a named rule", MakeReportEvent(DeniedPage()),
       u"EventType=eNotify_WebCtl_Denyed\r\nApplication=Web Browser\r\nApplicationName=browser.exe\r\n"
       u"ApplicationPath=C:\\Browser\r\nApplicationPID=3100\r\nUserInfo=ann/eInteractive\r\n"
       u"RequestedWebPage=http://casino.example/play\r\nResult=Deny\r\nRuleName=No gambling\r\n"
       u"RuleContentCategory=CC_Gambling, CC_Betting\r\nRuleContentCategorySource=CCS_Database, CCS_Cloud\r\n"
       u"RuleDataTypeCategory=DTC_Video\r\nRuleAccount=CONTOSO\\ann; CONTOSO\\bob\r\n"
       u"RuleAddressMask=*.casino.example, *.bet.example, *.poker.example"},
      {"the default rule, an empty word in a list", MakeReportEvent(unnamed),
       u"EventType=eNotify_WebCtl_Denyed\r\nApplicationName=browser.exe\r\nApplicationPath=C:\\Browser\r\n"
       u"UserInfo=ann/eInteractive\r\nRequestedWebPage=http://casino.example/play\r\nResult=Deny\r\n"
       u"RuleName=(default)\r\nRuleContentCategory=CC_Gambling, , CC_Betting\r\nRuleAccount=ann\r\n"
       u"RuleAddressMask=*.example"},
      {"a verdict worded empty", MakeReportEvent(allowed), u"EventType=eNotify_WebCtl_Allowed\r\nRuleName=Everything"},
  };
  ExpectDescriptions(events);
}

TEST_F(WebControlDescriptionTest, AMissingSeparatorOrWordFailsTheWholeDescription) {
  WebControlEventDetails unworded = DeniedPage();
  // The first item has a word and the second has none; one such item is enough to fail the whole
  // description.
  unworded.rule.dataTypeCategories = {formats::Video, formats::Audio};
  ExpectLookupFailure(MakeReportEvent(unworded));
  // Starts afresh, so that the next failure comes from the verdict and not from the Audio item.
  unworded = DeniedPage();
  unworded.webVerdict = static_cast<web_control::verdict::Enum>(0);  // the undefined text: no word
  ExpectLookupFailure(MakeReportEvent(unworded));

  // The default rule's name is asked only for a rule without a name.
  factory->RemoveKey(u"report\\common", u"DefaultRuleName");
  // DeniedPage names its rule, so the removed default name is not missed.
  EXPECT_NE(Describe(MakeReportEvent(DeniedPage())), u"");
  WebControlEventDetails unnamed = DeniedPage();
  unnamed.rule.ruleName.clear();
  ExpectLookupFailure(MakeReportEvent(unnamed));

  // The separators are asked for every event, also one without lists.
  WebControlEventDetails listless;
  listless.eventId = eNotify_WebCtl_Allowed;
  listless.rule.ruleName = u"Everything";
  // Deny has a visible word, unlike Allow in this table, so a Result row is expected below.
  listless.webVerdict = web_control::verdict::Deny;
  // Shows first that this event can be described while both separators are there, so the failure
  // after the removal is due to Semicolon alone.
  EXPECT_EQ(Describe(MakeReportEvent(listless)),
            u"EventType=eNotify_WebCtl_Allowed\r\nResult=Deny\r\nRuleName=Everything");
  factory->RemoveKey(u"report\\common", u"Semicolon");
  ExpectLookupFailure(MakeReportEvent(listless));
}

}  // namespace
