/*
 * Counts how many protection components exist, are enabled, run or are paused, and tells
 * subscribers when the totals change. Task manager messages reach ProfileMsgReceive, which decides
 * whether they matter and calls UpdateStatistic. That method gathers a fresh set from three
 * sources and passes it to SetStatistic, which compares it with the stored set under m_dataLock
 * and raises OnChanged on a difference. GetStatistic and RefreshStatistics work from the stored
 * set without counting again. The constructor subscribes first and then makes the first count.
 */
#include "product_tray_facade_lib/components_statistics_impl.h"

#include <iterator>
#include <vector>

#include "common/task_profile_records.h"
#include "common/zun_settings_records.h"
#include "platform/vn_yzo.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/exception.h"

namespace product::facade::tray {
namespace {

using varnel_helpers::varnel_msg_subscriber::MsgData;
using varnel_helpers::varnel_msg_subscriber::MsgHandlerRecord;
using varnel_helpers::varnel_msg_subscriber::VarnelMsgSubscriber;

constexpr char kSource[] = "components_statistics_impl";
// The kLine values are reported as source lines by failed checks; they are constants and do not
// move with the code.
constexpr std::uint32_t kLineTaskManager = 52;
constexpr std::uint32_t kLineNoTaskManager = 53;
constexpr std::uint32_t kLineFirstCount = 61;
constexpr std::uint32_t kLineProfile = 140;
constexpr std::uint32_t kLineRefreshRaise = 206;
constexpr std::uint32_t kLinePayload = 240;
constexpr std::uint32_t kLineCount = 246;

constexpr char kConstructor[] =
    "product::facade::tray::ComponentsStatisticsController::ComponentsStatisticsController: ";
constexpr char kRefreshStatistics[] = "product::facade::tray::ComponentsStatisticsController::RefreshStatistics: ";
constexpr char kOnChanged[] = "product::facade::tray::ComponentsStatisticsController::OnChanged: ";
constexpr char kUpdateStatistic[] = "product::facade::tray::ComponentsStatisticsController::UpdateStatistic: ";
constexpr char kSetStatistic[] = "product::facade::tray::ComponentsStatisticsController::SetStatistic: ";
constexpr char kGetStatistic[] = "product::facade::tray::ComponentsStatisticsController::GetStatistic: ";
constexpr char kGetZunStatistics[] = "product::facade::tray::ComponentsStatisticsController::GetZunStatistics: ";
constexpr char kGetEncryptionStatistics[] =
    "product::facade::tray::ComponentsStatisticsController::GetEncryptionStatistics: ";
constexpr char kGetComponentStatistics[] =
    "product::facade::tray::ComponentsStatisticsController::GetComponentStatistics: ";
constexpr char kProfileMsgReceive[] = "product::facade::tray::ComponentsStatisticsController::ProfileMsgReceive: ";

// Both encryption classes lead to a recount whatever the message id is.
constexpr std::uint32_t kEncryptionStateMessages = 0x17e5e950;
constexpr std::uint32_t kEncryptionStateMessages2 = 0x1281f94d;
constexpr std::uint32_t kProfileReadFlags = 0x397;
constexpr char kZunProfile[] = "ZunInfoProvider";
constexpr yzo::result_t kInvalidType = 0x8000005d;

// The protection and control group, in counting order.
constexpr const char* kComponentProfiles[] = {
    "HipsTask",
    "BehaviorDetection",
    "ExploitPrevention",
    "RemediationEngine",
    "File_Monitoring",
    "Web_Monitoring",
    "Mail_Monitoring",
    "ids",
    "Firewall",
    "KeyboardAuthorization",
    "AMSI",
    "EntAppControl",
    "DeviceControl",
    "WebControl",
    "AdaptiveAnomaliesControl",
};

// The order in which composed state texts name their flags.
constexpr enProfileState kComposedStates[] = {
    PROFILE_STATE_RUNNING,   PROFILE_STATE_RUNNING_MALFUNCTION,
    PROFILE_STATE_PAUSED,    PROFILE_STATE_STOPPED,
    PROFILE_STATE_COMPLETED, PROFILE_STATE_FAILED,
    PROFILE_STATE_ENABLED,   PROFILE_STATE_DISABLED,
    PROFILE_STATE_STARTING,  PROFILE_STATE_PAUSING,
    PROFILE_STATE_RESUMING,  PROFILE_STATE_STOPPING,
};

}  // namespace

// A value with a text of its own returns just that. Otherwise the unknown state's text comes
// first, followed by "|" and the text of each listed flag the value contains, so a value with no
// listed flag yields the unknown text alone.
std::string ToString(std::uint32_t profileState) {
  if (const char* text = ProfileStateText(profileState)) return text;
  std::string out = ProfileStateText(PROFILE_STATE_UNK);
  // Compared with the whole state and not with zero, so a state made of several bits is named only
  // when all of them are set.
  for (const enProfileState state : kComposedStates)
    if ((profileState & state) == state) out.append("|").append(ProfileStateText(state));
  return out;
}

yzo::TraceStream& operator<<(yzo::TraceStream& stream, const ComponentsStatistics& statistics) {
  stream << "{ "
         << "enabled: " << statistics.enabled << ", "
         << "running: "
         << "{ "
         << "zun: " << statistics.running.zun << ", "
         << "protectionAndControl: " << statistics.running.protectionAndControl << ", "
         << "encryption: " << statistics.running.encryption << " }"
         << ", "
         << "paused: " << statistics.paused << ", "
         << "all: " << statistics.all << " }";
  return stream;
}

// The order matters: the message records need the task manager, and subscribing before the first
// count means that a change arriving during the count leads to a recount instead of being missed.
ComponentsStatisticsController::ComponentsStatisticsController(yzo::IServiceLocator* locator) : m_services(locator) {
  const yzo::TraceScope<yzo::eTraceInfo> scope(m_services.GetTracer(), kConstructor);
  {
    const auto provider = yzo::GetInterface<IVarnelTaskManagerProvider>(locator);
    YZO_CHECK_RESULT_AT(kSource, kLineTaskManager, provider->GetTaskManager(&m_taskManager));
  }
  // A provider that answers success without a task manager gives no receive point.
  YZO_CHECK_AT(kSource, kLineNoTaskManager, m_taskManager != nullptr);
  // The callback holds a bare this, so the subscriber must not deliver messages after the
  // controller is gone.
  const auto receive = [this](const MsgData& message) { return ProfileMsgReceive(message); };
  // Registers whole message classes; the ids are told apart in ProfileMsgReceive.
  const std::vector<MsgHandlerRecord> records = {
      {receive, kProfileMessagesClass, 0, m_taskManager},
      {receive, kEncryptionStateMessages, 0, m_taskManager},
      {receive, kEncryptionStateMessages2, 0, m_taskManager},
  };
  m_subscriber = yzo::MakeSimpleObject<VarnelMsgSubscriber>(locator, records, nullptr);
  // A failed first count throws, so no controller comes into being.
  YZO_CHECK_RESULT_AT(kSource, kLineFirstCount, UpdateStatistic());
}

// Has its own boundary whose result is dropped, so a failure here does not stop the remaining
// counts.
void ComponentsStatisticsController::GetZunStatistics(ComponentsStatistics& statistics) {
  yzo::CallWithBoundary<yzo::eTraceDebug>(m_services.GetTracer(), kGetZunStatistics, [&] {
    // Added before the settings are read: if reading fails, the service still counts in all, but
    // not as enabled or running.
    statistics.all += 1;
    const auto source = yzo::GetInterface<IZunSettingsSource>(m_services.GetLocator());
    cVnZunInfoProviderSettings settings;
    YZO_CHECK_RESULT(source->GetSettings(&settings));
    // Only the first agreement tells whether the service runs.
    if (settings.firstAgreement.accepted == 0) return;
    YZO_TRACE(m_services.GetTracer(), yzo::eTraceDebug) << kGetZunStatistics << "zun enabled";
    statistics.enabled += 1;
    YZO_TRACE(m_services.GetTracer(), yzo::eTraceDebug) << kGetZunStatistics << "zun running";
    statistics.running.zun = 1;
  });
}

// Adds nothing when the status cannot be read. Statuses 1, 2, 3 and 5 together add 3 to all, 3 to
// enabled, 1 to paused and 1 to running.encryption.
void ComponentsStatisticsController::GetEncryptionStatistics(ComponentsStatistics& statistics) {
  yzo::CallWithBoundary<yzo::eTraceDebug>(m_services.GetTracer(), kGetEncryptionStatistics, [&] {
    const auto provider = yzo::GetInterface<encryption_common::IEncryptionStatusProvider>(m_services.GetLocator());
    encryption_common::EncryptionStatusRecord record{};
    YZO_CHECK_RESULT(provider->GetStatus(&record));
    for (const auto& entry : record.entries) {
      // Entries with status 0 or 5 are left out of the totals altogether.
      if (entry.status == 0 || entry.status == 5) continue;
      statistics.all += 1;
      switch (entry.status) {
        case 1:
          statistics.enabled += 1;
          statistics.running.encryption += 1;
          break;
        case 2:
          statistics.enabled += 1;
          statistics.paused += 1;
          break;
        // Enabled, but neither running nor paused, so enabled can exceed the sum of those two.
        case 3: statistics.enabled += 1; break;
        // Any other status, such as 4, counts in all alone.
        default: break;
      }
    }
  });
}

// The boundary confines a failure to one profile, so the loop in UpdateStatistic goes on with the
// next.
void ComponentsStatisticsController::GetComponentStatistics(const char* profileName, ComponentsStatistics& statistics) {
  yzo::CallWithBoundary(m_services.GetTracer(), kGetComponentStatistics, [&] {
    const yzo::TraceScope<yzo::eTraceDebug> scope(m_services.GetTracer(),
                                                  (std::string(kGetComponentStatistics) + profileName).c_str());
    cProfile profile(kProfileReadFlags);
    // Goes into the failure's text, so the trace tells which of the profiles could not be read.
    const std::string message = std::string(" profile = ") + profileName;
    YZO_CHECK_LEGACY_MSG_AT(kSource, kLineProfile,
                            varnel::TaskManagerOps(m_taskManager).GetProfileInfo(m_taskManager, profileName, &profile),
                            message.c_str());
    // Reached only after a successful read; unlike the zun service, a profile that cannot be read
    // is missing from all.
    statistics.all += 1;
    // A profile switched off in its configuration counts in all and nowhere else, whatever its
    // state is.
    if (profile.m_cfg.m_bEnabled == 0) return;
    statistics.enabled += 1;
    YZO_TRACE(m_services.GetTracer(), yzo::eTraceDebug)
        << kGetComponentStatistics << "profile = " << profile.m_sName.view()
        << ", state = " << ToString(profile.m_nState);
    // Compares the whole value, so a combination of state flags matches no case and counts as
    // enabled only. Stopped and disabled states are reported as paused here because the
    // configuration still has the profile enabled.
    switch (profile.m_nState) {
      case PROFILE_STATE_PAUSED:
      case PROFILE_STATE_ENABLED:
      case PROFILE_STATE_STOPPED:
      case PROFILE_STATE_DISABLED: statistics.paused += 1; break;
      case PROFILE_STATE_STARTING:
      case PROFILE_STATE_RUNNING:
      case PROFILE_STATE_RESUMING: statistics.running.protectionAndControl += 1; break;
      default: break;
    }
  });
}

// Counts from zero each time, so missed or repeated messages cannot make the totals drift. With
// two counted encryption entries and all 15 profiles readable, all is 1 + 2 + 15 = 18.
yzo::result_t ComponentsStatisticsController::UpdateStatistic() {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_services.GetTracer(), kUpdateStatistic, [&] {
    ComponentsStatistics statistics{};
    GetZunStatistics(statistics);
    GetEncryptionStatistics(statistics);
    for (const char* profile : kComponentProfiles) GetComponentStatistics(profile, statistics);
    return SetStatistic(statistics);
  });
}

yzo::result_t ComponentsStatisticsController::SetStatistic(const ComponentsStatistics& statistics) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_services.GetTracer(), kSetStatistic, [&] {
    bool changed = false;
    {
      // Comparing and storing share one lock hold; otherwise two concurrent counts could both
      // compare with the same old set.
      const yzo::CriticalSectionGuard guard(m_dataLock);
      changed = m_statistics != statistics;
      // Stored before subscribers are told, so one that calls GetStatistic in reply does not get
      // the older set.
      m_statistics = statistics;
    }
    // Raised outside the data lock; what the subscribers answer does not matter here.
    if (changed) static_cast<IComponentsStatisticsEvents*>(this)->OnChanged(&statistics);
  });
}

// Returns a copy made under the lock, so the caller never sees a mixture of two counts.
ComponentsStatistics ComponentsStatisticsController::GetStatistic() {
  const yzo::TraceScope<yzo::eTraceDebug> scope(m_services.GetTracer(), kGetStatistic);
  const yzo::CriticalSectionGuard guard(m_dataLock);
  return m_statistics;
}

// Sends the stored set again even if nothing changed. A failure of OnChanged reaches the caller,
// whereas SetStatistic ignores it.
yzo::result_t ComponentsStatisticsController::RefreshStatistics() {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_services.GetTracer(), kRefreshStatistics, [&] {
    // Works on a copy, so the data lock is free while subscribers run.
    const ComponentsStatistics statistics = GetStatistic();
    YZO_CHECK_RESULT_AT(kSource, kLineRefreshRaise,
                        static_cast<IComponentsStatisticsEvents*>(this)->OnChanged(&statistics));
  });
}

// A null set skips the trace but is still passed on, so subscribers have to expect null. The
// pointer is lent: SetStatistic and RefreshStatistics pass the address of data that lives for the
// call.
yzo::result_t ComponentsStatisticsController::OnChanged(const ComponentsStatistics* statistics) {
  return yzo::CallWithBoundary(m_services.GetTracer(), kOnChanged, [&] {
    if (statistics)
      YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo) << kOnChanged << ", statistics = " << *statistics;
    ForEachSubscriber([&](IComponentsStatisticsEvents* subscriber) { subscriber->OnChanged(statistics); });
  });
}

// A message that needs no recount is answered as success.
int ComponentsStatisticsController::ProfileMsgReceive(const MsgData& message) {
  const yzo::result_t r = yzo::CallWithBoundary(m_services.GetTracer(), kProfileMsgReceive, [&] {
    YZO_TRACE(m_services.GetTracer(), yzo::eTraceDebug)
        << kProfileMsgReceive << "msgCls=0x" << yzo::trace::hex(message.msgClass) << " msgId=0x"
        << yzo::trace::hex(message.msgId);
    bool count = false;
    if (message.msgClass == kEncryptionStateMessages || message.msgClass == kEncryptionStateMessages2) {
      count = true;
    } else if (message.msgClass == kProfileMessagesClass) {
      // For these two ids the payload is not examined; a change of any profile leads to a recount.
      if (message.msgId == kMsgProfileStateChanged || message.msgId == kMsgProfileEnabledChanged) {
        count = true;
      } else if (message.msgId == kMsgProfileSettingsChanged) {
        // Size and null are checked before the payload is used as an object, and its type before
        // the cast to cProfileBase below.
        const auto* payload = static_cast<const cSerializable*>(message.buffer);
        // Only a profile record carries the name asked for.
        if (message.size != varnel::kSerializableSize || !payload || !payload->IsBasedOn(cProfileBase::kSerId))
          throw yzo::ResultCodeException(kSource, kLinePayload, kInvalidType);
        // Of the settings changes just this profile's matter, as GetZunStatistics reads the
        // agreement from settings. The other profiles are counted by their state and enabled flag,
        // which have message ids of their own.
        count = static_cast<const cProfileBase*>(payload)->m_sName.Equals(kZunProfile);
      }
    }
    if (count) YZO_CHECK_RESULT_AT(kSource, kLineCount, UpdateStatistic());
  });
  // The message source expects a legacy error code, so the boundary's result is translated.
  return static_cast<int>(vn_yzo::YzoResultToVarnelError(r));
}

}  // namespace product::facade::tray
