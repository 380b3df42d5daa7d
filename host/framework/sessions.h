#pragma once
// The host's session service (0x85e82fc6) over a configurable list of Windows sessions, each
// operation able to fail on demand, and its session-change source (0x6387df7e).
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/session_service.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class SessionService final : public HostObject<ISessionService, product::ISessionChangesEventsSubscription> {
 public:
  struct Session {
    std::uint32_t id;
    std::u16string user;
    bool locked;
  };
  enum class Operation { kEnumerate, kConsole, kUserName, kLocked, kSubscribe };

  // The sessions in the order EnumerateSessions lists them; the console is the first one.
  void SetSessions(std::vector<Session> sessions);
  // Locks or unlocks a listed session; with notify, tells every subscriber (on the calling thread)
  // with WTS_SESSION_LOCK or WTS_SESSION_UNLOCK.
  void SetLocked(std::uint32_t session, bool locked, bool notify = true);
  // Tells every subscriber of a change, on the calling thread, outside the service's lock.
  void NotifySessionChange(std::uint32_t change, std::uint32_t session);
  std::size_t Subscribers() const;
  void SetConsoleSession(std::uint32_t session);
  // A failing operation answers the code and writes nothing.
  FailurePoints<Operation>& failures() noexcept { return m_failures; }

  // flags other than 0, reserved other than 0 and 0xFFFFFFFF, or a null out argument, answer 0x80000046; a session the
  // list does not hold answers 0x8000004c; an allocation failure 0x80000041.
  yzo::result_t EnumerateSessions(std::uint32_t flags, std::uint32_t reserved,
                                  yzo::types::vector_t<std::uint32_t>* sessions) override;
  yzo::result_t GetConsoleSession(std::uint32_t* session) override;
  yzo::result_t GetSessionUserName(std::uint32_t session, yzo::types::basic_string_t<char16_t>* name) override;
  yzo::result_t IsSessionLocked(std::uint32_t session, bool* locked) override;
  // A subscriber listed twice is called twice; Unsubscribe of an unknown one answers 0x8000004c.
  yzo::result_t Subscribe(product::ISessionChangesEvents* subscriber) override;
  yzo::result_t Unsubscribe(product::ISessionChangesEvents* subscriber) override;

 private:
  ~SessionService() override;
  const Session* Find(std::uint32_t id) const;

  mutable std::mutex m_mutex;
  std::vector<Session> m_sessions;
  std::uint32_t m_console = 0;
  bool m_consoleSet = false;
  FailurePoints<Operation> m_failures;
  std::vector<Ref<product::ISessionChangesEvents>> m_subscribers;
};

}  // namespace refhost
