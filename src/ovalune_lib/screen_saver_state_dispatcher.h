#pragma once
// product::facade::ScreenSaverStateDispatcher: passes a tray's screen-saver signal on to its
// subscribers at once, on every call; it keeps no state of its own.
#include "contracts/system_idle_state.h"
#include "yzo/event_dispatcher.h"
#include "yzo/object.h"

namespace product::facade {

class ScreenSaverStateDispatcher
    : public yzo::object::Combine<yzo::object::Ifaces<product_platform::IScreenSaverState>,
                                  yzo::EventDispatcher2<IScreenSaverStateEventsSubscription, IScreenSaverStateEvents>>,
      private yzo::TracerProvider {
 public:
  explicit ScreenSaverStateDispatcher(yzo::IServiceLocator* locator) : yzo::TracerProvider(locator) {}

  yzo::result_t SetScreenSaverState(bool running) override;
};

}  // namespace product::facade
