/*
 * Answers session queries from a list that the host sets, and passes session changes on to
 * subscribers. One mutex guards the list, the console choice and the subscribers. Each interface
 * query asks its failure point first, then checks its arguments, then reads the list. Changes go
 * out from a copy of the subscriber list once the mutex is left, so a subscriber may call back
 * into the service.
 */
#include "host/framework/sessions.h"

#include <windows.h>
#include <wtsapi32.h>

#include <new>
#include <stdexcept>

namespace refhost {

SessionService::~SessionService() = default;

void SessionService::SetSessions(std::vector<Session> sessions) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sessions = std::move(sessions);
}

void SessionService::SetConsoleSession(std::uint32_t session) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_console = session;
  // A flag of its own, because 0 is a possible session id. Once set, the choice outlasts later
  // SetSessions calls.
  m_consoleSet = true;
}

// The caller must hold m_mutex and use the result before leaving it: the pointer leads into
// m_sessions, which SetSessions replaces. If an id is listed twice, the first entry wins.
const SessionService::Session* SessionService::Find(std::uint32_t id) const {
  for (const Session& session : m_sessions)
    if (session.id == id) return &session;
  return nullptr;
}

yzo::result_t SessionService::EnumerateSessions(std::uint32_t flags, std::uint32_t reserved,
                                                yzo::types::vector_t<std::uint32_t>* sessions) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (const yzo::result_t failure = m_failures[Operation::kEnumerate].Check()) return failure;
  if (flags != 0 || (reserved != 0 && reserved != 0xFFFFFFFF) || !sessions) return yzo::eInvalidArgument;
  // The caller's vector can throw while it grows; the exception becomes a result code so that it
  // does not cross the interface.
  try {
    sessions->clear();
    for (const Session& session : m_sessions) sessions->push_back(session.id);
    return yzo::eOk;
  } catch (const std::bad_alloc&) {
    return yzo::eOutOfMemory;
  } catch (const std::length_error&) {
    return yzo::eOutOfMemory;
  }
}

yzo::result_t SessionService::GetConsoleSession(std::uint32_t* session) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (const yzo::result_t failure = m_failures[Operation::kConsole].Check()) return failure;
  if (!session) return yzo::eInvalidArgument;
  // With sessions 3 and 5 listed and no console set, the answer is 3. After SetConsoleSession(7)
  // it is 7, although 7 is not listed.
  if (!m_consoleSet && m_sessions.empty()) return yzo::eNotFound;
  *session = m_consoleSet ? m_console : m_sessions.front().id;
  return yzo::eOk;
}

yzo::result_t SessionService::GetSessionUserName(std::uint32_t session, yzo::types::basic_string_t<char16_t>* name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (const yzo::result_t failure = m_failures[Operation::kUserName].Check()) return failure;
  if (!name) return yzo::eInvalidArgument;
  const Session* found = Find(session);
  if (!found) return yzo::eNotFound;
  try {
    name->assign(found->user.data(), static_cast<std::uint32_t>(found->user.size()));
    return yzo::eOk;
  } catch (const std::bad_alloc&) {
    return yzo::eOutOfMemory;
  } catch (const std::length_error&) {
    return yzo::eOutOfMemory;
  }
}

yzo::result_t SessionService::IsSessionLocked(std::uint32_t session, bool* locked) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (const yzo::result_t failure = m_failures[Operation::kLocked].Check()) return failure;
  if (!locked) return yzo::eInvalidArgument;
  const Session* found = Find(session);
  if (!found) return yzo::eNotFound;
  *locked = found->locked;
  return yzo::eOk;
}

void SessionService::SetLocked(std::uint32_t session, bool locked, bool notify) {
  {
    // This lock must end before the notification, since NotifySessionChange takes the same
    // non-recursive mutex. An unlisted session changes nothing here, yet its notification is still
    // sent.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Session& s : m_sessions)
      if (s.id == session) s.locked = locked;
  }
  if (notify) NotifySessionChange(locked ? WTS_SESSION_LOCK : WTS_SESSION_UNLOCK, session);
}

void SessionService::NotifySessionChange(std::uint32_t change, std::uint32_t session) {
  std::vector<Ref<product::ISessionChangesEvents>> subscribers;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copied references keep a subscriber alive through its call even if it unsubscribes
    // meanwhile; it may then still get this one change.
    subscribers = m_subscribers;
  }
  for (const auto& subscriber : subscribers) subscriber->OnSessionChange(change, session);
}

std::size_t SessionService::Subscribers() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_subscribers.size();
}

yzo::result_t SessionService::Subscribe(product::ISessionChangesEvents* subscriber) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (const yzo::result_t failure = m_failures[Operation::kSubscribe].Check()) return failure;
  if (!subscriber) return yzo::eInvalidArgument;
  m_subscribers.emplace_back(subscriber);
  return yzo::eOk;
}

yzo::result_t SessionService::Unsubscribe(product::ISessionChangesEvents* subscriber) {
  // Declared before the lock so that it is destroyed after it: a last release can run the
  // subscriber's destructor, which must not happen under m_mutex. One call removes one entry, the
  // earliest.
  Ref<product::ISessionChangesEvents> released;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_subscribers.begin(); it != m_subscribers.end(); ++it) {
    if (it->get() != subscriber) continue;
    released = std::move(*it);
    m_subscribers.erase(it);
    return yzo::eOk;
  }
  return yzo::eNotFound;
}

}  // namespace refhost
