/*
 * Builds the localized text of task events and of keyboard authorization events. A task event gets
 * its scan settings as finished text, so one function serves records with and without them. Values
 * are worded through the resolvers, collected as rows in a fixed order and written to out at the
 * very end, which keeps out unchanged if a lookup throws. The layout checks come first because
 * both functions read the stored records field by field.
 */
#include "reporting/report_localization/task_description.h"

#include <cstddef>

#include "reporting/report_localization/report_value_resolvers.h"

// The record layouts are what the report storage writes: every size and offset is checked.

namespace report_localization {

// The last field ends at 132 + 4 = 136, exactly the size, so there is no tail padding and a
// derived record's fields can start at 136.
static_assert(sizeof(TaskEventDetails) == 136 && offsetof(TaskEventDetails, userName) == 24 &&
              offsetof(TaskEventDetails, userOrigin) == 56 && offsetof(TaskEventDetails, applicationName) == 60 &&
              offsetof(TaskEventDetails, applicationPath) == 92 && offsetof(TaskEventDetails, resultCode) == 124 &&
              offsetof(TaskEventDetails, verdict) == 128 && offsetof(TaskEventDetails, decisionReason) == 132);
// The type id adds only static constants and no storage, so the instance with id 0 proves the size
// for any other id.
static_assert(sizeof(TaskEventRecord<0>) == sizeof(TaskEventDetails));
// Scan settings begin where the task record ends and take 40 bytes: 136 + 40 = 176.
static_assert(sizeof(ScanTaskEventRecord<0>) == 176 && offsetof(ScanTaskEventRecord<0>, scanSettings) == 136);
static_assert(sizeof(KeyboardEventDetails) == 160 && offsetof(KeyboardEventDetails, keyboardVendor) == 24 &&
              offsetof(KeyboardEventDetails, keyboardPath) == 56 &&
              offsetof(KeyboardEventDetails, keyboardName) == 88 && offsetof(KeyboardEventDetails, verdict) == 120 &&
              offsetof(KeyboardEventDetails, userName) == 124 && offsetof(KeyboardEventDetails, userOrigin) == 156);

void DescribeTaskEvent(text_t& out, ILocalizerCache& cache, const TaskEventDetails& record, const text_t& settings) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  description.AddRow(u"EventType", ResolveEventId(cache, record.eventId))
      .AddRow(u"ApplicationName", record.applicationName)
      .AddRow(u"ApplicationPath", record.applicationPath);
  AddUserInfoRow(description, record.userName, ResolveUserOrigin(cache, record.userOrigin));

  // The task stands both as the component and as the object of the event.
  const text_t task = ResolveTaskId(cache, record.taskId);
  // These words are fetched before the second group of rows begins; task is looked up once and
  // used for two rows.
  const text_t verdict = ResolveVerdict(cache, record.verdict);
  // The record has no object type field, so the constant eTask supplies the word.
  const text_t objectType = ResolveObjectType(cache, eTask);
  const text_t reason = ResolveDecisionReason(cache, record.decisionReason);
  // The cast keeps the 32 bits and makes a failure negative: 0x80000001 becomes -2147483647.
  // Update tasks word their code with FormatUpdaterError instead.
  const text_t error = FormatSystemError(cache, static_cast<std::int32_t>(record.resultCode));
  description.AddRow(u"ScanOptions", settings)
      .AddRow(u"Component", task)
      .AddRow(u"ResultDescription", verdict)
      .AddRow(u"ObjectType", objectType)
      .AddRow(u"ObjectName", task)
      .AddRow(u"Reason", reason)
      .AddRow(u"Error", error);
  out = description.GetText();
}

// The rows run vendor, name, path, while the record stores vendor, path, name; the row keys, not
// the field order, decide what is shown where.
void DescribeKeyboardEvent(text_t& out, ILocalizerCache& cache, const KeyboardEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  description.AddRow(u"EventType", ResolveEventId(cache, record.eventId))
      .AddRow(u"Component", ResolveTaskId(cache, record.taskId))
      .AddRow(u"KeyboardVendor", record.keyboardVendor)
      .AddRow(u"KeyboardName", record.keyboardName)
      .AddRow(u"KeyboardPath", record.keyboardPath);
  AddUserInfoRow(description, record.userName, ResolveUserOrigin(cache, record.userOrigin));
  // The row's template takes the verdict as "ResultDescription".
  description.AddRow(u"Result",
                     LocalizationParams{MakeParam(u"ResultDescription", ResolveVerdict(cache, record.verdict))});
  out = description.GetText();
}

}  // namespace report_localization
