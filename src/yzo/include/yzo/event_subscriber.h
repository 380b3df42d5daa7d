#pragma once
// EventSubscriber: a client's record of one subscription {event source, subscriber}. The source is
// held with one reference; the subscriber is not (it is usually the client itself).
#include <utility>

#include "yzo/object.h"

namespace yzo {

template <class ISubscription, class IEvents>
class EventSubscriber {
 public:
  EventSubscriber() noexcept = default;
  EventSubscriber(const EventSubscriber&) = delete;
  EventSubscriber& operator=(const EventSubscriber&) = delete;
  ~EventSubscriber() { Unsubscribe(); }

  // Subscribes subscriber to source; 0x80000067 when a subscription is held already, and the
  // source's failure with nothing held when it refuses.
  result_t Subscribe(ISubscription* source, IEvents* subscriber) noexcept {
    if (m_subscription) return eAlreadyDone;
    if (!source || !subscriber) return eInvalidArgument;
    const result_t r = source->Subscribe(subscriber);
    if (Failed(r)) return r;
    m_subscription = intrusive_ptr<ISubscription>(source);
    m_subscriber = subscriber;
    return r;
  }

  // Undoes the subscription held, if any; the source's answer, or 0 when nothing was held.
  result_t Unsubscribe() noexcept {
    intrusive_ptr<ISubscription> subscription = std::move(m_subscription);
    IEvents* subscriber = std::exchange(m_subscriber, nullptr);
    if (!subscription || !subscriber) return eOk;
    return subscription->Unsubscribe(subscriber);
  }

  bool IsSubscribed() const noexcept { return static_cast<bool>(m_subscription); }

 private:
  intrusive_ptr<ISubscription> m_subscription;
  IEvents* m_subscriber = nullptr;
};

}  // namespace yzo
