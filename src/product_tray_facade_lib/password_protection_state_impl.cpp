/*
 * Keeps a copy of two values from the "Product" profile, whether password protection is on and a
 * state number, and tells subscribers when either changes. The constructor sets up a message
 * handler and loads the first values. Later a settings message runs ProfileMsgReceive, then
 * UpdateState, then SetEnabled and SetState, which raise an event through Events() only for a real
 * change. OnActivated, OnInactivated and OnStateChanged pass an event on to each subscriber. Each
 * value has its own lock, and events are raised with neither held.
 */
#include "product_tray_facade_lib/password_protection_state_impl.h"

#include <vector>

#include "common/product_settings_records.h"
#include "platform/varnel_root.h"
#include "platform/varnel_task_manager.h"
#include "platform/vn_yzo.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {

using varnel_helpers::varnel_msg_subscriber::MsgHandlerRecord;
using varnel_helpers::varnel_msg_subscriber::VarnelMsgSubscriber;

constexpr char kSource[] = "password_protection_state_impl";
constexpr char kProductProfile[] = "Product";
constexpr yzo::result_t kInvalidType = 0x8000005d;

constexpr char kConstructor[] = "product::facade::tray::PasswordProtectionStateImpl::PasswordProtectionStateImpl: ";
constexpr char kUpdateState[] = "product::facade::tray::PasswordProtectionStateImpl::UpdateState: ";
constexpr char kSetEnabled[] = "product::facade::tray::PasswordProtectionStateImpl::SetEnabled: ";
constexpr char kSetState[] = "product::facade::tray::PasswordProtectionStateImpl::SetState: ";
constexpr char kGetEnabled[] = "product::facade::tray::PasswordProtectionStateImpl::GetEnabled: ";
constexpr char kGetState[] = "product::facade::tray::PasswordProtectionStateImpl::GetState: ";
constexpr char kRefresh[] = "product::facade::tray::PasswordProtectionStateImpl::Refresh: ";
constexpr char kOnActivated[] = "product::facade::tray::PasswordProtectionStateImpl::OnActivated: ";
constexpr char kOnInactivated[] = "product::facade::tray::PasswordProtectionStateImpl::OnInactivated: ";
constexpr char kOnStateChanged[] = "product::facade::tray::PasswordProtectionStateImpl::OnStateChanged: ";
constexpr char kProfileMsgReceive[] = "product::facade::tray::PasswordProtectionStateImpl::ProfileMsgReceive: ";

// On only with the switch set and all three texts given.
bool IsEnabled(const cPasswordProtectionSettings& settings) noexcept {
  return settings.m_nSwitch != 0 && !settings.m_s16.empty() && !settings.m_s28.empty() && !settings.m_s40.empty();
}

}  // namespace

PasswordProtectionStateImpl::PasswordProtectionStateImpl(yzo::IServiceLocator* locator)
    : yzo::ComponentServices(locator) {
  const yzo::TraceScope<yzo::eTraceInfo> scope(m_tracer, kConstructor);
  m_taskManager = shared_utils::ScopedTmProvider(locator, kSource, 32).GetTaskManager();
  // The handler captures this, so the object has to outlive the calls made through the subscriber.
  const std::vector<MsgHandlerRecord> handlers{
      {[this](const MsgData& message) { return ProfileMsgReceive(message); }, kProfileMessagesClass, 0, m_taskManager}};
  // Set up before the first read, so that a change made while the profile is being read still
  // brings a message.
  m_subscriber = yzo::MakeSimpleObject<VarnelMsgSubscriber>(locator, handlers, nullptr);
  // UpdateState returns a code instead of throwing; the check turns a failure into an exception,
  // so no object comes to exist without its first values.
  YZO_CHECK_RESULT_AT(kSource, 38, UpdateState());
}

// Reads the whole settings record anew each time and takes just the password part. The enabled
// flag goes first; if setting it fails, the check throws and the state keeps its old value until
// the next update.
yzo::result_t PasswordProtectionStateImpl::UpdateState() {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kUpdateState, [&] {
    cBLSettings settings;
    const yzo::result_t r = vn_yzo::VarnelErrorToYzoResult(
        varnel::TaskManagerOps(m_taskManager).GetProfileInfo(m_taskManager, kProductProfile, &settings));
    // Thrown by hand and not through the check macro, so that the profile name can be added to the
    // error.
    if (yzo::Failed(r)) throw yzo::CheckResultFailedException(kSource, 197, r) << " profile = " << kProductProfile;
    const cPasswordProtectionSettings& protection = settings.m_passwordProtection;
    YZO_CHECK_RESULT_AT(kSource, 198, SetEnabled(IsEnabled(protection)));
    YZO_CHECK_RESULT_AT(kSource, 199, SetState(protection.m_nState));
  });
}

yzo::result_t PasswordProtectionStateImpl::SetEnabled(bool enabled) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kSetEnabled, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSetEnabled << "enabled = " << enabled;
    bool changed = false;
    {
      // Comparing and storing under one lock means that of two threads setting the same new value
      // only one sees a change, so the event is raised once.
      const yzo::CriticalSectionGuard guard(m_enabledLock);
      changed = m_enabled != enabled;
      m_enabled = enabled;
    }
    // Setting true over false raises OnActivated; setting true again raises nothing. The value is
    // stored before the event, so it stays even if the event fails, and only Refresh() would then
    // send it again.
    if (!changed) return;
    if (enabled)
      YZO_CHECK_RESULT_AT(kSource, 139, Events()->OnActivated());
    else
      YZO_CHECK_RESULT_AT(kSource, 141, Events()->OnInactivated());
  });
}

yzo::result_t PasswordProtectionStateImpl::SetState(const std::uint32_t& state) {
  return yzo::CallWithBoundary<yzo::eTraceDebug>(m_tracer.get(), kSetState, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSetState << "state = 0x" << yzo::trace::hex(state);
    bool changed = false;
    {
      // A different lock from the one for the enabled flag: the two values are not changed as a
      // pair, and a reader between SetEnabled and SetState can see the new flag with the old
      // state.
      const yzo::CriticalSectionGuard guard(m_stateLock);
      changed = m_state != state;
      m_state = state;
    }
    if (changed) YZO_CHECK_RESULT_AT(kSource, 182, Events()->OnStateChanged(state));
  });
}

yzo::result_t PasswordProtectionStateImpl::GetEnabled(bool* enabled) {
  return yzo::CallWithBoundary<yzo::eTraceDebug>(m_tracer.get(), kGetEnabled, [&] {
    if (!enabled) return yzo::eInvalidArgument;
    bool value = false;
    {
      // The value is copied under the lock, and tracing and writing to the caller's pointer happen
      // after it is released.
      const yzo::CriticalSectionGuard guard(m_enabledLock);
      value = m_enabled;
    }
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kGetEnabled << "enabled = " << value;
    *enabled = value;
    return yzo::eOk;
  });
}

yzo::result_t PasswordProtectionStateImpl::GetState(std::uint32_t* state) {
  return yzo::CallWithBoundary<yzo::eTraceDebug>(m_tracer.get(), kGetState, [&] {
    std::uint32_t value = 0;
    {
      const yzo::CriticalSectionGuard guard(m_stateLock);
      value = m_state;
    }
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kGetState << "state = 0x" << yzo::trace::hex(value);
    *state = value;
  });
}

// Sends the current values again whether or not they changed, for subscribers that need a starting
// point. It does not read the profile, so it repeats what the last update stored.
yzo::result_t PasswordProtectionStateImpl::Refresh() {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kRefresh, [&] {
    bool enabled = false;
    // Going through the getters means each lock is already free when the matching event is raised.
    YZO_CHECK_RESULT_AT(kSource, 48, static_cast<IPasswordProtectionStateProvider*>(this)->GetEnabled(&enabled));
    if (enabled)
      YZO_CHECK_RESULT_AT(kSource, 50, Events()->OnActivated());
    else
      YZO_CHECK_RESULT_AT(kSource, 52, Events()->OnInactivated());
    std::uint32_t state = 0;
    YZO_CHECK_RESULT_AT(kSource, 55, GetState(&state));
    YZO_CHECK_RESULT_AT(kSource, 56, Events()->OnStateChanged(state));
  });
}

yzo::result_t PasswordProtectionStateImpl::OnActivated() {
  return yzo::CallWithBoundary(m_tracer.get(), kOnActivated, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kOnActivated << "call";
    // The subscriber's own result is dropped, so a failure code from one of them does not reach
    // the caller.
    ForEachSubscriber([](IPasswordProtectionStateEvents* subscriber) { subscriber->OnActivated(); });
  });
}

yzo::result_t PasswordProtectionStateImpl::OnInactivated() {
  return yzo::CallWithBoundary(m_tracer.get(), kOnInactivated, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kOnInactivated << "call";
    ForEachSubscriber([](IPasswordProtectionStateEvents* subscriber) { subscriber->OnInactivated(); });
  });
}

yzo::result_t PasswordProtectionStateImpl::OnStateChanged(const std::uint32_t& state) {
  return yzo::CallWithBoundary(m_tracer.get(), kOnStateChanged, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kOnStateChanged << "state = 0x" << yzo::trace::hex(state);
    ForEachSubscriber([&state](IPasswordProtectionStateEvents* subscriber) { subscriber->OnStateChanged(state); });
  });
}

// Called by the message subscriber, which expects an error number: the boundary stops exceptions
// here, and the result is converted on return.
int PasswordProtectionStateImpl::ProfileMsgReceive(const MsgData& message) {
  const yzo::result_t r = yzo::CallWithBoundary(m_tracer.get(), kProfileMsgReceive, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceDebug) << kProfileMsgReceive << "msgCls=0x" << yzo::trace::hex(message.msgClass)
                                          << " msgId=0x" << yzo::trace::hex(message.msgId);
    // Other messages of this class are not errors; they end here without touching the stored
    // values.
    if (message.msgId != kMsgProfileSettingsChanged) return;
    // Has to come before the cast below: only a message with this size value and a buffer may be
    // read as a cSerializable.
    if (message.size != varnel::kSerializableSize || !message.buffer)
      throw yzo::ResultCodeException(kSource, 219, kInvalidType);
    if (!IsProfileRecordNamed(static_cast<const cSerializable*>(message.buffer), kProductProfile)) return;
    // The message serves only as a signal. The values are read again from the task manager, and a
    // failure of that goes back as the handler's result.
    YZO_CHECK_RESULT_AT(kSource, 221, UpdateState());
  });
  return static_cast<int>(vn_yzo::YzoResultToVarnelError(r));
}

}  // namespace product::facade::tray
