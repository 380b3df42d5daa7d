#pragma once
// product::facade::TValueNotifier: an event source that keeps a current value.
#include <utility>

#include "yzo/event_dispatcher.h"
#include "yzo/sync.h"

namespace product::facade {

// An event source with a current value: SetValue calls Event on every subscriber with the new
// value when it differs from the old one.
template <class T, class ISubscription, class IEvents, yzo::result_t (IEvents::*Event)(const T&)>
class TValueNotifier : public yzo::EventDispatcher2<ISubscription, IEvents> {
 public:
  explicit TValueNotifier(T initial = T()) : m_value(std::move(initial)) {}

  void SetValue(const T& value) {
    {
      yzo::CriticalSectionGuard guard(m_valueLock);
      if (m_value == value) return;
      m_value = value;
    }
    this->ForEachSubscriber([&](IEvents* subscriber) { (subscriber->*Event)(value); });
  }

  T GetValue() const {
    yzo::CriticalSectionGuard guard(m_valueLock);
    return m_value;
  }

 private:
  mutable yzo::CriticalSection m_valueLock;
  T m_value;
};

}  // namespace product::facade
