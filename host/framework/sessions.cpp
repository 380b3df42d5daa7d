#include "host/framework/sessions.h"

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
  m_consoleSet = true;
}

const SessionService::Session* SessionService::Find(std::uint32_t id) const {
  for (const Session& session : m_sessions)
    if (session.id == id) return &session;
  return nullptr;
}

yzo::result_t SessionService::EnumerateSessions(std::uint32_t flags, std::uint32_t reserved,
                                                 yzo::types::vector_t<std::uint32_t>* sessions) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (const yzo::result_t failure = m_failures[Operation::kEnumerate].Check()) return failure;
  if (flags != 0 || reserved != 0 || !sessions) return yzo::eInvalidArgument;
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

yzo::result_t SessionService::IsSessionInteractive(std::uint32_t session, bool* interactive) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (const yzo::result_t failure = m_failures[Operation::kInteractive].Check()) return failure;
  if (!interactive) return yzo::eInvalidArgument;
  const Session* found = Find(session);
  if (!found) return yzo::eNotFound;
  *interactive = found->interactive;
  return yzo::eOk;
}

}  // namespace refhost
