/*
 * Turns the records of two kinds of rule-based events into localized report text. Both builders
 * take the same path: they open a set of rows over the cache, add the rows one by one under fixed
 * keys, and hand the finished text to the caller in the last step. Texts stored in a record go
 * into their rows unchanged, while numeric codes first pass through a resolver that words them.
 * The compile-time checks ahead of the builders pin the record layouts, so an edit that moves a
 * field stops the build.
 */
#include "reporting/report_localization/application_control_description.h"

#include <cstddef>

#include "reporting/report_localization/report_value_resolvers.h"

// The record layouts are what the report storage writes: every size and offset is checked.

namespace report_localization {

// The rule's own fields start at 216, behind the detection fields of the base. A text takes 32
// bytes, so ruleName ends at 248, where the four-byte ruleValue begins. The last text ends at 508
// + 32 = 540, and the 4 bytes up to 544 are tail padding.
static_assert(sizeof(AdaptiveAnomalyEventDetails) == 544 && offsetof(AdaptiveAnomalyEventDetails, ruleName) == 216 &&
              offsetof(AdaptiveAnomalyEventDetails, ruleValue) == 248 &&
              offsetof(AdaptiveAnomalyEventDetails, ruleValueText) == 252 &&
              offsetof(AdaptiveAnomalyEventDetails, sourceProcess) == 284 &&
              offsetof(AdaptiveAnomalyEventDetails, sourceProcessHash) == 316 &&
              offsetof(AdaptiveAnomalyEventDetails, sourceObject) == 348 &&
              offsetof(AdaptiveAnomalyEventDetails, sourceObjectHash) == 380 &&
              offsetof(AdaptiveAnomalyEventDetails, targetProcess) == 412 &&
              offsetof(AdaptiveAnomalyEventDetails, targetProcessHash) == 444 &&
              offsetof(AdaptiveAnomalyEventDetails, targetObject) == 476 &&
              offsetof(AdaptiveAnomalyEventDetails, targetObjectHash) == 508);
// This layout has no tail padding: reportComment at 372 takes the last 4 of the 376 bytes. The
// enumerations count as four bytes each (qoCategorySource runs from 288 to 292), so widening one
// would shift the fields after it.
static_assert(
    sizeof(AppControlEventDetails) == 376 && offsetof(AppControlEventDetails, objectName) == 24 &&
    offsetof(AppControlEventDetails, objectVersion) == 56 && offsetof(AppControlEventDetails, productName) == 88 &&
    offsetof(AppControlEventDetails, objectPath) == 120 && offsetof(AppControlEventDetails, vendorName) == 152 &&
    offsetof(AppControlEventDetails, sha256Text) == 184 && offsetof(AppControlEventDetails, applicationName) == 216 &&
    offsetof(AppControlEventDetails, applicationValue) == 248 &&
    offsetof(AppControlEventDetails, qoCategoryName) == 256 &&
    offsetof(AppControlEventDetails, qoCategorySource) == 288 && offsetof(AppControlEventDetails, userName) == 292 &&
    offsetof(AppControlEventDetails, userOrigin) == 324 && offsetof(AppControlEventDetails, ruleCategory) == 328 &&
    offsetof(AppControlEventDetails, ruleSpecificCategory) == 360 &&
    offsetof(AppControlEventDetails, ruleTesting) == 364 && offsetof(AppControlEventDetails, result) == 368 &&
    offsetof(AppControlEventDetails, reportComment) == 372);
// The record template adds only static constants to the layout, so checking one instantiation,
// here with id 0, covers every type id.
static_assert(sizeof(AppControlEventRecord<0>) == sizeof(AppControlEventDetails));

// ruleValue and ruleValueText get no row here. The user row is added by a free function that takes
// the description as an argument, so the chain of AddRow calls starts anew after it.
void DescribeAdaptiveAnomalyEvent(text_t& out, ILocalizerCache& cache, const AdaptiveAnomalyEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  description.AddRow(u"EventType", ResolveEventId(cache, record.eventId));
  AddUserInfoRow(description, record.userName, ResolveUserOrigin(cache, record.userOrigin));
  description.AddRow(u"Component", ResolveTaskId(cache, record.taskId))
      .AddRow(u"RuleNameAAC", record.ruleName)
      .AddRow(u"SourceProcess", record.sourceProcess)
      .AddRow(u"SourceProcessHash", record.sourceProcessHash)
      .AddRow(u"SourceObject", record.sourceObject)
      .AddRow(u"SourceObjectHash", record.sourceObjectHash)
      .AddRow(u"TargetProcess", record.targetProcess)
      .AddRow(u"TargetProcessHash", record.targetProcessHash)
      .AddRow(u"TargetObject", record.targetObject)
      .AddRow(u"TargetObjectHash", record.targetObjectHash);
  // The caller's text is replaced only here, so an exception while the rows are built leaves it as
  // it was.
  out = description.GetText();
}

// No "Component" row is added here, unlike in the anomaly description, and applicationValue is not
// worded.
void DescribeAppControlEvent(text_t& out, ILocalizerCache& cache, const AppControlEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  const text_t eventType = ResolveEventId(cache, record.eventId);
  const text_t comment = ResolveEacReportComment(cache, record.reportComment);
  const text_t categorySource = ResolveEacQOCategorySource(cache, record.qoCategorySource);
  description.AddRow(u"EventType", eventType)
      .AddRow(u"Comment", comment)
      .AddRow(u"ObjectName", record.objectName)
      .AddRow(u"ObjectVersion", record.objectVersion)
      .AddRow(u"ProductName", record.productName)
      .AddRow(u"ObjectPath", record.objectPath)
      .AddRow(u"ApplicationName", record.applicationName)
      .AddRow(u"VendorName", record.vendorName)
      .AddRow(u"HashSha256", record.sha256Text)
      .AddRow(u"QOCategoryName", record.qoCategoryName)
      .AddRow(u"QOCategorySource", categorySource);
  AddUserInfoRow(description, record.userName, ResolveUserOrigin(cache, record.userOrigin));

  // The built-in category is worded only for a rule that names none of its own.
  const text_t ruleCategory = record.ruleCategory.empty()
                                  ? ResolveEacRuleSpecificCategory(cache, record.ruleSpecificCategory)
                                  : record.ruleCategory;
  // The row's template takes the result as "ResultDescription".
  description.AddRow(u"Result",
                     LocalizationParams{MakeParam(u"ResultDescription", ResolveEacResult(cache, record.result))});
  // A rule's own category text wins even when ruleSpecificCategory is set as well, because that
  // code is resolved only for an empty text. The rule type does not depend on this choice.
  description.AddRow(u"RuleCategory", ruleCategory)
      .AddRow(u"RuleType", ResolveEacRuleTesting(cache, record.ruleTesting));
  out = description.GetText();
}

}  // namespace report_localization
