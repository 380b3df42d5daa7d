#pragma once
// Message boxes shown by the trays (offered by the module): a request is routed as an event to
// the trays of the caller's session, or of every session.
//
// Slots are counted from AddRef (0), so the first own operation is slot 3.
#include <cstdint>

#include "yzo/interfaces.h"

namespace product::facade::tray {

struct IMessageBoxProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x3f5b09ac;
  // slot 3: the four values reach the trays unchanged; toAllSessions other than 0 asks every
  // session's trays.
  virtual yzo::result_t AskToShowMessageBox(std::uint32_t param1, std::uint32_t param2, std::uint32_t param3,
                                            std::uint32_t toAllSessions, std::uint32_t param4) = 0;
};

// The trays' sink; the id is ours.
struct IMessageBoxProviderEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x61c3a7e2;
  // slot 3
  virtual yzo::result_t OnShowMessageBox(std::uint32_t param1, std::uint32_t param2, std::uint32_t param3,
                                         std::uint32_t param4) = 0;
};

struct IMessageBoxProviderEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xa6a9dd15;
  // slots 3 and 4: the sink is filed under the subscribing client's session.
  virtual yzo::result_t Subscribe(IMessageBoxProviderEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IMessageBoxProviderEvents* subscriber) = 0;
};

}  // namespace product::facade::tray
