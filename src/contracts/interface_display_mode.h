#pragma once
// The product interface's simplified mode and whether the interface is displayed at all, as the
// interface display mode provider reports them. IInterfaceDisplayEvents is asked for by no
// caller; its id is ours.
#include "yzo/interfaces.h"

namespace product::facade::tray {

struct ISimplifiedModeController : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x08340997;
  // Announces the current simplified-mode state to every subscriber again.
  virtual yzo::result_t Refresh() = 0;
  virtual yzo::result_t GetCurrentState(bool* enabled) = 0;
};

struct ISimplifiedModeEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xbcce44ad;
  virtual yzo::result_t OnActivated() = 0;
  virtual yzo::result_t OnInactivated() = 0;
};

struct ISimplifiedModeEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xf3196d2b;
  virtual yzo::result_t Subscribe(ISimplifiedModeEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(ISimplifiedModeEvents* subscriber) = 0;
};

}  // namespace product::facade::tray

namespace product::facade {

struct IInterfaceDisplayEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x3a1f6d02;
  // The interface is displayed again.
  virtual yzo::result_t OnShowInterface() = 0;
};

struct IInterfaceDisplayEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x462e3d66;
  virtual yzo::result_t Subscribe(IInterfaceDisplayEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IInterfaceDisplayEvents* subscriber) = 0;
};

}  // namespace product::facade
