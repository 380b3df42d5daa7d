#pragma once
// The tray's password protection state (offered by the module): whether password protection is
// on and the state word that goes with it, with change events to every session.
//
// Slots are counted from AddRef (0), so the first own operation is slot 3.
#include <cstdint>

#include "yzo/interfaces.h"

namespace product::facade::tray {

struct IPasswordProtectionStateController : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x09118e7d;
  // slot 3: raises the current flag and state again.
  virtual yzo::result_t Refresh() = 0;
};

struct IPasswordProtectionStateProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x68a91aaf;
  // slot 3
  virtual yzo::result_t GetEnabled(bool* enabled) = 0;
};

struct IPasswordProtectionStateEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x922ba5fa;
  // slots 3 to 5
  virtual yzo::result_t OnActivated() = 0;
  virtual yzo::result_t OnInactivated() = 0;
  virtual yzo::result_t OnStateChanged(const std::uint32_t& state) = 0;
};

struct IPasswordProtectionStateEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xc6b93dcb;
  // slots 3 and 4
  virtual yzo::result_t Subscribe(IPasswordProtectionStateEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IPasswordProtectionStateEvents* subscriber) = 0;
};

}  // namespace product::facade::tray
