#pragma once
// product::facade::tray::DeviceControlWindowsManagerImpl: asks the trays of a named session for the
// device-control challenge-response window.
#include <cstdint>

#include "contracts/tray_windows.h"
#include "product_tray_facade_lib/event_session_dispatcher.h"
#include "yzo/object.h"

namespace product::facade::tray {

class DeviceControlWindowsManagerImpl
    : public yzo::object::Combine<
          yzo::object::Ifaces<IDeviceControlWindowsManager>,
          EventSessionDispatcher<IDeviceControlWindowsManagerEventsSubscription, IDeviceControlWindowsManagerEvents>>,
      public yzo::TracerProvider {
 public:
  explicit DeviceControlWindowsManagerImpl(yzo::IServiceLocator* locator) : yzo::TracerProvider(locator) {}

  // Reaches the subscribers of sessionId and of the service's own session (every session when
  // sessionId is the own one); 0 also when there are none.
  yzo::result_t ShowChallengeResponseWindow(std::uint32_t sessionId) override;
};

}  // namespace product::facade::tray
