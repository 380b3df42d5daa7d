/*
 * Merges two signal sources into one idle flag. Session changes and screen-saver signals arrive at
 * the inner object, which asks the session service afresh, combines the answer with the last
 * screen-saver flag and calls its subscribers when the outcome differs from m_isIdle. Signals and
 * new subscriptions take m_stateLock, so they pass one at a time. The outer object wires the inner
 * one to its sources and forwards Subscribe and Unsubscribe to it.
 */
#include "ovalune_lib/system_idle_state_events_dispatcher.h"

#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product::facade {
namespace {

using Impl = SystemIdleStateEventsDispatcher::SystemIdleStateEventsDispatcherImpl;

constexpr char kSource[] = "system_idle_state_events_dispatcher";
constexpr std::uint32_t kLineSubscribe = 82;
constexpr std::uint32_t kLineEnumerate = 107;
constexpr std::uint32_t kLineLocked = 114;
constexpr std::uint32_t kLineSessionChanges = 160;
constexpr std::uint32_t kLineScreenSaver = 161;

#define OVALUNE_IMPL_NAME "[product::facade::SystemIdleStateEventsDispatcher::SystemIdleStateEventsDispatcherImpl::"
constexpr char kConstructor[] = OVALUNE_IMPL_NAME "SystemIdleStateEventsDispatcherImpl] ";
constexpr char kIsExistUnLockedSession[] = OVALUNE_IMPL_NAME "IsExistUnLockedSession] ";
constexpr char kSetState[] = OVALUNE_IMPL_NAME "SetState] ";
constexpr char kOnSessionChange[] = OVALUNE_IMPL_NAME "OnSessionChange] ";
constexpr char kOnScreenSaverStart[] = OVALUNE_IMPL_NAME "OnScreenSaverStart] ";
constexpr char kOnScreenSaverStop[] = OVALUNE_IMPL_NAME "OnScreenSaverStop] ";
constexpr char kSubscribe[] = OVALUNE_IMPL_NAME "Subscribe] ";
#undef OVALUNE_IMPL_NAME

// The source the locator gives for ISubscription; a refusal throws with the locator's result.
template <class ISubscription>
yzo::intrusive_ptr<ISubscription> SourceOf(yzo::IServiceLocator* locator, std::uint32_t line) {
  void* out = nullptr;
  YZO_CHECK_RESULT_AT(kSource, line, locator->GetInterface(ISubscription::iid, 0, &out));
  // A success result with a null pointer is refused as well, so the callers get a usable source or
  // an exception.
  if (!out) yzo::ThrowCheckResultFailed(kSource, line, yzo::eNoInterface);
  // attach takes over the reference that GetInterface handed out instead of adding another.
  return yzo::intrusive_ptr<ISubscription>::attach(static_cast<ISubscription*>(out));
}

}  // namespace

Impl::SystemIdleStateEventsDispatcherImpl(yzo::intrusive_ptr<yzo::ITracer> tracer,
                                          yzo::intrusive_ptr<ISessionService> sessions)
    : m_tracer(std::move(tracer)), m_sessions(std::move(sessions)) {
  // Set without the lock and without an announcement, as nobody can have subscribed yet. A failed
  // enumeration throws and no object is made.
  m_isIdle = !IsExistUnLockedSession();
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kConstructor << "initial system is idle = " << m_isIdle.load();
}

// Stops at the first unlocked session: with 1 locked, 2 failing and 3 unlocked the answer is true.
// An empty list gives false, which means idle. A failed enumeration throws, so Update leaves
// m_isIdle as it was.
bool Impl::IsExistUnLockedSession() {
  yzo::types::vector_t<std::uint32_t> ids;
  YZO_CHECK_RESULT_AT(kSource, kLineEnumerate, m_sessions->EnumerateSessions(0, 0xFFFFFFFF, &ids));
  for (const std::uint32_t id : ids) {
    // A session whose lock cannot be asked counts as locked.
    bool locked = false;
    try {
      YZO_CHECK_RESULT_AT(kSource, kLineLocked, m_sessions->IsSessionLocked(id, &locked));
    } catch (...) {
      yzo::ExceptionToResultWithTracer(m_tracer.get(), kIsExistUnLockedSession);
      continue;
    }
    if (!locked) return true;
  }
  return false;
}

void Impl::SetState(bool hasUnlockedSession, bool screenSaverRunning) {
  // A running screen saver makes the system idle even with an unlocked session; without one, only
  // the sessions decide.
  const bool newIdle = !hasUnlockedSession || screenSaverRunning;
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSetState << "old state = " << (m_isIdle ? 1 : 0)
                                       << "; new state = " << (newIdle ? 1 : 0);
  if (newIdle == m_isIdle) return;
  ForEachSubscriber([newIdle](ISystemIdleStateEvents* subscriber) {
    static_cast<void>(newIdle ? subscriber->OnSystemIdleStart() : subscriber->OnSystemIdleStop());
  });
  // Stored after the calls: if announcing throws, the old state stays and the next signal
  // announces the change again.
  m_isIdle = newIdle;
}

void Impl::Update() {
  // Taken before the sessions are asked, so that two signals at once cannot apply their answers in
  // the wrong order.
  yzo::CriticalSectionGuard guard(m_stateLock);
  SetState(IsExistUnLockedSession(), m_screenSaverRunning);
}

// Both arguments are ignored: the sessions are enumerated anew, so a repeated signal changes
// nothing.
yzo::result_t Impl::OnSessionChange(std::uint32_t, std::uint32_t) {
  return yzo::CallWithBoundary(m_tracer.get(), kOnSessionChange, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kOnSessionChange << "call";
    Update();
  });
}

yzo::result_t Impl::OnScreenSaverStart() {
  return yzo::CallWithBoundary(m_tracer.get(), kOnScreenSaverStart, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kOnScreenSaverStart << "call";
    // Set before Update, which reads it under the lock. It stays set if Update throws, and the
    // next signal of either kind counts it in.
    m_screenSaverRunning = true;
    Update();
  });
}

yzo::result_t Impl::OnScreenSaverStop() {
  return yzo::CallWithBoundary(m_tracer.get(), kOnScreenSaverStop, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kOnScreenSaverStop << "call";
    // Need not end the idle state: with every session locked it stays idle and nobody is called.
    m_screenSaverRunning = false;
    Update();
  });
}

yzo::result_t Impl::Subscribe(ISystemIdleStateEvents* subscriber) {
  return yzo::CallWithBoundary(m_tracer.get(), kSubscribe, [&] {
    if (!subscriber) throw yzo::InvalidArgumentException(kSource, kLineSubscribe, "subscriber is nullptr");
    // Covers both the adding and the first call. A change between them would otherwise reach the
    // subscriber before the older state, or be told to it twice.
    yzo::CriticalSectionGuard guard(m_stateLock);
    // Names the base because a plain Subscribe would call this override again. A failure leaves
    // before the first call.
    YZO_CHECK_RESULT_AT(kSource, kLineSubscribe, Dispatcher::Subscribe(subscriber));
    const bool idle = m_isIdle;
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSubscribe << "refresh state: subscriber = 0x"
                                         << yzo::trace::hex(reinterpret_cast<std::uintptr_t>(subscriber))
                                         << "; system is idle = " << idle;
    static_cast<void>(idle ? subscriber->OnSystemIdleStart() : subscriber->OnSystemIdleStop());
  });
}

SystemIdleStateEventsDispatcher::SystemIdleStateEventsDispatcher(yzo::IServiceLocator* locator) {
  auto sessions = yzo::GetInterface<ISessionService>(locator);
  m_tracer = yzo::GetInterface<yzo::ITracer>(locator);
  // Made before the two subscriptions, since a signal may come as soon as a source knows the inner
  // object.
  m_impl = yzo::MakeSimpleObject<SystemIdleStateEventsDispatcherImpl>(m_tracer, std::move(sessions));
  YZO_CHECK_RESULT_AT(
      kSource, kLineSessionChanges,
      m_sessionChanges.Subscribe(
          SourceOf<product::ISessionChangesEventsSubscription>(locator, kLineSessionChanges).get(), m_impl.get()));
  YZO_CHECK_RESULT_AT(
      kSource, kLineScreenSaver,
      m_screenSaver.Subscribe(SourceOf<IScreenSaverStateEventsSubscription>(locator, kLineScreenSaver).get(),
                              m_impl.get()));
}

yzo::result_t SystemIdleStateEventsDispatcher::Subscribe(ISystemIdleStateEvents* subscriber) {
  return m_impl->Subscribe(subscriber);
}

yzo::result_t SystemIdleStateEventsDispatcher::Unsubscribe(ISystemIdleStateEvents* subscriber) {
  return m_impl->Unsubscribe(subscriber);
}

}  // namespace product::facade
