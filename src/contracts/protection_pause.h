#pragma once
// Pausing and resuming the product's protection: the tray facade's own protection manager, the
// product platform's pause facade with its paused events, and the two host services the pause
// consults (the pause permission and the confirmation on the secure desktop).
//
// The interface id of IProtectionPausedEventsSubscription is our choice; the protection manager
// answers it through QueryInterface so that a tray can subscribe.
#include <cstdint>

#include "yzo/interfaces.h"

namespace product::facade::tray {

struct IProtectionManager : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xd913b955;
  // A run request for every enabled protected profile.
  virtual yzo::result_t Resume() = 0;
  // A stop request for every enabled protected profile, without confirmation.
  virtual yzo::result_t Pause() = 0;
  virtual yzo::result_t PauseUntilRestart() = 0;
};

}  // namespace product::facade::tray

namespace product_platform {

// An optional number of seconds, passed by value.
struct OptionalSeconds {
  std::uint32_t seconds = 0;
  bool present = false;
};
static_assert(sizeof(OptionalSeconds) == 8);

struct IProtectionPauseFacade : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x784a9e16;
  // The pause command: confirmed on the secure desktop, run with the service's identity, with an
  // automatic resume after resumeTime seconds when given; 0x80000067 when protection is not
  // running, 0x80000051 when the user did not confirm.
  virtual yzo::result_t Pause(bool disableProtection, OptionalSeconds resumeTime) = 0;
  // 0 when a protected profile is active, 1 when none is.
  virtual yzo::result_t IsRunning() = 0;
  // 0x8000004f when pausing is locked, 1 while a profile is changing state, else 0.
  virtual yzo::result_t CanBeUsed() = 0;
  virtual yzo::result_t Resume() = 0;
};

struct IProtectionPausedEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x6b1e0c53;
  virtual yzo::result_t OnProtectionPaused() = 0;
};

struct IProtectionPausedEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x6b1e0c54;
  virtual yzo::result_t Subscribe(IProtectionPausedEvents* subscriber) = 0;
  // 0x8000004c for a subscriber not listed.
  virtual yzo::result_t Unsubscribe(IProtectionPausedEvents* subscriber) = 0;
};

// The host's pause permission (held by the protection manager through a weak reference).
struct IProtectionPausePermission : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x972e09ff;
  // The module never calls the first operation; its slot keeps the second in place.
  virtual yzo::result_t Reserved1() = 0;
  // 0: pausing needs password protection (a forced stop while it is on).
  virtual yzo::result_t GetValue(std::uint32_t* value) = 0;
};

// The host's request for a confirmation on the secure desktop.
struct ISecureDesktopRequest : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x232e0f9c;
  // answer 1: the user confirmed.
  virtual yzo::result_t Request(std::uint32_t reason, std::uint32_t reserved1, std::uint32_t reserved2,
                                std::uint32_t* answer) = 0;
};

// Reasons of a secure-desktop request.
constexpr std::uint32_t kZelStopProtectionAndControl = 1015;

}  // namespace product_platform
