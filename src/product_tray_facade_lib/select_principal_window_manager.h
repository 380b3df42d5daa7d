#pragma once
// product::facade::tray::SelectPrincipalWindowManager: asks the trays of a named session for the
// window in which a principal is selected, and carries the answer back to the trays of the session
// that gave it.
#include <cstdint>

#include "contracts/tray_windows.h"
#include "product_tray_facade_lib/event_session_dispatcher.h"
#include "yzo/object.h"

namespace product::facade::tray {

class SelectPrincipalWindowManager
    : public yzo::object::Combine<
          yzo::object::Ifaces<ISelectPrincipalWindowManager>,
          EventSessionDispatcher<ISelectPrincipalWindowManagerEventsSubscription, ISelectPrincipalWindowManagerEvents>>,
      public yzo::TracerProvider {
 public:
  explicit SelectPrincipalWindowManager(yzo::IServiceLocator* locator) : yzo::TracerProvider(locator) {}

  // To the subscribers of sessionId and of the own session; a null request id answers 0x80000046.
  yzo::result_t ShowWindow(std::uint32_t value, std::uint32_t sessionId,
                           const yzo::types::basic_string_t<char>* requestId) override;
  // To the subscribers of the calling client's session and of the own session; null arguments
  // answer 0x80000046.
  yzo::result_t CloseWindow(const yzo::types::basic_string_t<char>* requestId,
                            const SelectPrincipalResult* result) override;
};

}  // namespace product::facade::tray
