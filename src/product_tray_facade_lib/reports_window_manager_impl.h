#pragma once
// product::facade::tray::ReportsWindowManagerImpl: asks the trays of a named session for the
// reports window.
#include <cstdint>

#include "contracts/tray_windows.h"
#include "product_tray_facade_lib/event_session_dispatcher.h"
#include "yzo/object.h"

namespace product::facade::tray {

class ReportsWindowManagerImpl
    : public yzo::object::Combine<
          yzo::object::Ifaces<IReportsWindowManager>,
          EventSessionDispatcher<IReportsWindowManagerEventsSubscription, IReportsWindowManagerEvents>>,
      public yzo::TracerProvider {
 public:
  explicit ReportsWindowManagerImpl(yzo::IServiceLocator* locator) : yzo::TracerProvider(locator) {}

  // first and second go to the subscribers of sessionId and of the service's own session (every
  // session when sessionId is the own one).
  yzo::result_t ShowWindow(std::uint32_t sessionId, std::uint32_t first, std::uint32_t second) override;
};

}  // namespace product::facade::tray
