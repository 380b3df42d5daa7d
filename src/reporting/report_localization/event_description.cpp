/*
 * Picks the function that writes an event's description by the type id of its details. A row's
 * adapter turns the untyped holder into a typed record and passes it to the builder of that kind.
 * There are two tables: one for full descriptions and a smaller one for compact texts, which is
 * tried only for listed event ids and otherwise gives way to the full one. Both paths end in
 * Describe, which keeps the output text either complete or empty. The tables are constants checked
 * at compile time, so calls share no changing state here beyond the output and the cache that the
 * caller passes.
 */
#include "reporting/report_localization/event_description.h"

#include <algorithm>
#include <span>

#include "reporting/report_localization/application_control_description.h"
#include "reporting/report_localization/application_event_description.h"
#include "reporting/report_localization/detect_description.h"
#include "reporting/report_localization/device_control_description.h"
#include "reporting/report_localization/encryption_description.h"
#include "reporting/report_localization/firewall_description.h"
#include "reporting/report_localization/network_attack_description.h"
#include "reporting/report_localization/service_description.h"
#include "reporting/report_localization/task_description.h"
#include "reporting/report_localization/update_description.h"
#include "reporting/report_localization/web_control_description.h"

namespace report_localization {

namespace {

// The description builders by details type id; each kind adds its rows.
constexpr DescriptionBuilder kDescriptionBuilders[] = {
    {DetectEventDetails::kTypeId, DescribeCast<DetectEventDetails, DescribeDetectEvent>},
    {0xfbb4aff9, DescribeCast<ApplicationDetectEventRecord<0xfbb4aff9>, DescribeApplicationDetectEvent>},
    {0x2b799215, DescribeCast<ApplicationDetectEventRecord<0x2b799215>, DescribeApplicationDetectEvent>},
    {0x7a6f97ad, DescribeCast<ApplicationDetectEventRecord<0x7a6f97ad>, DescribeApplicationDetectEvent>},
    {0xac8507db, DescribeCast<ApplicationDetectEventRecord<0xac8507db>, DescribeApplicationDetectEvent>},
    {0xd23f19da, DescribeCast<ApplicationDetectEventRecord<0xd23f19da>, DescribeApplicationDetectEvent>},
    {0xf6074b6e, DescribeCast<ApplicationDetectEventRecord<0xf6074b6e>, DescribeApplicationDetectEvent>},
    {0x1adff5cb, DescribeCast<ApplicationDetectEventRecord<0x1adff5cb>, DescribeApplicationDetectEvent>},
    {0x980f9fcc, DescribeCast<ApplicationDetectEventRecord<0x980f9fcc>, DescribeApplicationDetectEvent>},
    {HipsResourceEventDetails::kTypeId, DescribeHeld<HipsResourceEventDetails, DescribeHipsResourceEvent>},
    {HipsScanResultEventDetails::kTypeId, DescribeHeld<HipsScanResultEventDetails, DescribeHipsScanResultEvent>},
    {NetworkAttackEventDetails::kTypeId, DescribeHeld<NetworkAttackEventDetails, DescribeNetworkAttackEvent>},
    {MacSpoofingEventDetails::kTypeId, DescribeHeld<MacSpoofingEventDetails, DescribeMacSpoofingEvent>},
    {AdaptiveAnomalyEventDetails::kTypeId, DescribeCast<AdaptiveAnomalyEventDetails, DescribeAdaptiveAnomalyEvent>},
    {0xf15fdff1, DescribeCast<AppControlEventRecord<0xf15fdff1>, DescribeAppControlEvent>},
    {0x0375e0ad, DescribeHeld<AppControlEventRecord<0x0375e0ad>, DescribeAppControlEvent>},
    {0x453f42a3, DescribeWithSettings<ScanTaskEventRecord<0x453f42a3>, FormatFileScanSettings, DescribeTaskEvent>},
    {0x16288bde, DescribeWithSettings<ScanTaskEventRecord<0x16288bde>, FormatWebScanSettings, DescribeTaskEvent>},
    {0x6c1e173a, DescribeWithSettings<ScanTaskEventRecord<0x6c1e173a>, FormatMailScanSettings, DescribeTaskEvent>},
    {0x8f66048c, DescribeWithSettings<ScanTaskEventRecord<0x8f66048c>, FormatBasicScanSettings, DescribeTaskEvent>},
    {0x3240ea9c, DescribeWithSettings<TaskEventRecord<0x3240ea9c>, EmptySettingsText, DescribeTaskEvent>},
    {0x7ce192c6, DescribeWithSettings<TaskEventRecord<0x7ce192c6>, EmptySettingsText, DescribeTaskEvent>},
    {0xcb26492d, DescribeWithSettings<TaskEventRecord<0xcb26492d>, EmptySettingsText, DescribeTaskEvent>},
    {0x1f66c928, DescribeWithSettings<TaskEventRecord<0x1f66c928>, EmptySettingsText, DescribeTaskEvent>},
    {0x312dda07, DescribeWithSettings<TaskEventRecord<0x312dda07>, EmptySettingsText, DescribeTaskEvent>},
    {0x575007d1, DescribeWithSettings<TaskEventRecord<0x575007d1>, EmptySettingsText, DescribeTaskEvent>},
    {0x88169d40, DescribeWithSettings<TaskEventRecord<0x88169d40>, EmptySettingsText, DescribeTaskEvent>},
    {0x8cd4b4cd, DescribeWithSettings<TaskEventRecord<0x8cd4b4cd>, EmptySettingsText, DescribeTaskEvent>},
    {0x9e48f23a, DescribeWithSettings<TaskEventRecord<0x9e48f23a>, EmptySettingsText, DescribeTaskEvent>},
    {0xa4d5cdb8, DescribeWithSettings<TaskEventRecord<0xa4d5cdb8>, EmptySettingsText, DescribeTaskEvent>},
    {0xb102a917, DescribeWithSettings<TaskEventRecord<0xb102a917>, EmptySettingsText, DescribeTaskEvent>},
    {0xc1946b9c, DescribeWithSettings<TaskEventRecord<0xc1946b9c>, EmptySettingsText, DescribeTaskEvent>},
    {0xc323d0a3, DescribeWithSettings<TaskEventRecord<0xc323d0a3>, EmptySettingsText, DescribeTaskEvent>},
    {0xcb5785af, DescribeWithSettings<TaskEventRecord<0xcb5785af>, EmptySettingsText, DescribeTaskEvent>},
    {0xce68ef6b, DescribeWithSettings<TaskEventRecord<0xce68ef6b>, EmptySettingsText, DescribeTaskEvent>},
    {0xd1eb2f48, DescribeWithSettings<TaskEventRecord<0xd1eb2f48>, EmptySettingsText, DescribeTaskEvent>},
    {0xe64f8eca, DescribeWithSettings<TaskEventRecord<0xe64f8eca>, EmptySettingsText, DescribeTaskEvent>},
    {0xeae962fd, DescribeWithSettings<TaskEventRecord<0xeae962fd>, EmptySettingsText, DescribeTaskEvent>},
    {KeyboardEventDetails::kTypeId, DescribeHeld<KeyboardEventDetails, DescribeKeyboardEvent>},
    {FirewallEventDetails::kTypeId, DescribeHeld<FirewallEventDetails, DescribeFirewallEvent>},
    {ApplicationObjectEventDetails::kTypeId,
     DescribeHeld<ApplicationObjectEventDetails, DescribeApplicationObjectEvent>},
    {ClearStorageEventDetails::kTypeId, DescribeHeld<ClearStorageEventDetails, DescribeClearStorageEvent>},
    {SecureDesktopEventDetails::kTypeId, DescribeHeld<SecureDesktopEventDetails, DescribeSecureDesktopEvent>},
    {ApplicationEventRecordA::kTypeId, DescribeHeld<ApplicationEventRecordA, DescribeApplicationEvent>},
    {ApplicationEventRecordB::kTypeId, DescribeHeld<ApplicationEventRecordB, DescribeApplicationEvent>},
    {ApplicationFunctionEventDetails::kTypeId,
     DescribeHeld<ApplicationFunctionEventDetails, DescribeApplicationFunctionEvent>},
    {SslConnectionEventDetails::kTypeId, DescribeHeld<SslConnectionEventDetails, DescribeSslConnectionEvent>},
    {WipeObjectEventDetails::kTypeId, DescribeHeld<WipeObjectEventDetails, DescribeWipeObjectEvent>},
    {WipeSummaryEventDetails::kTypeId, DescribeHeld<WipeSummaryEventDetails, DescribeWipeSummaryEvent>},
    {DiskEncryptionEventDetails::kTypeId, DescribeHeld<DiskEncryptionEventDetails, DescribeDiskEncryptionEvent>},
    {FileEncryptionEventDetails::kTypeId, DescribeHeld<FileEncryptionEventDetails, DescribeFileEncryptionEvent>},
    {UpdateEventDetails::kTypeId, DescribeHeld<UpdateEventDetails, DescribeUpdateEvent>},
    {UpdateTaskEventDetails::kTypeId, DescribeHeld<UpdateTaskEventDetails, DescribeUpdateTaskEvent>},
    {WebControlEventDetails::kTypeId, DescribeCast<WebControlEventDetails, DescribeWebControlEvent>},
    {DeviceControlEventDetails::kTypeId, DescribeCast<DeviceControlEventDetails, DescribeDeviceControlEvent>},
    {DeviceControlFileEventDetails::kTypeId,
     DescribeCast<DeviceControlFileEventDetails, DescribeDeviceControlFileEvent>},
    {DeviceTemporaryAccessEventDetails::kTypeId,
     DescribeCast<DeviceTemporaryAccessEventDetails, DescribeDeviceTemporaryAccessEvent>},
    {DeviceBlockedConnectionEventDetails::kTypeId,
     DescribeCast<DeviceBlockedConnectionEventDetails, DescribeDeviceBlockedConnectionEvent>},
    {WirelessNetworkEventDetails::kTypeId, DescribeCast<WirelessNetworkEventDetails, DescribeWirelessNetworkEvent>},
    {ServiceApplicationEventDetails::kTypeId,
     DescribeHeld<ServiceApplicationEventDetails, DescribeServiceApplicationEvent>},
    {ServiceUrlEventDetails::kTypeId, DescribeHeld<ServiceUrlEventDetails, DescribeServiceUrlEvent>},
    {DescriptionEventDetails::kTypeId, DescribeHeld<DescriptionEventDetails, DescribeDescriptionEvent>},
};

// The compact builders of the detection records; every other record gets its full description.
constexpr DescriptionBuilder kCompactDescriptionBuilders[] = {
    {DetectEventDetails::kTypeId, DescribeCast<DetectEventDetails, DescribeShortDetectEvent>},
    {0xfbb4aff9, DescribeCast<ApplicationDetectEventRecord<0xfbb4aff9>, DescribeShortDetectEvent>},
    {0x2b799215, DescribeCast<ApplicationDetectEventRecord<0x2b799215>, DescribeShortDetectEvent>},
    {0x7a6f97ad, DescribeCast<ApplicationDetectEventRecord<0x7a6f97ad>, DescribeShortDetectEvent>},
    {0xac8507db, DescribeCast<ApplicationDetectEventRecord<0xac8507db>, DescribeShortDetectEvent>},
    {0xd23f19da, DescribeCast<ApplicationDetectEventRecord<0xd23f19da>, DescribeShortDetectEvent>},
    {0xf6074b6e, DescribeCast<ApplicationDetectEventRecord<0xf6074b6e>, DescribeShortDetectEvent>},
    {0x1adff5cb, DescribeCast<ApplicationDetectEventRecord<0x1adff5cb>, DescribeShortDetectEvent>},
    {0x980f9fcc, DescribeCast<ApplicationDetectEventRecord<0x980f9fcc>, DescribeShortDetectEvent>},
    {AdaptiveAnomalyEventDetails::kTypeId, DescribeCast<AdaptiveAnomalyEventDetails, DescribeShortDetectEvent>},
};

// The detection events that the administration server gets in compact form.
constexpr enNotifyIds kCompactEventIds[] = {
    eNotify_AV_MalwareDetected,
    eNotify_AV_RiskwareDetected,
    eNotify_AV_ObjectCured,
    eNotify_AV_ObjectDeleted,
    eNotify_AV_NotDisinfected,
    eNotify_AV_ArchiveWithPasswordDetected,
    eNotify_AV_ObjectWillBeDeletedOnReboot,
    eNotify_AV_ObjectWillBeCuredOnReboot,
    eNotify_AV_Denied,
    eNotify_AV_ObjectLoadDenied,
    eNotify_AV_ObjectDeletedAccordingToSettings,
};

// Compares each pair of rows once, so a table of 10 rows with distinct ids takes 45 comparisons,
// made during compilation when used in a static_assert. Taking the array by reference keeps its
// length N, so a row added to a table is checked with no other change.
template <std::size_t N>
constexpr bool TypeIdsAreDistinct(const DescriptionBuilder (&rows)[N]) {
  // The inner loop starts at i + 1 because a row compared with itself is equal and would reject
  // every table.
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = i + 1; j < N; ++j)
      if (rows[i].typeId == rows[j].typeId) return false;
  return true;
}
// FindBuilder stops at the first row with a matching id, so a second row for the same id would
// never run. The check also covers a literal id, such as 0xfbb4aff9, that happens to equal the
// kTypeId of another record, which is hard to spot by reading the table.
static_assert(TypeIdsAreDistinct(kDescriptionBuilders), "a type id has two builders");
// Checked apart from the full table because the ids here occur there as well: such a record has
// one row in each.
static_assert(TypeIdsAreDistinct(kCompactDescriptionBuilders), "a type id has two compact builders");

// Linear search that works for rows in any order; the span lets both tables, which differ in
// length, use it. Null means that the id has no row, and the callers treat that differently: the
// full path ends with an empty text, while the compact path goes on to the full description.
DescribeDetails FindBuilder(std::span<const DescriptionBuilder> rows, std::uint32_t typeId) noexcept {
  const auto found =
      std::find_if(rows.begin(), rows.end(), [typeId](const DescriptionBuilder& row) { return row.typeId == typeId; });
  return found == rows.end() ? nullptr : found->describe;
}

// Runs one builder so that out ends up with the whole description or with nothing. The holder is
// passed on untouched, since only the row's adapter knows the record type. The caller's out must
// not be a text inside the record itself, because it is emptied before the builder reads any
// field.
void Describe(DescribeDetails describe, text_t& out, ILocalizerCache& cache, const yzo::anyptr& details) {
  // Comes before the null test so that a text left from an earlier call does not pass for the
  // description of an event without a builder.
  out.clear();
  if (!describe) return;
  try {
    describe(out, cache, details);
  } catch (...) {
    // A builder may have written part of its text before it threw, and a caller that catches the
    // exception must not find half a description.
    out.clear();
    // Passes on the same exception with its original type, so callers can still tell one failure
    // from another.
    throw;
  }
}

}  // namespace

// Looks only in the full table, so a detection record gets its long text here whatever its event
// id is.
void GetEventDescription(text_t& out, ILocalizerCache& cache, const yzo::anyptr& details) {
  // A holder laid out by the host may carry a descriptor without a record: the builders read the record.
  const bool described = details.descriptor() && !details.empty();
  // The id is asked for only when the holder has both a descriptor and a record. In the other case
  // the null builder still goes through Describe, which empties out and returns without using
  // details.
  Describe(described ? FindBuilder(kDescriptionBuilders, details.type_id()) : nullptr, out, cache, details);
}

// Two conditions select the compact text: the event id is in kCompactEventIds and the record type
// has a compact row. For a DetectEventDetails record, eNotify_AV_ObjectCured gives the compact
// text and eNotify_AV_ObjectSkipped the full one; a FirewallEventDetails record gets the full one
// with either id.
void GetShortEventDescription(text_t& out, ILocalizerCache& cache, const yzo::anyptr& details) {
  // The event id is read only from a holder that holds a record.
  if (details.empty()) {
    out.clear();
    return;
  }
  // Reads the common part before the record's real type is known. This relies on every record that
  // reaches this function beginning with its ReportEventDetails part, so a new record type must
  // keep that as its first base.
  const enNotifyIds eventId = HeldRecord<ReportEventDetails>(details).eventId;
  if (std::find(std::begin(kCompactEventIds), std::end(kCompactEventIds), eventId) != std::end(kCompactEventIds)) {
    // A listed event id alone is not enough: a record type without a compact row gives null here
    // and falls through to the full description.
    if (const DescribeDetails compact = FindBuilder(kCompactDescriptionBuilders, details.type_id())) {
      // An exception from the compact builder goes to the caller; the full description is not
      // tried in its place.
      Describe(compact, out, cache, details);
      return;
    }
  }
  // Also handles type ids that neither table knows, for which out becomes empty.
  GetEventDescription(out, cache, details);
}

}  // namespace report_localization
