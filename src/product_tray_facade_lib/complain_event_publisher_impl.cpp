/*
 * Converts a typed event record into a legacy report structure and sends it together with the
 * user's text as one legacy message. SendToQz first passes two gates, the policy word in the
 * product profile and the roaming state, and ends with eFalse if either is closed. After that
 * MakeLegacyReportEvent picks a builder by the record's type id, and the result is lent to the
 * send call while this code keeps ownership. Failed checks throw, and the boundary around SendToQz
 * turns them into its result.
 */
#include "product_tray_facade_lib/complain_event_publisher_impl.h"

#include <cstring>
#include <string>

#include "common/report_event_records.h"
#include "common/task_profile_records.h"
#include "platform/varnel_root.h"
#include "platform/varnel_string.h"
#include "platform/varnel_task_manager.h"
#include "platform/vn_yzo.h"
#include "reporting/report_localization/application_control_description.h"
#include "reporting/report_localization/device_control_description.h"
#include "reporting/report_localization/web_control_description.h"
#include "yzo/anyptr_helpers.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {

namespace rl = report_localization;
using text_t = yzo::types::basic_string_t<char16_t>;

constexpr char kSource[] = "complain_event_publisher_impl";
// The kLine values are handed to the checks as the reported source line. They are fixed numbers
// and do not follow the code when it moves.
constexpr std::uint32_t kLineNoProvider = 84;
constexpr std::uint32_t kLineTaskManager = 85;
constexpr std::uint32_t kLineProfile = 96;
constexpr std::uint32_t kLineNoSettings = 99;
constexpr std::uint32_t kLineRoaming = 110;
constexpr std::uint32_t kLineText = 120;
constexpr std::uint32_t kLineStringObject = 122;
constexpr std::uint32_t kLineSend = 127;
constexpr std::uint32_t kLineUnknownType = 190;

constexpr char kConstructor[] = "product::facade::tray::ComplainEventPublisher::ComplainEventPublisher: ";
constexpr char kSendToQz[] = "product::facade::tray::ComplainEventPublisher::SendToQz: ";

constexpr char kProductProfile[] = "Product";
constexpr std::uint32_t kProfileReadFlags = 0x397;
// The product settings' word that is non-zero while no administration policy is active.
constexpr std::uint32_t kNoPolicyOffset = 144;

// Deletes through the concrete type, so the right destructor runs although the owner holds a
// pointer to the base.
template <class T>
void DestroyRecord(cSerializable* record) {
  delete static_cast<T*>(record);
}

// The deleter is a plain function pointer chosen here, so the owner can later become a
// LegacyReportEvent without losing the concrete type.
template <class T>
std::unique_ptr<T, void (*)(cSerializable*)> NewRecord() {
  return {new T(), &DestroyRecord<T>};
}

// The text up to its first NUL, in code page 1200.
void AssignText(cWideStr& target, const text_t& text) {
  // A failed assignment throws; a half-filled record is then freed by the owner that NewRecord
  // returned.
  YZO_CHECK_LEGACY_AT(kSource, kLineText, target.AssignText(text.c_str(), varnel::kCodePageUtf16, 0));
}

LegacyReportEvent MakeAppControlEvent(const yzo::anyptr& details) {
  // The number in the template argument has to match the case label in MakeLegacyReportEvent,
  // which selects this builder.
  const auto& record = yzo::anyptr_cast<rl::AppControlEventRecord<0xf15fdff1>>(details);
  auto event = NewRecord<cEntAppControlEvent>();
  // The length comes from the target field, so applicationValue must be at least that large.
  std::memcpy(event->m_a104, &record.applicationValue, sizeof(event->m_a104));
  AssignText(event->m_s220, record.userName);
  AssignText(event->m_s76, record.objectName);
  AssignText(event->m_aTexts112[2], record.objectPath);
  AssignText(event->m_aTexts236[0], record.sha256Text);
  AssignText(event->m_s88, record.objectVersion);
  // The order in which the two arguments are evaluated does not matter, as release gives up the
  // pointer but leaves the deleter in place.
  return LegacyReportEvent(event.release(), event.get_deleter());
}

LegacyReportEvent MakeWebControlEvent(const yzo::anyptr& details) {
  const auto& record = yzo::anyptr_cast<rl::WebControlEventDetails>(details);
  auto event = NewRecord<cWebControlReportEvent>();
  // The rule's name has no field of its own in the structure and stays unsent.
  AssignText(event->m_s168, record.requestedWebPage);
  return LegacyReportEvent(event.release(), event.get_deleter());
}

// Shared by the device record types, which differ in the fields they have. The requires tests are
// settled at compile time: a type without deviceId or userName compiles without that assignment,
// and the structure's text stays as constructed.
template <class R>
LegacyReportEvent MakeDeviceControlEvent(const yzo::anyptr& details) {
  const R& record = yzo::anyptr_cast<R>(details);
  auto event = NewRecord<cDeviceControlEvent>();
  // The structure's own defaults for the words at 72 and 188.
  event->m_a64[2] = 0xFFFFFFFF;
  // The offsets follow from the member names: m_a64[2] is the word at 64 + 2 * 4 = 72, and
  // m_a188[0] the one at 188.
  event->m_a188[0] = 0xFFFFFFFF;
  if constexpr (requires { record.deviceId; }) AssignText(event->m_aTexts100[0], record.deviceId);
  if constexpr (requires { record.userName; }) AssignText(event->m_s76, record.userName);
  return LegacyReportEvent(event.release(), event.get_deleter());
}

LegacyReportEvent MakeAdaptiveAnomalyEvent(const yzo::anyptr& details) {
  const auto& record = yzo::anyptr_cast<rl::AdaptiveAnomalyEventDetails>(details);
  auto event = NewRecord<cReportAACDetectObjectInfo>();
  event->m_n448 = record.ruleValue;
  AssignText(event->m_s436, record.ruleName);
  AssignText(event->m_s120, record.userName);
  // From 452 on: source process, its hash, source object, its hash, then the same of the target.
  const text_t* const texts[] = {&record.sourceProcess,    &record.sourceProcessHash, &record.sourceObject,
                                 &record.sourceObjectHash, &record.targetProcess,     &record.targetProcessHash,
                                 &record.targetObject,     &record.targetObjectHash};
  // The position in texts is the position in the structure: index 0 takes the source process and
  // index 7 the target object's hash. Reordering the list would send values in the wrong fields.
  for (std::size_t i = 0; i < std::size(texts); ++i) AssignText(event->m_aTexts452[i], *texts[i]);
  // The rule value is sent twice, as a number above and as text here.
  AssignText(event->m_s424, record.ruleValueText);
  return LegacyReportEvent(event.release(), event.get_deleter());
}

}  // namespace

// Does not return null: a builder either yields a filled structure or throws, so the caller can
// use the result unchecked.
LegacyReportEvent MakeLegacyReportEvent(const yzo::anyptr& details) {
  // Empty details have no descriptor to ask, so they are given type id 0 instead.
  const std::uint32_t typeId = details.descriptor() ? details.type_id() : 0;
  switch (typeId) {
    case 0xf15fdff1: return MakeAppControlEvent(details);
    case rl::WebControlEventDetails::kTypeId: return MakeWebControlEvent(details);
    case rl::AdaptiveAnomalyEventDetails::kTypeId: return MakeAdaptiveAnomalyEvent(details);
    case rl::DeviceControlEventDetails::kTypeId: return MakeDeviceControlEvent<rl::DeviceControlEventDetails>(details);
    case rl::DeviceControlFileEventDetails::kTypeId:
      return MakeDeviceControlEvent<rl::DeviceControlFileEventDetails>(details);
    case rl::DeviceTemporaryAccessEventDetails::kTypeId:
      return MakeDeviceControlEvent<rl::DeviceTemporaryAccessEventDetails>(details);
    case rl::DeviceBlockedConnectionEventDetails::kTypeId:
      return MakeDeviceControlEvent<rl::DeviceBlockedConnectionEventDetails>(details);
    case rl::WirelessNetworkEventDetails::kTypeId:
      return MakeDeviceControlEvent<rl::WirelessNetworkEventDetails>(details);
    default:
      throw yzo::CheckFailedException(kSource, kLineUnknownType) << ("Unknown event type= " + std::to_string(typeId));
  }
}

ComplainEventPublisher::ComplainEventPublisher(yzo::IServiceLocator* locator)
    : m_tracer(yzo::GetInterface<yzo::ITracer>(locator)) {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kConstructor << "call";
  // The variant that may return null is used so that a missing provider fails in the check below,
  // with its own line number.
  const auto provider = yzo::GetInterfaceOrNull<IVarnelTaskManagerProvider>(locator);
  YZO_CHECK_AT(kSource, kLineNoProvider, provider);
  YZO_CHECK_RESULT_AT(kSource, kLineTaskManager, provider->GetTaskManager(&m_taskManager));
  // Reports the same line as the failed call above, so a null task manager and an error code look
  // alike in the failure's location.
  YZO_CHECK_AT(kSource, kLineTaskManager, m_taskManager != nullptr);
}

// Returns eOk when the complaint was sent and eFalse when a gate stopped it. The gates come before
// the event is built, so details of an unknown type give eFalse without a policy and an error only
// once both gates are open.
yzo::result_t ComplainEventPublisher::SendToQz(const yzo::anyptr& details, const text_t& complainText) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kSendToQz, [&]() -> yzo::result_t {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSendToQz << "complainText = " << complainText;
    cProfile profile(kProfileReadFlags);
    YZO_CHECK_LEGACY_AT(kSource, kLineProfile,
                        varnel::TaskManagerOps(m_taskManager).GetProfileInfo(m_taskManager, kProductProfile, &profile));
    // A profile without its settings record cannot tell whether a policy is active.
    const cSerializable* settings = profile.m_cfg.m_pCfgData.get();
    // The word at 144 is four bytes long, so the record must have at least 148 bytes before it may
    // be read.
    YZO_CHECK_AT(kSource, kLineNoSettings, settings && settings->GetSize() >= kNoPolicyOffset + 4);
    std::uint32_t noPolicy = 0;
    // Copied bytewise because the settings are known here by their base type and an offset alone.
    std::memcpy(&noPolicy, reinterpret_cast<const char*>(settings) + kNoPolicyOffset, sizeof(noPolicy));
    // The word's sense is inverted: zero means that a policy is active and the complaint may go
    // on.
    if (noPolicy != 0) {
      YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSendToQz << "No active policy";
      return yzo::eFalse;
    }

    // The runtime writes the state over the 1; an answer that leaves it counts as roaming.
    std::uint32_t roaming = 1;
    // The call below receives this variable's address in its size argument, not the number 4, so
    // it has to live until the call returns.
    std::uint32_t roamingSize = sizeof(roaming);
    YZO_CHECK_LEGACY_AT(kSource, kLineRoaming,
                        varnel::CommonOps(m_taskManager)
                            .sysSendMsg(varnel::Common(m_taskManager), kComplaintMessages, kMsgRoamingState, nullptr,
                                        &roaming, reinterpret_cast<varnel::msg_size_t>(&roamingSize)));
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSendToQz << "Roaming state = " << roaming;
    if (roaming != 0) return yzo::eFalse;

    // Stays the owner during the send, which gets a bare pointer, and frees the structure when the
    // callback ends.
    const LegacyReportEvent event = MakeLegacyReportEvent(details);
    cWideStr text;
    AssignText(text, complainText);
    // Declared after text, so it is destroyed first and does not outlive the string it was made
    // from.
    ScopedStringObject textObject(&text);
    // The object is made with the text; without it there is nothing to send the text in.
    YZO_CHECK_AT(kSource, kLineStringObject, textObject.Get() != nullptr);
    // The size argument is the constant used for serializable structures, not the byte size of the
    // concrete event.
    YZO_CHECK_LEGACY_AT(kSource, kLineSend,
                        varnel::CommonOps(m_taskManager)
                            .sysSendMsg(varnel::Common(m_taskManager), kComplaintMessages, kMsgComplaint,
                                        textObject.Get(), event.get(), varnel::kSerializableSize));
    return yzo::eOk;
  });
}

}  // namespace product::facade::tray
