#pragma once
// yzo::EventFanOut: the subscriber list of an object that implements its events interface itself.
// A call of one of the object's events operations is passed on, with the same arguments, to every
// subscriber; the object's own code raises its events only through that interface:
//
//   class StateImpl : public yzo::SimpleObjectBase<IStateController, IStateEvents,
//                                                  yzo::EventFanOut<IStateEventsSubscription, IStateEvents>> {
//     yzo::result_t OnChanged(const State& state) override { return FanOut<&IStateEvents::OnChanged>(state); }
//   };
#include "yzo/event_dispatcher.h"

namespace yzo {

template <class ISubscription, class IEvents>
class EventFanOut : public EventDispatcher2<ISubscription, IEvents> {
 public:
  // Calls Event with args on every subscriber listed when the call began, in list order, each
  // pinned around its own call and with no lock held. The subscribers' results are ignored: 0.
  template <auto Event, class... Args>
  result_t FanOut(const Args&... args) {
    this->ForEachSubscriber([&](IEvents* subscriber) { static_cast<void>((subscriber->*Event)(args...)); });
    return eOk;
  }
};

}  // namespace yzo
