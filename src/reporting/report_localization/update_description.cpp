/*
 * Describes the update of a single object and the task events of the updater. Both functions open
 * the rows, word each field in turn, add the user through AddUserInfoRow and assign out last. They
 * differ from other task events in that their error codes go through FormatUpdaterError.
 */
#include "reporting/report_localization/update_description.h"

#include <cstddef>

#include "reporting/report_localization/report_value_resolvers.h"

// Wire formats: every size and field offset is checked.

namespace report_localization {

// objectType ends at 136, a multiple of 8, so the 64-bit releaseDate needs no gap before it.
// updateSource ends at 156, which rounds up to 160.
static_assert(sizeof(UpdateEventDetails) == 160);
static_assert(offsetof(UpdateEventDetails, userName) == 24);
static_assert(offsetof(UpdateEventDetails, userOrigin) == 56);
static_assert(offsetof(UpdateEventDetails, detectName) == 60);
static_assert(offsetof(UpdateEventDetails, updaterVerdict) == 92);
static_assert(offsetof(UpdateEventDetails, decisionReason) == 96);
static_assert(offsetof(UpdateEventDetails, objectName) == 100);
static_assert(offsetof(UpdateEventDetails, objectType) == 132);
static_assert(offsetof(UpdateEventDetails, releaseDate) == 136);
static_assert(offsetof(UpdateEventDetails, size) == 144);
static_assert(offsetof(UpdateEventDetails, errorCode) == 148);
static_assert(offsetof(UpdateEventDetails, updateSource) == 152);

// The type adds no fields of its own, so the offsets checked for TaskEventDetails hold for it too.
static_assert(sizeof(UpdateTaskEventDetails) == sizeof(TaskEventDetails));

void DescribeUpdateEvent(text_t& out, ILocalizerCache& cache, const UpdateEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  // The result row takes the updater's own verdict type, not enVerdict, and the object type comes
  // from the record instead of being fixed.
  description.AddRow(u"EventType", ResolveEventId(cache, record.eventId))
      .AddRow(u"ResultDescription", ResolveUpdaterVerdict(cache, record.updaterVerdict))
      .AddRow(u"ResultDetectName", record.detectName)
      .AddRow(u"Error", FormatUpdaterError(cache, record.errorCode))
      .AddRow(u"ObjectType", ResolveObjectType(cache, record.objectType))
      .AddRow(u"ObjectName", record.objectName)
      .AddRow(u"UpdateSource", ResolveUpdateSource(cache, record.updateSource))
      .AddRow(u"Size", FormatSize(cache, record.size))
      .AddRow(u"Reason", ResolveDecisionReason(cache, record.decisionReason));
  AddUserInfoRow(description, record.userName, ResolveUserOrigin(cache, record.userOrigin));
  // The release date closes the text, after the user. FormatFileTime takes no cache, unlike the
  // other formatters used here.
  description.AddRow(u"ReleaseDate", FormatFileTime(record.releaseDate));
  out = description.GetText();
}

// An UpdateTaskEventDetails would also bind to the record parameter of DescribeTaskEvent, which
// would word resultCode as a system error and add scan and object rows; use this function for
// updater tasks.
void DescribeUpdateTaskEvent(text_t& out, ILocalizerCache& cache, const UpdateTaskEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  description.AddRow(u"EventType", ResolveEventId(cache, record.eventId))
      .AddRow(u"ApplicationName", record.applicationName)
      .AddRow(u"ApplicationPath", record.applicationPath);
  AddUserInfoRow(description, record.userName, ResolveUserOrigin(cache, record.userOrigin));
  description.AddRow(u"Component", ResolveTaskId(cache, record.taskId))
      .AddRow(u"ResultDescription", ResolveVerdict(cache, record.verdict))
      .AddRow(u"Reason", ResolveDecisionReason(cache, record.decisionReason))
      .AddRow(u"Error", FormatUpdaterError(cache, record.resultCode));
  out = description.GetText();
}

}  // namespace report_localization
