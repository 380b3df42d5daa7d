/*
 * Describes a web access event together with the rule that applied to it. The separators and the
 * default rule name come from one common section, while verdicts and categories are worded by
 * their resolvers. Lists in the rule are turned into single texts, word by word for enumerations
 * and directly for texts, and each goes into one row. The result reaches out only after the last
 * row.
 */
#include "reporting/report_localization/web_control_description.h"

#include <cstddef>
#include <vector>

#include "reporting/report_localization/report_value_resolvers.h"

// Wire formats: every size and field offset is checked.

namespace report_localization {

// The rule name takes 32 bytes and the five lists 16 each: 32 + 5 * 16 = 112.
static_assert(sizeof(WebControlRuleInfo) == 112);
static_assert(offsetof(WebControlRuleInfo, contentCategories) == 32);
static_assert(offsetof(WebControlRuleInfo, contentCategorySources) == 48);
static_assert(offsetof(WebControlRuleInfo, dataTypeCategories) == 64);
static_assert(offsetof(WebControlRuleInfo, accounts) == 80);
static_assert(offsetof(WebControlRuleInfo, addressMasks) == 96);

// The rule spans 204 to 316 and the verdict fills the last 4 bytes. Since 204 is not a multiple of
// 8, a member with 8-byte alignment in WebControlRuleInfo would move the rule and break these
// checks.
static_assert(sizeof(WebControlEventDetails) == 320);
static_assert(offsetof(WebControlEventDetails, requestedWebPage) == 172);
static_assert(offsetof(WebControlEventDetails, rule) == 204);
static_assert(offsetof(WebControlEventDetails, webVerdict) == 316);

namespace {

// Turns the out-parameter call into a returned text, so a lookup can stand inside an expression
// such as the rule name's conditional.
text_t Localize(ILocalizer& localizer, const char16_t* key) {
  text_t text;
  localizer.Localize(text, key);
  return text;
}

// Each item worded by resolve, in list order, joined by the separator; empty words stay in.
template <class E, class Resolve>
text_t WordList(const yzo::types::vector_t<E>& items, Resolve resolve, const text_t& separator) {
  // Holds the words until they are joined. Three items give two separators, even if the middle
  // word is empty, so positions in the text still match the list.
  std::vector<text_t> words;
  words.reserve(items.size());
  for (const E& item : items) words.push_back(resolve(item));
  return JoinTexts(words, separator);
}

// Views the list's own texts without copying them; the span is used only during the call, while
// items is alive.
text_t JoinList(const yzo::types::vector_t<text_t>& items, const text_t& separator) {
  return JoinTexts(std::span<const text_t>(items.begin(), items.end()), separator);
}

}  // namespace

void DescribeWebControlEvent(text_t& out, ILocalizerCache& cache, const WebControlEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  // Kept for the whole function, because the default rule name may still be looked up in it after
  // the separators.
  const std::shared_ptr<ILocalizer> common = GetLocalizer(cache, u"report\\common");
  // Joins categories, their sources and address masks; accounts are joined with the semicolon.
  const text_t comma = Localize(*common, u"Comma");
  const text_t semicolon = Localize(*common, u"Semicolon");

  description.AddRow(u"EventType", ResolveEventId(cache, record.eventId))
      .AddRow(u"Application", record.applicationText)
      .AddRow(u"ApplicationName", record.application.name)
      .AddRow(u"ApplicationPath", record.application.path)
      .AddRow(u"ApplicationPID", FormatUInt64(record.application.pid));
  AddUserInfoRow(description, record.userName, ResolveUserOrigin(cache, record.userOrigin));
  description.AddRow(u"RequestedWebPage", record.requestedWebPage)
      .AddRow(u"Result",
              LocalizationParams{MakeParam(u"ResultDescription", ResolveWebVerdict(cache, record.webVerdict))});

  // A row is added for each of the five lists, empty or not. One category that cannot be worded
  // throws here and drops the rows already collected.
  const WebControlRuleInfo& rule = record.rule;
  // The default rule's name is looked up only for a rule without a name of its own.
  description.AddRow(u"RuleName", rule.ruleName.empty() ? Localize(*common, u"DefaultRuleName") : rule.ruleName)
      .AddRow(u"RuleContentCategory",
              WordList(
                  rule.contentCategories, [&](auto item) { return ResolveContentCategory(cache, item); }, comma))
      .AddRow(u"RuleContentCategorySource",
              WordList(
                  rule.contentCategorySources, [&](auto item) { return ResolveWebDetectSource(cache, item); }, comma))
      .AddRow(u"RuleDataTypeCategory",
              WordList(
                  rule.dataTypeCategories, [&](auto item) { return ResolveFormatCategory(cache, item); }, comma))
      .AddRow(u"RuleAccount", JoinList(rule.accounts, semicolon))
      .AddRow(u"RuleAddressMask", JoinList(rule.addressMasks, comma));
  out = description.GetText();
}

}  // namespace report_localization
