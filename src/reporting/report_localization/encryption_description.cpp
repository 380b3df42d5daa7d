/*
 * Turns the records of data wiping and of encryption into rows of text. Words are resolved while
 * the rows are being added, and out is assigned only at the end. The two wipe descriptions stand
 * alone, while disk and file encryption share helpers that add the operation, device and user rows
 * from their common EncryptionEventHead. Empty texts lose their row in AddRow; codes and times
 * that have a value for "nothing" are tested before they are worded.
 */
#include "reporting/report_localization/encryption_description.h"

#include <cstddef>

#include "reporting/report_localization/report_value_resolvers.h"

// Wire formats: every size and field offset is checked.

namespace report_localization {

// wipeObjectPath starts at 68 and takes 32 bytes, so it ends at 100; the remaining 4 bytes are
// padding.
static_assert(sizeof(WipeObjectEventDetails) == 104);
static_assert(offsetof(WipeObjectEventDetails, userName) == 24);
static_assert(offsetof(WipeObjectEventDetails, userOrigin) == 56);
static_assert(offsetof(WipeObjectEventDetails, resultCode) == 60);
static_assert(offsetof(WipeObjectEventDetails, wipeObjectType) == 64);
static_assert(offsetof(WipeObjectEventDetails, wipeObjectPath) == 68);

static_assert(sizeof(WipeSummaryEventDetails) == 88);
static_assert(offsetof(WipeSummaryEventDetails, userName) == 24);
static_assert(offsetof(WipeSummaryEventDetails, userOrigin) == 56);
// The counts are 8 bytes apart and start at a multiple of 8, which leaves a gap after userOrigin
// at 56.
static_assert(offsetof(WipeSummaryEventDetails, processedCount) == 64);
static_assert(offsetof(WipeSummaryEventDetails, deletedCount) == 72);
static_assert(offsetof(WipeSummaryEventDetails, failedCount) == 80);

// diskType at 132 fills the head to its end. The first field of both derived records is therefore
// at 136, and growing the head would shift each of their offsets.
static_assert(sizeof(EncryptionEventHead) == 136);
static_assert(offsetof(EncryptionEventHead, userName) == 24);
static_assert(offsetof(EncryptionEventHead, userOrigin) == 56);
static_assert(offsetof(EncryptionEventHead, operation) == 60);
static_assert(offsetof(EncryptionEventHead, reason) == 64);
static_assert(offsetof(EncryptionEventHead, deviceId) == 68);
static_assert(offsetof(EncryptionEventHead, deviceName) == 100);
static_assert(offsetof(EncryptionEventHead, diskType) == 132);

static_assert(sizeof(DiskEncryptionEventDetails) == 240);
static_assert(offsetof(DiskEncryptionEventDetails, pbaEventTime) == 136);
static_assert(offsetof(DiskEncryptionEventDetails, pbaLogin) == 144);
static_assert(offsetof(DiskEncryptionEventDetails, failArea) == 176);
static_assert(offsetof(DiskEncryptionEventDetails, incompatiblePatchId) == 208);

static_assert(sizeof(FileEncryptionEventDetails) == 208);
static_assert(offsetof(FileEncryptionEventDetails, filePath) == 136);
static_assert(offsetof(FileEncryptionEventDetails, applicationPath) == 168);
static_assert(offsetof(FileEncryptionEventDetails, encryptionTypeFlag) == 200);

namespace {

void AddEncryptionOperationRows(DescriptionLocalizer& description, ILocalizerCache& cache,
                                const EncryptionEventHead& record) {
  // The code itself decides whether there is a row, so the resolvers are not asked to word None or
  // Unknown. The two tests are independent: a record may show an operation without a reason, or
  // the reverse.
  if (record.operation != EncryptionEvents::OperationType::None)
    description.AddRow(u"EncryptionOperation", ResolveEncryptionOperationType(cache, record.operation));
  if (record.reason != EncryptionEvents::ReasonType::Unknown)
    description.AddRow(u"EncryptionReason", ResolveEncryptionReason(cache, record.reason));
}

void AddEncryptionDeviceRows(DescriptionLocalizer& description, ILocalizerCache& cache,
                             const EncryptionEventHead& record) {
  // Name and identifier need no test, as AddRow skips empty texts. The disk type is a code, so its
  // None has to be excluded by hand.
  description.AddRow(u"EncryptionDeviceName", record.deviceName).AddRow(u"EncryptionDeviceId", record.deviceId);
  if (record.diskType != EncryptionEvents::DiskType::None)
    description.AddRow(u"EncryptionDeviceType", ResolveEncryptionDiskType(cache, record.diskType));
}

// Unlike the other descriptions, the user's origin is worded only when there is a user.
void AddEncryptionUserRow(DescriptionLocalizer& description, ILocalizerCache& cache,
                          const EncryptionEventHead& record) {
  // Without a name neither the lookup of the origin nor the row takes place.
  if (!record.userName.empty())
    AddUserInfoRow(description, record.userName, ResolveUserOrigin(cache, record.userOrigin));
}

}  // namespace

void DescribeWipeObjectEvent(text_t& out, ILocalizerCache& cache, const WipeObjectEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  // The result code has no test for zero, so a result of 0 is also put through FormatSystemError.
  // The cast keeps the 32 bits: 0x80070005 is passed as -2147024891.
  description.AddRow(u"EventType", ResolveEventId(cache, record.eventId))
      .AddRow(u"Component", ResolveTaskId(cache, record.taskId))
      .AddRow(u"WipeObjectType", ResolveWipeObjectType(cache, record.wipeObjectType))
      .AddRow(u"WipeObjectPath", record.wipeObjectPath)
      .AddRow(u"WipeOperationResult", FormatSystemError(cache, static_cast<std::int32_t>(record.resultCode)));
  AddUserInfoRow(description, record.userName, ResolveUserOrigin(cache, record.userOrigin));
  out = description.GetText();
}

void DescribeWipeSummaryEvent(text_t& out, ILocalizerCache& cache, const WipeSummaryEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  // The three counts are worded independently and not checked against each other. A count of 0 is
  // formatted like any other instead of being treated as not set.
  description.AddRow(u"EventType", ResolveEventId(cache, record.eventId))
      .AddRow(u"Component", ResolveTaskId(cache, record.taskId))
      .AddRow(u"WipeObjectsProcessed", FormatUInt64(record.processedCount))
      .AddRow(u"WipeObjectsDeleted", FormatUInt64(record.deletedCount))
      .AddRow(u"WipeObjectsFailedDeleted", FormatUInt64(record.failedCount));
  AddUserInfoRow(description, record.userName, ResolveUserOrigin(cache, record.userOrigin));
  out = description.GetText();
}

void DescribeDiskEncryptionEvent(text_t& out, ILocalizerCache& cache, const DiskEncryptionEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  description.AddRow(u"EventType", ResolveEventId(cache, record.eventId));
  // Has to precede the patch's reason below to keep the two in order. With the reason Unknown and
  // a patch identifier present, the patch's row is the only "EncryptionReason".
  AddEncryptionOperationRows(description, cache, record);
  // A second reason row: the reason's own comes first.
  if (!record.incompatiblePatchId.empty())
    description.AddRow(u"EncryptionReason", FormatIncompatiblePatchReason(cache, record.incompatiblePatchId));
  AddEncryptionDeviceRows(description, cache, record);
  // Always FDE: the record of a disk has no field that could say otherwise.
  description.AddRow(u"EncryptionType", ResolveEncryptionType(cache, EncryptionEvents::EncryptionType::FDE));
  AddEncryptionUserRow(description, cache, record);
  description.AddRow(u"EncryptionPBALogin", record.pbaLogin);
  // The time is tested as a number, so that 0, which stands for no time, is not formatted as a
  // date.
  if (record.pbaEventTime != 0) description.AddRow(u"EncryptionPBAEventTime", FormatFileTime(record.pbaEventTime));
  description.AddRow(u"EncryptionFailArea", record.failArea);
  out = description.GetText();
}

void DescribeFileEncryptionEvent(text_t& out, ILocalizerCache& cache, const FileEncryptionEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  description.AddRow(u"EventType", ResolveEventId(cache, record.eventId))
      .AddRow(u"EncryptionFilePath", record.filePath);
  // The file's path is already in the text, so these rows follow it; the device rows come next, as
  // in the description of a disk.
  AddEncryptionOperationRows(description, cache, record);
  AddEncryptionDeviceRows(description, cache, record);
  // Any nonzero flag gives the same FLE row, and 0 gives none; the flag's value is not worded.
  if (record.encryptionTypeFlag != 0)
    description.AddRow(u"EncryptionType", ResolveEncryptionType(cache, EncryptionEvents::EncryptionType::FLE));
  // Added before the user, so that the user row closes the description when there is a user.
  description.AddRow(u"EncryptionApplicationPath", record.applicationPath);
  AddEncryptionUserRow(description, cache, record);
  out = description.GetText();
}

}  // namespace report_localization
