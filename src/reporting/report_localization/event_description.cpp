#include "reporting/report_localization/event_description.h"

#include <algorithm>
#include <array>
#include <span>

#include "reporting/report_localization/application_event_description.h"
#include "reporting/report_localization/detect_description.h"
#include "reporting/report_localization/encryption_description.h"
#include "reporting/report_localization/firewall_description.h"
#include "reporting/report_localization/service_description.h"
#include "reporting/report_localization/web_control_description.h"

namespace report_localization {

namespace {

// The description builders by details type id; each kind adds its rows.
constexpr DescriptionBuilder kDescriptionBuilders[] = {
    {DetectEventDetails::kTypeId, DescribeCast<DetectEventDetails, DescribeDetectEvent>},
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
    {WebControlEventDetails::kTypeId, DescribeCast<WebControlEventDetails, DescribeWebControlEvent>},
    {ServiceApplicationEventDetails::kTypeId,
     DescribeHeld<ServiceApplicationEventDetails, DescribeServiceApplicationEvent>},
    {ServiceUrlEventDetails::kTypeId, DescribeHeld<ServiceUrlEventDetails, DescribeServiceUrlEvent>},
    {DescriptionEventDetails::kTypeId, DescribeHeld<DescriptionEventDetails, DescribeDescriptionEvent>},
};

// The compact builders of the detection records; every other record gets its full description.
constexpr std::array<DescriptionBuilder, 0> kCompactDescriptionBuilders{};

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

template <std::size_t N>
constexpr bool TypeIdsAreDistinct(const DescriptionBuilder (&rows)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = i + 1; j < N; ++j)
      if (rows[i].typeId == rows[j].typeId) return false;
  return true;
}
static_assert(TypeIdsAreDistinct(kDescriptionBuilders), "a type id has two builders");

DescribeDetails FindBuilder(std::span<const DescriptionBuilder> rows, std::uint32_t typeId) noexcept {
  const auto found =
      std::find_if(rows.begin(), rows.end(), [typeId](const DescriptionBuilder& row) { return row.typeId == typeId; });
  return found == rows.end() ? nullptr : found->describe;
}

void Describe(DescribeDetails describe, text_t& out, ILocalizerCache& cache, const yzo::anyptr& details) {
  out.clear();
  if (!describe) return;
  try {
    describe(out, cache, details);
  } catch (...) {
    out.clear();
    throw;
  }
}

}  // namespace

void GetEventDescription(text_t& out, ILocalizerCache& cache, const yzo::anyptr& details) {
  Describe(details.descriptor() ? FindBuilder(kDescriptionBuilders, details.type_id()) : nullptr, out, cache, details);
}

void GetShortEventDescription(text_t& out, ILocalizerCache& cache, const yzo::anyptr& details) {
  // The event id is read only from a holder that holds a record.
  if (details.empty()) {
    out.clear();
    return;
  }
  const enNotifyIds eventId = HeldRecord<ReportEventDetails>(details).eventId;
  if (std::find(std::begin(kCompactEventIds), std::end(kCompactEventIds), eventId) != std::end(kCompactEventIds)) {
    if (const DescribeDetails compact = FindBuilder(kCompactDescriptionBuilders, details.type_id())) {
      Describe(compact, out, cache, details);
      return;
    }
  }
  GetEventDescription(out, cache, details);
}

}  // namespace report_localization
