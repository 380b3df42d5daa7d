#pragma once
// product::facade::BadUsbStateProvider: carries the keyboard-authorization dialogue of the
// product's bad-USB protection to the trays: a request goes to the first session the host lists
// (and the provider's own), a cancellation to every session.
#include "contracts/bad_usb_state.h"
#include "product_tray_facade_lib/event_session_dispatcher.h"
#include "yzo/object.h"

namespace product::facade {

class BadUsbStateProvider
    : public yzo::object::Combine<yzo::object::Ifaces<IBadUsbStateProvider>,
                                  tray::EventSessionDispatcher<IBadUsbStateEventsSubscription, IBadUsbStateEvents>>,
      private yzo::ComponentServices {
 public:
  explicit BadUsbStateProvider(yzo::IServiceLocator* locator);

  // Warms the user interface up first; a failure there notifies nobody.
  yzo::result_t KeyboardAuthorizationRequest(std::uint32_t id,
                                             const yzo::types::basic_string_t<char16_t>& keyboardInstanceId,
                                             const yzo::types::basic_string_t<char16_t>& keyboardDescription,
                                             const yzo::types::basic_string_t<char16_t>& keyboardManufacturer) override;
  yzo::result_t KeyboardAuthorizationCancel(std::uint32_t id) override;

 private:
  using Dispatcher = tray::EventSessionDispatcher<IBadUsbStateEventsSubscription, IBadUsbStateEvents>;
};

}  // namespace product::facade
