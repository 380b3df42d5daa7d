#pragma once
// The product stop events: trays and windows of the product learn that it is about to stop.
#include "yzo/interfaces.h"

namespace product::facade::tray {

// Both the provider's own interface (a caller that holds it raises the event itself) and the one
// its subscribers implement.
struct IProductStopEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x373c0d8f;
  virtual yzo::result_t OnGoingToStop() = 0;
};

struct IProductStopEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x5aafcd10;
  virtual yzo::result_t Subscribe(IProductStopEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IProductStopEvents* subscriber) = 0;
};

}  // namespace product::facade::tray
