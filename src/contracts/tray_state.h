#pragma once
// The tray state service: a tray announces that it has connected, and components that must wait
// for a tray before they show anything are told.
#include <cstdint>

#include "yzo/interfaces.h"

namespace product::facade::tray {

enum ETrayState : std::uint32_t {
  eConnected = 0,
};

struct ITrayStateProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x353b76f1;
  // eConnected tells every subscriber; the state is not kept.
  virtual yzo::result_t SetState(const ETrayState* state) = 0;
};

struct ITrayStateEvent : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xa3aa1305;
  virtual yzo::result_t OnConnected() = 0;
};

struct ITrayStateEventSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x77134ec0;
  virtual yzo::result_t Subscribe(ITrayStateEvent* subscriber) = 0;
  // Returns once no notification of the subscriber is running (except one on the calling thread,
  // which cannot be waited for); 0x8000004c for a subscriber not subscribed.
  virtual yzo::result_t Unsubscribe(ITrayStateEvent* subscriber) = 0;
};

}  // namespace product::facade::tray
