#pragma once
// Keyboard authorization requests (the product's bad-USB protection) carried to the trays of the
// users' sessions. IBadUsbStateEvents is asked for by no caller; its id is ours.
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"

namespace product::facade {

struct IBadUsbStateEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x6b0c2e45;
  virtual yzo::result_t OnKeyboardAuthorizationRequest(
      std::uint32_t id, const yzo::types::basic_string_t<char16_t>& keyboardInstanceId,
      const yzo::types::basic_string_t<char16_t>& keyboardDescription,
      const yzo::types::basic_string_t<char16_t>& keyboardManufacturer) = 0;
  virtual yzo::result_t OnKeyboardAuthorizationCancel(std::uint32_t id) = 0;
};

struct IBadUsbStateEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x1d5635ef;
  // Files the subscriber under the calling client's Windows session.
  virtual yzo::result_t Subscribe(IBadUsbStateEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IBadUsbStateEvents* subscriber) = 0;
};

struct IBadUsbStateProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x343767f6;
  virtual yzo::result_t KeyboardAuthorizationRequest(
      std::uint32_t id, const yzo::types::basic_string_t<char16_t>& keyboardInstanceId,
      const yzo::types::basic_string_t<char16_t>& keyboardDescription,
      const yzo::types::basic_string_t<char16_t>& keyboardManufacturer) = 0;
  virtual yzo::result_t KeyboardAuthorizationCancel(std::uint32_t id) = 0;
};

}  // namespace product::facade
