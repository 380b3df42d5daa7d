#pragma once
// Whether anybody uses the machine: the screen-saver signal a tray reports, and the system idle
// state the module derives from it and from the host's session locks.
// ISystemIdleStateEvents is asked for by no caller; its id is ours.
#include "yzo/interfaces.h"

namespace product_platform {

struct IScreenSaverState : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x498dc289;
  virtual yzo::result_t SetScreenSaverState(bool running) = 0;
};

}  // namespace product_platform

namespace product::facade {

struct IScreenSaverStateEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x38ae10d5;
  virtual yzo::result_t OnScreenSaverStart() = 0;
  virtual yzo::result_t OnScreenSaverStop() = 0;
};

struct IScreenSaverStateEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xf36661b4;
  virtual yzo::result_t Subscribe(IScreenSaverStateEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IScreenSaverStateEvents* subscriber) = 0;
};

struct ISystemIdleStateEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x5d1e0a11;
  // The system became idle; it is in use again. Results are ignored.
  virtual yzo::result_t OnSystemIdleStart() = 0;
  virtual yzo::result_t OnSystemIdleStop() = 0;
};

struct ISystemIdleStateEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x67815aaf;
  // A new subscriber hears the current state at once.
  virtual yzo::result_t Subscribe(ISystemIdleStateEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(ISystemIdleStateEvents* subscriber) = 0;
};

}  // namespace product::facade
