/*
 * Builds the localized descriptions of events about applications from their stored records.
 * Clean-up, secure-desktop and plain application events share a helper that opens the description
 * with the event, application and user rows, and then append rows of their own. Function and SSL
 * events carry the same head but add its rows themselves, because other rows have to stand before
 * or between them. Object events have a flat record without that head. In every builder the output
 * text is assigned last, so an exception on the way leaves the caller's text unchanged.
 */
#include "reporting/report_localization/application_event_description.h"

#include <cstddef>

#include "reporting/report_localization/report_value_resolvers.h"

// Wire formats: every size and field offset is checked.

namespace report_localization {

// A text takes 32 bytes and needs no more than four-byte alignment, as objectName at 92 shows, so
// these numbers hold only for builds with such a text type. userOrigin ends at 228, which leaves 4
// bytes of tail padding.
static_assert(sizeof(ApplicationObjectEventDetails) == 232);
static_assert(offsetof(ApplicationObjectEventDetails, applicationName) == 24);
static_assert(offsetof(ApplicationObjectEventDetails, applicationPath) == 56);
static_assert(offsetof(ApplicationObjectEventDetails, objectType) == 88);
static_assert(offsetof(ApplicationObjectEventDetails, objectName) == 92);
static_assert(offsetof(ApplicationObjectEventDetails, objectPath) == 124);
static_assert(offsetof(ApplicationObjectEventDetails, object) == 156);
static_assert(offsetof(ApplicationObjectEventDetails, resultCode) == 188);
static_assert(offsetof(ApplicationObjectEventDetails, userName) == 192);
static_assert(offsetof(ApplicationObjectEventDetails, userOrigin) == 224);

// The last field ends at 168 + 4 = 172, but the size is 176: the head has 4 bytes of tail padding,
// and the derived records below place their first field in it.
static_assert(sizeof(ApplicationEventHead) == 176);
static_assert(offsetof(ApplicationEventHead, application) == 24);
static_assert(offsetof(ApplicationEventHead, applicationText) == 104);
static_assert(offsetof(ApplicationEventHead, userName) == 136);
static_assert(offsetof(ApplicationEventHead, userOrigin) == 168);

// storageId lies in the head's tail padding, so this record is no larger than the head itself.
// Copying sizeof(ApplicationEventHead) raw bytes into it would therefore overwrite storageId too.
// A compiler that does not reuse the padding of a base fails this check.
static_assert(sizeof(ClearStorageEventDetails) == 176);
static_assert(offsetof(ClearStorageEventDetails, storageId) == 172);

// The two codes fill 172 to 180; the other 4 bytes are padding.
static_assert(sizeof(SecureDesktopEventDetails) == 184);
static_assert(offsetof(SecureDesktopEventDetails, requestReason) == 172);
static_assert(offsetof(SecureDesktopEventDetails, credentialResult) == 176);

// Both record types inherit the object field, so its offset is checked once, in their common base.
// The text ends at 204, before 4 bytes of padding.
static_assert(sizeof(ApplicationEventRecordA) == 208 && sizeof(ApplicationEventRecordB) == 208);
static_assert(offsetof(ApplicationEventDetails, object) == 172);

// The four-byte functionCode between the two texts brings the end to 208 + 32 = 240, with no
// padding left.
static_assert(sizeof(ApplicationFunctionEventDetails) == 240);
static_assert(offsetof(ApplicationFunctionEventDetails, module) == 172);
static_assert(offsetof(ApplicationFunctionEventDetails, functionCode) == 204);
static_assert(offsetof(ApplicationFunctionEventDetails, object) == 208);

// The same size as the application event records, but here sslError takes the 4 bytes that are
// padding there.
static_assert(sizeof(SslConnectionEventDetails) == 208);
static_assert(offsetof(SslConnectionEventDetails, object) == 172);
static_assert(offsetof(SslConnectionEventDetails, sslError) == 204);

namespace {

// The "EventType", application and "UserInfo" rows with which four of the builders start.
DescriptionLocalizer OpenApplicationEvent(ILocalizerCache& cache, const ApplicationEventHead& record) {
  // Any record derived from the head can be passed, as it is read through a reference and not
  // sliced. applicationText is not worded here; a builder that wants it has to add the row itself.
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  description.AddRow(u"EventType", ResolveEventId(cache, record.eventId));
  AddApplicationRows(description, record.application);
  AddUserInfoRow(description, record.userName, ResolveUserOrigin(cache, record.userOrigin));
  return description;
}

// Zero is a reason of its own and does not mean success, so a record with the default sslError
// gives the certificate reason. A value outside the two known ones, such as 2, becomes eNONE.
enDecisionReason SslErrorReason(std::uint32_t sslError) noexcept {
  switch (sslError) {
    case 0: return eSSL_INCORRECT_CERTIFICATE;
    case 1: return eSSL_DECODING_ERROR;
    default: return eNONE;
  }
}

}  // namespace

// The result code is passed on as a signed 32-bit number, so that a code with its top bit set,
// such as 0x80000001, arrives as -2147483647 and counts as negative, the mark of an error in this
// record.
void DescribeApplicationObjectEvent(text_t& out, ILocalizerCache& cache, const ApplicationObjectEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  description.AddRow(u"EventType", ResolveEventId(cache, record.eventId))
      .AddRow(u"Component", ResolveTaskId(cache, record.taskId))
      .AddRow(u"ApplicationName", record.applicationName)
      .AddRow(u"ApplicationPath", record.applicationPath)
      .AddRow(u"Object", record.object)
      .AddRow(u"ObjectType", ResolveObjectType(cache, record.objectType))
      .AddRow(u"ObjectPath", record.objectPath)
      .AddRow(u"ObjectName", record.objectName);
  AddUserInfoRow(description, record.userName, ResolveUserOrigin(cache, record.userOrigin));
  // A success code words no error, which leaves the row out.
  description.AddRow(
      u"Result", LocalizationParams{MakeParam(u"ResultDescription",
                                              FormatSystemError(cache, static_cast<std::int32_t>(record.resultCode)))});
  out = description.GetText();
}

// For events other than the report clean-up storageId is ignored, whatever it holds, and the
// description ends with the "Component" row.
void DescribeClearStorageEvent(text_t& out, ILocalizerCache& cache, const ClearStorageEventDetails& record) {
  DescriptionLocalizer description = OpenApplicationEvent(cache, record);
  description.AddRow(u"Component", ResolveTaskId(cache, record.taskId));
  // Only the clean-up of the reports names a storage; other events do not word it at all.
  if (record.eventId == eNotify_Product_ReportCleaned)
    description.AddRow(u"Object", ResolveClearStorageId(cache, record.storageId));
  out = description.GetText();
}

// The "Object" row holds the reason for the request, not an object's name. "ResultDescription" is
// a row key here, while the object event uses that name for a parameter inside its "Result" row.
void DescribeSecureDesktopEvent(text_t& out, ILocalizerCache& cache, const SecureDesktopEventDetails& record) {
  DescriptionLocalizer description = OpenApplicationEvent(cache, record);
  description.AddRow(u"Component", ResolveTaskId(cache, record.taskId))
      .AddRow(u"Object", ResolveSecureDesktopRequestReason(cache, record.requestReason))
      .AddRow(u"ResultDescription", ResolveInputCredentialResult(cache, record.credentialResult));
  out = description.GetText();
}

// Serves both record types through their common base, so the type id has no influence on the text;
// the event is worded from eventId.
void DescribeApplicationEvent(text_t& out, ILocalizerCache& cache, const ApplicationEventDetails& record) {
  DescriptionLocalizer description = OpenApplicationEvent(cache, record);
  description.AddRow(u"Component", ResolveTaskId(cache, record.taskId)).AddRow(u"Object", record.object);
  out = description.GetText();
}

void DescribeApplicationFunctionEvent(text_t& out, ILocalizerCache& cache,
                                      const ApplicationFunctionEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  description.AddRow(u"EventType", ResolveEventId(cache, record.eventId));
  AddApplicationRows(description, record.application);
  // These rows go between the application and the user, which the shared opening helper cannot do,
  // since it adds those two back to back.
  description.AddRow(u"ApplicationModule", record.module)
      .AddRow(u"ApplicationFunction", ResolveAppFunctionCode(cache, record.functionCode))
      .AddRow(u"Object", record.object);
  AddUserInfoRow(description, record.userName, ResolveUserOrigin(cache, record.userOrigin));
  description.AddRow(u"Component", ResolveTaskId(cache, record.taskId));
  out = description.GetText();
}

// The further application text gets its row ahead of the process details, so this builder cannot
// start from the shared helper either.
void DescribeSslConnectionEvent(text_t& out, ILocalizerCache& cache, const SslConnectionEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  description.AddRow(u"EventType", ResolveEventId(cache, record.eventId))
      .AddRow(u"Application", record.applicationText);
  AddApplicationRows(description, record.application);
  AddUserInfoRow(description, record.userName, ResolveUserOrigin(cache, record.userOrigin));
  // The raw SSL code is first mapped to a decision reason, so that it can be worded by the
  // resolver for decision reasons.
  description.AddRow(u"Component", ResolveTaskId(cache, record.taskId))
      .AddRow(u"Object", record.object)
      .AddRow(u"Reason", ResolveDecisionReason(cache, SslErrorReason(record.sslError)));
  out = description.GetText();
}

}  // namespace report_localization
