#pragma once
// product::facade::tray::EventWaitDispatcher: an event dispatcher whose Unsubscribe waits until a
// notification running for the subscriber has returned, so that a subscriber that has
// unsubscribed is never called afterwards and holds no reference from the list.
#include "yzo/event_dispatcher.h"

namespace product::facade::tray {

template <class ISubscription, class IEvents>
class EventWaitDispatcher : public yzo::EventDispatcher2<ISubscription, IEvents> {
 public:
  // 0 once the subscriber is out and released, 0x8000004c when it was not subscribed. Called from
  // the subscriber's own notification on the delivering thread, it cannot wait for itself: it
  // answers 1 and the release follows that notification, as EventDispatcher2 does.
  yzo::result_t Unsubscribe(IEvents* subscriber) override { return this->UnsubscribeAndWait(subscriber); }
};

}  // namespace product::facade::tray
