#pragma once
// product::facade::SystemIdleStateEventsDispatcher: the system is idle when no Windows session is
// unlocked or the screen saver runs. The state is recomputed on each session change and each
// screen-saver signal, only changes are announced, and a new subscriber hears the current state
// at once.
#include <atomic>

#include "contracts/session_service.h"
#include "contracts/system_idle_state.h"
#include "yzo/event_dispatcher.h"
#include "yzo/event_subscriber.h"
#include "yzo/object.h"
#include "yzo/sync.h"

namespace product::facade {

class SystemIdleStateEventsDispatcher : public yzo::object::Ifaces<ISystemIdleStateEventsSubscription> {
 public:
  // The inner object: the sources hold it, so that their late signals find it alive.
  class SystemIdleStateEventsDispatcherImpl
      : public yzo::SimpleObjectBase<
            yzo::object::Ifaces<IScreenSaverStateEvents, product::ISessionChangesEvents>,
            yzo::EventDispatcher2<ISystemIdleStateEventsSubscription, ISystemIdleStateEvents>> {
   public:
    // Starts with the screen saver off and the idle state of the sessions now.
    SystemIdleStateEventsDispatcherImpl(yzo::intrusive_ptr<yzo::ITracer> tracer,
                                        yzo::intrusive_ptr<ISessionService> sessions);

    yzo::result_t OnSessionChange(std::uint32_t change, std::uint32_t session) override;
    yzo::result_t OnScreenSaverStart() override;
    yzo::result_t OnScreenSaverStop() override;
    // Adds the subscriber and calls it with the current state; a null one is refused first.
    yzo::result_t Subscribe(ISystemIdleStateEvents* subscriber) override;

   private:
    using Dispatcher = yzo::EventDispatcher2<ISystemIdleStateEventsSubscription, ISystemIdleStateEvents>;

    bool IsExistUnLockedSession();
    // With m_stateLock held.
    void SetState(bool hasUnlockedSession, bool screenSaverRunning);
    // Recomputes the state from the sessions and the last screen-saver signal, announcing a change.
    void Update();

    yzo::intrusive_ptr<yzo::ITracer> m_tracer;
    yzo::intrusive_ptr<ISessionService> m_sessions;
    std::atomic<bool> m_isIdle{false};
    std::atomic<bool> m_screenSaverRunning{false};
    // Serialises the signals' compare, announce and store, and a subscriber's first call with
    // them, so that each change is announced once and in order.
    yzo::CriticalSection m_stateLock;
  };

  // Takes the session service and the tracer, makes the inner object and subscribes it to the
  // host's session changes and to the screen-saver dispatcher that the locator gives.
  explicit SystemIdleStateEventsDispatcher(yzo::IServiceLocator* locator);

  yzo::result_t Subscribe(ISystemIdleStateEvents* subscriber) override;
  yzo::result_t Unsubscribe(ISystemIdleStateEvents* subscriber) override;

 private:
  // Destroyed last first: the inner object, then the two subscriptions, then the tracer.
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  yzo::EventSubscriber<product::ISessionChangesEventsSubscription, product::ISessionChangesEvents> m_sessionChanges;
  yzo::EventSubscriber<IScreenSaverStateEventsSubscription, IScreenSaverStateEvents> m_screenSaver;
  yzo::intrusive_ptr<SystemIdleStateEventsDispatcherImpl> m_impl;
};

}  // namespace product::facade
