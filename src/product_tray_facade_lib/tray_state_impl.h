#pragma once
// product::facade::tray::TrayStateImpl: the meeting point of trays that announce that they have
// connected and the components that wait for a tray.
#include "contracts/tray_state.h"
#include "product_tray_facade_lib/event_wait_dispatcher.h"
#include "yzo/object.h"

namespace product::facade::tray {

class TrayStateImpl : public yzo::object::Combine<yzo::object::Ifaces<ITrayStateProvider>,
                                                  EventWaitDispatcher<ITrayStateEventSubscription, ITrayStateEvent>>,
                      public yzo::TracerProvider {
 public:
  explicit TrayStateImpl(yzo::IServiceLocator* locator) : yzo::TracerProvider(locator) {}

  // Traces the state; eConnected calls OnConnected of every subscriber listed when the walk
  // begins, with no lock held. A null state answers 0x80000046.
  yzo::result_t SetState(const ETrayState* state) override;
};

}  // namespace product::facade::tray
