/*
 * Mirrors two flags of the legacy Product settings in memory and turns their changes into events.
 * The constructor subscribes to profile messages and loads both flags silently; later
 * ProfileMsgReceive filters the messages and has UpdateState read the settings again. SetEnabled
 * and SetDisplay swap the stored flag under its own lock and act on a real change after the lock
 * is released. GetCurrentState and Refresh answer from the stored flag without reading the
 * settings.
 */
#include "ovalune_lib/interface_display_mode_provider.h"

#include <vector>

#include "common/product_settings_records.h"
#include "platform/varnel_root.h"
#include "platform/vn_yzo.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product::facade {
namespace {

using varnel_helpers::varnel_msg_subscriber::MsgData;
using varnel_helpers::varnel_msg_subscriber::MsgHandlerRecord;
using varnel_helpers::varnel_msg_subscriber::VarnelMsgSubscriber;
using Scope = yzo::TraceScope<yzo::eTraceInfo>;

constexpr char kSource[] = "interface_display_mode_events_provider";
// These numbers are reported with kSource as the site of a failed check. They are constants, so
// moving a check within the file does not change what is reported for it.
constexpr std::uint32_t kLineTaskManager = 32;
constexpr std::uint32_t kLineFirstUpdate = 38;
constexpr std::uint32_t kLineRefreshActivated = 50;
constexpr std::uint32_t kLineRefreshInactivated = 52;
constexpr std::uint32_t kLineActivated = 154;
constexpr std::uint32_t kLineInactivated = 156;
constexpr std::uint32_t kLineShowInterface = 182;
constexpr std::uint32_t kLineSettingsRead = 204;
constexpr std::uint32_t kLineSetEnabled = 205;
constexpr std::uint32_t kLineSetDisplay = 206;
constexpr std::uint32_t kLineNoPayload = 226;
constexpr std::uint32_t kLineUpdateState = 228;

// Adjacent string literals are joined at compile time, so each trace prefix below is a single
// constant.
#define OVALUNE_PROVIDER_NAME "product::facade::InterfaceDisplayModeProvider::"
constexpr char kConstructor[] = OVALUNE_PROVIDER_NAME "InterfaceDisplayModeProvider: ";
constexpr char kUpdateState[] = OVALUNE_PROVIDER_NAME "UpdateState: ";
constexpr char kSetEnabled[] = OVALUNE_PROVIDER_NAME "SetEnabled: ";
constexpr char kSetDisplay[] = OVALUNE_PROVIDER_NAME "SetDisplay: ";
constexpr char kOnActivated[] = OVALUNE_PROVIDER_NAME "OnActivated: ";
constexpr char kOnInactivated[] = OVALUNE_PROVIDER_NAME "OnInactivated: ";
constexpr char kOnShowInterface[] = OVALUNE_PROVIDER_NAME "OnShowInterface: ";
constexpr char kGetEnabled[] = OVALUNE_PROVIDER_NAME "GetEnabled: ";
constexpr char kGetCurrentState[] = OVALUNE_PROVIDER_NAME "GetCurrentState: ";
constexpr char kRefresh[] = OVALUNE_PROVIDER_NAME "Refresh: ";
constexpr char kProfileMsgReceive[] = OVALUNE_PROVIDER_NAME "ProfileMsgReceive: ";
#undef OVALUNE_PROVIDER_NAME

constexpr char kProductProfile[] = "Product";
constexpr std::uint32_t kProfileMessages = 0xc5f5a72e;
// The one message id of the subscribed class that leads to a new read of the settings;
// ProfileMsgReceive ignores the others.
constexpr std::uint32_t kMsgSettingsChanged = 0x1005;
constexpr std::uint32_t kProductMessages = 0x2937151d;
constexpr std::uint32_t kMsgRestartGui = 0xF2FEF246;

// The service locator the legacy root holds, in place of the component's own.
yzo::IServiceLocator* RootLocator() {
  // The root has to exist before its operations are looked up through it.
  YZO_CHECK(g_root != nullptr);
  return static_cast<yzo::IServiceLocator*>(
      varnel::CommonOps(g_root).PropGetPtr(varnel::Common(g_root), varnel::kPropRootLocator));
}

}  // namespace

// The order matters. The message record copies m_taskManager, so the task manager must be fetched
// before the record is built. Subscribing comes before the first read, so a settings change made
// between the two still arrives as a message.
InterfaceDisplayModeProvider::InterfaceDisplayModeProvider(yzo::IServiceLocator* locator)
    : yzo::ComponentServices(locator) {
  const Scope scope(GetTracer(), kConstructor);
  {
    const auto provider = yzo::GetInterface<IVarnelTaskManagerProvider>(locator);
    YZO_CHECK_RESULT_AT(kSource, kLineTaskManager, provider->GetTaskManager(&m_taskManager));
    YZO_CHECK_AT(kSource, kLineTaskManager, m_taskManager != nullptr);
  }
  const std::vector<MsgHandlerRecord> records = {
      {[this](const MsgData& message) { return ProfileMsgReceive(message); }, kProfileMessages, 0, m_taskManager},
  };
  m_subscriber = yzo::MakeSimpleObject<VarnelMsgSubscriber>(RootLocator(), records, nullptr);
  try {
    UpdateState(false);
  } catch (const yzo::Exception&) {
    // Rethrown with the constructor's site; the exception's own result is kept.
    yzo::ThrowCheckResultFailed(kSource, kLineFirstUpdate, yzo::CurrentExceptionToResult());
  }
}

InterfaceDisplayModeProvider::~InterfaceDisplayModeProvider() { m_subscriber.reset(); }

// A failed read throws before either flag is touched. Both settings are compared with exactly 1,
// so 0 and 2 alike count as off. The enabled flag is handled first, and a failure while announcing
// it leaves the display flag as it was.
void InterfaceDisplayModeProvider::UpdateState(bool announce) {
  const Scope scope(GetTracer(), kUpdateState);
  cBLSettings settings;
  YZO_CHECK_LEGACY_MSG_AT(
      kSource, kLineSettingsRead,
      varnel::TaskManagerOps(m_taskManager).GetProfileInfo(m_taskManager, kProductProfile, &settings),
      " profile = Product");
  YZO_CHECK_RESULT_AT(kSource, kLineSetEnabled, SetEnabled(settings.m_n1144 == 1, announce));
  YZO_CHECK_RESULT_AT(kSource, kLineSetDisplay, SetDisplay(settings.InterfaceDisplayed() == 1, announce));
}

// The exchange yields the old value in the same locked step that stores the new one, so of two
// calls with the same value only one sees a change. With false stored, SetEnabled(true, true)
// calls OnActivated; a repeat finds true and returns. The lock is released before any subscriber
// is called.
yzo::result_t InterfaceDisplayModeProvider::SetEnabled(bool value, bool announce) {
  const Scope scope(GetTracer(), kSetEnabled);
  YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kSetEnabled << "enabled = " << value;
  bool old;
  {
    yzo::CriticalSectionGuard guard(m_enabledLock);
    old = std::exchange(m_enabled, value);
  }
  if (!announce || old == value) return yzo::eOk;
  if (value)
    YZO_CHECK_RESULT_AT(kSource, kLineActivated, OnActivated());
  else
    YZO_CHECK_RESULT_AT(kSource, kLineInactivated, OnInactivated());
  return yzo::eOk;
}

// Works like SetEnabled, but the two directions differ: turning the display on raises an event for
// the display subscribers, while turning it off sends them nothing and asks the product to restart
// the interface. The flag starts as true, so a first read of "off" is a change that passes
// silently because announce is false.
yzo::result_t InterfaceDisplayModeProvider::SetDisplay(bool value, bool announce) {
  const Scope scope(GetTracer(), kSetDisplay);
  YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kSetDisplay << "enabled = " << value;
  bool old;
  {
    yzo::CriticalSectionGuard guard(m_displayLock);
    old = std::exchange(m_display, value);
  }
  if (!announce || old == value) return yzo::eOk;
  if (value) {
    YZO_CHECK_RESULT_AT(kSource, kLineShowInterface, OnShowInterface());
  } else {
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kSetDisplay << "Gui will be restarted";
    // Whoever restarts the interface answers for it; the send's result is not ours to act on.
    varnel::msg_size_t size = 0;
    static_cast<void>(
        varnel::CommonOps(m_taskManager)
            .sysSendMsg(varnel::Common(m_taskManager), kProductMessages, kMsgRestartGui, nullptr, nullptr, size));
  }
  return yzo::eOk;
}

// Raises the event without touching m_enabled, so a call from outside does not alter what
// GetCurrentState reports. What the subscribers return is dropped.
yzo::result_t InterfaceDisplayModeProvider::OnActivated() {
  YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kOnActivated << "call";
  SimplifiedModeDispatcher::ForEachSubscriber([](tray::ISimplifiedModeEvents* s) { s->OnActivated(); });
  return yzo::eOk;
}

yzo::result_t InterfaceDisplayModeProvider::OnInactivated() {
  YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kOnInactivated << "call";
  SimplifiedModeDispatcher::ForEachSubscriber([](tray::ISimplifiedModeEvents* s) { s->OnInactivated(); });
  return yzo::eOk;
}

yzo::result_t InterfaceDisplayModeProvider::OnShowInterface() {
  YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kOnShowInterface << "call";
  DisplayDispatcher::ForEachSubscriber([](IInterfaceDisplayEvents* s) { s->OnShowInterface(); });
  return yzo::eOk;
}

// The trace and the return value are read under one lock, so the logged value is the one the
// caller gets.
bool InterfaceDisplayModeProvider::GetEnabled() {
  const yzo::TraceScope<yzo::eTraceDebug> scope(GetTracer(), kGetEnabled);
  yzo::CriticalSectionGuard guard(m_enabledLock);
  YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kGetEnabled << "enabled = " << m_enabled;
  return m_enabled;
}

// A null pointer is thrown as an exception inside the boundary and comes back to the caller as a
// failed result.
yzo::result_t InterfaceDisplayModeProvider::GetCurrentState(bool* enabled) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(GetTracer(), kGetCurrentState, [&] {
    if (!enabled) throw yzo::InvalidArgumentException(kSource, 67, "enabled is nullptr");
    *enabled = GetEnabled();
  });
}

// Announces the stored mode even when nothing has changed, which lets a subscriber that came late
// learn it. The display flag is not repeated.
yzo::result_t InterfaceDisplayModeProvider::Refresh() {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(GetTracer(), kRefresh, [&] {
    if (GetEnabled())
      YZO_CHECK_RESULT_AT(kSource, kLineRefreshActivated, OnActivated());
    else
      YZO_CHECK_RESULT_AT(kSource, kLineRefreshInactivated, OnInactivated());
  });
}

// The checks go from cheap to specific: message id, payload size, record type, profile name. A
// message with another id, or for another profile, ends in success without a read; a settings
// message whose payload is no profile record is an error.
int InterfaceDisplayModeProvider::ProfileMsgReceive(const MsgData& message) {
  const yzo::result_t r = yzo::CallWithBoundary(GetTracer(), kProfileMsgReceive, [&] {
    YZO_TRACE(GetTracer(), yzo::eTraceDebug) << kProfileMsgReceive << "msgCls=0x" << yzo::trace::hex(message.msgClass)
                                             << " msgId=0x" << yzo::trace::hex(message.msgId);
    if (message.msgId != kMsgSettingsChanged) return;
    // The size is tested before the buffer is cast, so a buffer of another size is treated as no
    // payload.
    const auto* payload =
        message.size == varnel::kSerializableSize ? static_cast<const cSerializable*>(message.buffer) : nullptr;
    // Only a profile record carries the name compared below.
    if (!payload || !payload->IsBasedOn(cProfileBase::kSerId))
      throw yzo::ResultCodeException(kSource, kLineNoPayload, yzo::eTypeMismatch);
    // The cast relies on the IsBasedOn test just above.
    if (!static_cast<const cProfileBase*>(payload)->m_sName.Equals(kProductProfile)) return;
    try {
      // The payload only tells which profile changed; the values themselves are read again from
      // the task manager.
      UpdateState(true);
    } catch (const yzo::Exception&) {
      yzo::ThrowCheckResultFailed(kSource, kLineUpdateState, yzo::CurrentExceptionToResult());
    }
  });
  // The legacy sender expects its own error codes, so the result is translated on the way out.
  return static_cast<int>(vn_yzo::YzoResultToVarnelError(r));
}

}  // namespace product::facade
