#pragma once
// The host's view of the machine's Windows sessions, and its session-change events.
// Our choices: the fourth operation is the lock query (the idle-state dispatcher reads its answer,
// the first-session look-up calls it without reading it); ISessionChangesEvents has one operation
// whose arguments no caller reads, and its id is ours.
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

struct ISessionService : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x85e82fc6;
  // Ids of the sessions with a logged-on user; flags is 0, reserved 0 or 0xFFFFFFFF.
  virtual yzo::result_t EnumerateSessions(std::uint32_t flags, std::uint32_t reserved,
                                          yzo::types::vector_t<std::uint32_t>* sessions) = 0;
  // The module calls only the first and the fourth operation; the second and third are the
  // host's console-session and user-name queries.
  virtual yzo::result_t GetConsoleSession(std::uint32_t* session) = 0;
  virtual yzo::result_t GetSessionUserName(std::uint32_t session, yzo::types::basic_string_t<char16_t>* name) = 0;
  // Whether the session's desktop is locked.
  virtual yzo::result_t IsSessionLocked(std::uint32_t session, bool* locked) = 0;
};

namespace product {

struct ISessionChangesEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x4c0d7e19;
  // A session was logged on or off, locked or unlocked: a WTS_* code and the session's id.
  virtual yzo::result_t OnSessionChange(std::uint32_t change, std::uint32_t session) = 0;
};

struct ISessionChangesEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x6387df7e;
  virtual yzo::result_t Subscribe(ISessionChangesEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(ISessionChangesEvents* subscriber) = 0;
};

}  // namespace product
