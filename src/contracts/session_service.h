#pragma once
// The host's view of the machine's Windows sessions.
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

struct ISessionService : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x85e82fc6;
  // Ids of the sessions with a logged-on user; flags and reserved are 0.
  virtual yzo::result_t EnumerateSessions(std::uint32_t flags, std::uint32_t reserved,
                                          yzo::types::vector_t<std::uint32_t>* sessions) = 0;
  // The module calls only the first and the fourth operation; the second and third are the
  // host's console-session and user-name queries.
  virtual yzo::result_t GetConsoleSession(std::uint32_t* session) = 0;
  virtual yzo::result_t GetSessionUserName(std::uint32_t session, yzo::types::basic_string_t<char16_t>* name) = 0;
  // Whether the session has an interactive desktop.
  virtual yzo::result_t IsSessionInteractive(std::uint32_t session, bool* interactive) = 0;
};
