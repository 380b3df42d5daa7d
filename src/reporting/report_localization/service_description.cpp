/*
 * Turns service records and ready-worded description records into multi-row localized text. The
 * two service functions word the verdict, let a shared helper open the description with the common
 * rows, then append their own rows and the result. The third opens its rows directly and ends with
 * the user. All of them assign out as the last step, so a resolver that throws leaves the caller's
 * text as it was.
 */
#include "reporting/report_localization/service_description.h"

#include <cstddef>

#include "reporting/report_localization/report_value_resolvers.h"

// Wire formats: every size and field offset is checked.

namespace report_localization {

// The record's own fields start at 24, after the base. The application takes 80 bytes (24 to 104),
// the verdict 4 and each text 32, so groupName ends at 172 and padding brings the size to 176.
static_assert(sizeof(ServiceApplicationEventDetails) == 176);
static_assert(offsetof(ServiceApplicationEventDetails, application) == 24);
static_assert(offsetof(ServiceApplicationEventDetails, verdict) == 104);
static_assert(offsetof(ServiceApplicationEventDetails, serviceName) == 108);
static_assert(offsetof(ServiceApplicationEventDetails, groupName) == 140);

// With no application in front, the verdict sits at 24 and the texts follow at 28, 60 and 92; the
// last ends at 124 and the size rounds up to 128.
static_assert(sizeof(ServiceUrlEventDetails) == 128);
static_assert(offsetof(ServiceUrlEventDetails, verdict) == 24);
static_assert(offsetof(ServiceUrlEventDetails, serviceName) == 28);
static_assert(offsetof(ServiceUrlEventDetails, groupName) == 60);
static_assert(offsetof(ServiceUrlEventDetails, serviceUrl) == 92);

static_assert(sizeof(DescriptionEventDetails) == 96);
static_assert(offsetof(DescriptionEventDetails, userName) == 24);
static_assert(offsetof(DescriptionEventDetails, userOrigin) == 56);
static_assert(offsetof(DescriptionEventDetails, description) == 60);

namespace {

// The rows both service descriptions begin with; the verdict is worded before any row is added.
DescriptionLocalizer OpenServiceEvent(ILocalizerCache& cache, const ReportEventDetails& record,
                                      const text_t& serviceName, const text_t& groupName) {
  // The collector is returned still open: GetText is left to the caller, whose own rows then
  // follow these four.
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  description.AddRow(u"EventType", ResolveEventId(cache, record.eventId))
      .AddRow(u"Component", ResolveTaskId(cache, record.taskId))
      .AddRow(u"ServiceName", serviceName)
      .AddRow(u"GroupName", groupName);
  return description;
}

// Both service descriptions call this before they open any rows, so if the verdict and the event
// type both lack wording, the verdict's exception is the one that gets out.
LocalizationParams VerdictParams(ILocalizerCache& cache, enVerdict verdict) {
  return LocalizationParams{MakeParam(u"ResultDescription", ResolveVerdict(cache, verdict))};
}

}  // namespace

// Of the application only the name gets a row; its path and pid are left out.
void DescribeServiceApplicationEvent(text_t& out, ILocalizerCache& cache,
                                     const ServiceApplicationEventDetails& record) {
  const LocalizationParams result = VerdictParams(cache, record.verdict);
  DescriptionLocalizer description = OpenServiceEvent(cache, record, record.serviceName, record.groupName);
  description.AddRow(u"Application", record.application.name).AddRow(u"Result", result);
  out = description.GetText();
}

void DescribeServiceUrlEvent(text_t& out, ILocalizerCache& cache, const ServiceUrlEventDetails& record) {
  const LocalizationParams result = VerdictParams(cache, record.verdict);
  DescriptionLocalizer description = OpenServiceEvent(cache, record, record.serviceName, record.groupName);
  description.AddRow(u"ServiceUrl", record.serviceUrl).AddRow(u"Result", result);
  out = description.GetText();
}

// Shows neither component nor verdict. The description text goes into its row as stored, without a
// lookup.
void DescribeDescriptionEvent(text_t& out, ILocalizerCache& cache, const DescriptionEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  description.AddRow(u"EventType", ResolveEventId(cache, record.eventId)).AddRow(u"Description", record.description);
  AddUserInfoRow(description, record.userName, ResolveUserOrigin(cache, record.userOrigin));
  out = description.GetText();
}

}  // namespace report_localization
