#pragma once
// product::facade::tray::EventSessionDispatcher: the session-routed event source of the tray
// services. Each subscriber is filed under the Windows session of the client that subscribed it;
// an event caused by a call from session S reaches the subscribers of S and of the service's own
// session, and an event that no call caused (or a call from the own session) reaches every session.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "product_tray_facade_lib/session_info_utils.h"
#include "yzo/boundary.h"
#include "yzo/event_dispatcher.h"
#include "yzo/object.h"
#include "yzo/read_write_lock.h"

namespace product::facade::tray {

template <class ISubscription, class IEvents, class SessionInfo = SessionInfoUtils>
class EventSessionDispatcher : public ISubscription {
 public:
  using interface_list = yzo::object::type_list<ISubscription>;

  // The subscriber list of one session.
  class EventDispatcher2Impl : public yzo::SimpleObjectBase<yzo::EventDispatcher2<ISubscription, IEvents>> {};
  using Dispatcher = yzo::EventDispatcher2<ISubscription, IEvents>;

  // Steps through the subscribers of a list of session dispatchers, one session after another.
  class Enumerator {
   public:
    explicit Enumerator(std::vector<yzo::intrusive_ptr<EventDispatcher2Impl>> dispatchers) noexcept
        : m_dispatchers(std::move(dispatchers)) {}

    bool MoveNext() noexcept {
      while (m_position < m_dispatchers.size()) {
        if (!m_current) m_current.emplace(*m_dispatchers[m_position]);
        if (m_current->MoveNext()) return true;
        m_current.reset();
        ++m_position;
      }
      return false;
    }
    IEvents* Current() const noexcept { return m_current ? m_current->Current() : nullptr; }

   private:
    std::vector<yzo::intrusive_ptr<EventDispatcher2Impl>> m_dispatchers;
    std::size_t m_position = 0;
    std::optional<typename Dispatcher::SubscriberIterator> m_current;
  };

  EventSessionDispatcher() : m_ownSession(SessionInfo::GetCurrentSessionId()) {}
  EventSessionDispatcher(const EventSessionDispatcher&) = delete;
  EventSessionDispatcher& operator=(const EventSessionDispatcher&) = delete;
  ~EventSessionDispatcher() {
    m_sessions.clear();
    m_lock.Close();
  }

  yzo::result_t Subscribe(IEvents* subscriber) override {
    try {
      return GetOrCreateSessionDispatcher(SessionInfo::GetClientSessionId())->Subscribe(subscriber);
    } catch (...) {
      return yzo::CurrentExceptionToResult();
    }
  }

  yzo::result_t Unsubscribe(IEvents* subscriber) override {
    try {
      // Released after the map's lock is left: a subscriber's last release may call back into
      // this dispatcher, and a writer waiting meanwhile would queue that call behind itself.
      yzo::intrusive_ptr<IEvents> released;
      yzo::ReadWriteLock::SharedGuard guard(m_lock);
      for (auto& [session, dispatcher] : m_sessions) {
        const yzo::result_t r = dispatcher->Unsubscribe(subscriber, released);
        if (r != yzo::eNotFound) return r;
      }
      return yzo::eNotFound;
    } catch (...) {
      return yzo::CurrentExceptionToResult();
    }
  }

  yzo::intrusive_ptr<EventDispatcher2Impl> GetOrCreateSessionDispatcher(std::uint32_t session) {
    {
      yzo::ReadWriteLock::SharedGuard guard(m_lock);
      if (auto it = m_sessions.find(session); it != m_sessions.end()) return it->second;
    }
    yzo::ReadWriteLock::ExclusiveGuard guard(m_lock);
    auto& dispatcher = m_sessions[session];
    if (!dispatcher) dispatcher = yzo::MakeSimpleObject<EventDispatcher2Impl>();
    return dispatcher;
  }

  Enumerator CreateEnumerator(std::uint32_t initiatorSession) {
    if (initiatorSession == m_ownSession) return CreateEnumeratorForAllSessions();
    std::vector<yzo::intrusive_ptr<EventDispatcher2Impl>> dispatchers;
    dispatchers.reserve(2);
    dispatchers.push_back(GetOrCreateSessionDispatcher(initiatorSession));
    dispatchers.push_back(GetOrCreateSessionDispatcher(m_ownSession));
    return Enumerator(std::move(dispatchers));
  }

  Enumerator CreateEnumeratorForAllSessions() {
    std::vector<yzo::intrusive_ptr<EventDispatcher2Impl>> dispatchers;
    yzo::ReadWriteLock::SharedGuard guard(m_lock);
    dispatchers.reserve(m_sessions.size());
    for (auto& [session, dispatcher] : m_sessions) dispatchers.push_back(dispatcher);
    return Enumerator(std::move(dispatchers));
  }

  // Calls f(subscriber) for the subscribers that an event of the current call reaches, with no
  // lock held; throws when the caller's session cannot be found.
  template <class F>
  void Raise(F&& f) {
    Enumerator subscribers = CreateEnumerator(SessionInfo::GetClientSessionId());
    while (subscribers.MoveNext()) f(subscribers.Current());
  }

  std::uint32_t OwnSession() const noexcept { return m_ownSession; }

 private:
  yzo::ReadWriteLock m_lock;
  std::unordered_map<std::uint32_t, yzo::intrusive_ptr<EventDispatcher2Impl>> m_sessions;
  const std::uint32_t m_ownSession;
};

}  // namespace product::facade::tray
