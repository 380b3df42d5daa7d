#pragma once
// yzo::EventDispatcher2: the subscriber list behind an event source, embedded in its owner and
// exposed as the owner's subscription interface. Deliveries pin the subscriber being called, so a
// subscriber that goes away during a delivery is released only when that delivery has left it.
#include <cstdint>
#include <utility>

#include "yzo/interfaces.h"
#include "yzo/object.h"
#include "yzo/sync.h"
#include "yzo/types/vector.h"

namespace yzo {

namespace detail {
// The deliveries running on the current thread, innermost first, so that a waiting unsubscribe
// can tell that it would wait for itself.
struct ActiveDelivery {
  const void* dispatcher;
  std::uint32_t index;
  ActiveDelivery* outer;
};
ActiveDelivery*& CurrentThreadDeliveries() noexcept;
bool IsDeliveringOnCurrentThread(const void* dispatcher, std::uint32_t index) noexcept;
}  // namespace detail

template <class ISubscription, class IEvents>
class EventDispatcher2 : public ISubscription {
 public:
  using interface_list = object::type_list<ISubscription>;

  struct SubscriberEntry {
    IEvents* subscriber;
    IEvents* pendingRelease;
    std::uint32_t useCount;
    HANDLE* waitEvent;
    std::uint32_t tag;

    bool IsFree() const noexcept { return !subscriber && !pendingRelease && !useCount && !waitEvent; }
    // Drops one pin; at the last one, wakes a waiting unsubscribe and hands out a pending release.
    IEvents* Unpin() noexcept {
      if (--useCount != 0) return nullptr;
      if (waitEvent) {
        ::SetEvent(*waitEvent);
        waitEvent = nullptr;
      }
      if (!subscriber) tag = 0;
      return std::exchange(pendingRelease, nullptr);
    }
  };
  static_assert(sizeof(SubscriberEntry) == 20);

  // Walks the subscribers that were listed when the walk began, pinning the current one.
  class SubscriberIterator {
   public:
    explicit SubscriberIterator(EventDispatcher2& dispatcher) noexcept : m_dispatcher(&dispatcher) {}
    SubscriberIterator(const SubscriberIterator&) = delete;
    SubscriberIterator& operator=(const SubscriberIterator&) = delete;
    ~SubscriberIterator() {
      if (!m_current) return;
      IEvents* released;
      {
        CriticalSectionGuard guard(m_dispatcher->m_lock);
        released = m_dispatcher->m_entries[m_index].Unpin();
      }
      Unlink();
      if (released) released->Release();
    }

    bool MoveNext() noexcept {
      IEvents* released = nullptr;
      if (m_current) Unlink();
      m_current = nullptr;
      if (m_index == m_end) return false;
      {
        CriticalSectionGuard guard(m_dispatcher->m_lock);
        auto& entries = m_dispatcher->m_entries;
        if (m_end == kNotStarted) {
          m_end = entries.size();
          m_index = 0;
        } else {
          released = entries[m_index].Unpin();
          ++m_index;
        }
        for (; m_index < m_end; ++m_index) {
          SubscriberEntry& entry = entries[m_index];
          if (entry.subscriber) {
            ++entry.useCount;
            m_current = entry.subscriber;
            break;
          }
        }
      }
      if (m_current) Link();
      if (released) released->Release();
      return m_current != nullptr;
    }

    IEvents* Current() const noexcept { return m_current; }

   private:
    static constexpr std::uint32_t kNotStarted = 0xffffffffu;

    void Link() noexcept {
      m_delivery = {m_dispatcher, m_index, detail::CurrentThreadDeliveries()};
      detail::CurrentThreadDeliveries() = &m_delivery;
    }
    void Unlink() noexcept {
      for (detail::ActiveDelivery** p = &detail::CurrentThreadDeliveries(); *p; p = &(*p)->outer) {
        if (*p == &m_delivery) {
          *p = m_delivery.outer;
          break;
        }
      }
    }

    std::uint32_t m_index = 0;
    std::uint32_t m_end = kNotStarted;
    EventDispatcher2* m_dispatcher;
    IEvents* m_current = nullptr;
    detail::ActiveDelivery m_delivery{};
  };

  EventDispatcher2() = default;
  EventDispatcher2(const EventDispatcher2&) = delete;
  EventDispatcher2& operator=(const EventDispatcher2&) = delete;
  ~EventDispatcher2() {
    for (SubscriberEntry& entry : m_entries) {
      if (entry.pendingRelease) entry.pendingRelease->Release();
      if (entry.subscriber) entry.subscriber->Release();
    }
  }

  result_t Subscribe(IEvents* subscriber) override {
    if (!subscriber) return eInvalidArgument;
    IEvents* released = nullptr;
    {
      CriticalSectionGuard guard(m_lock);
      SubscriberEntry* slot = nullptr;
      for (SubscriberEntry& entry : m_entries) {
        if (entry.IsFree()) {
          slot = &entry;
          break;
        }
      }
      if (!slot) {
        try {
          m_entries.push_back(SubscriberEntry{});
        } catch (...) {
          return eOutOfMemory;
        }
        slot = &m_entries[m_entries.size() - 1];
      }
      subscriber->AddRef();
      released = std::exchange(slot->subscriber, subscriber);
      slot->tag = *reinterpret_cast<const std::uint32_t*>(subscriber);
    }
    if (released) released->Release();
    return eOk;
  }

  // 0 when the subscriber was released, 1 when a delivery still calls it (the release follows
  // when that delivery leaves it), 0x8000004c for an unknown subscriber.
  result_t Unsubscribe(IEvents* subscriber) override { return Remove(subscriber, false); }

  // Unsubscribes and waits until no delivery calls the subscriber any more; a delivery on the
  // calling thread itself is not waited for (it would wait for itself), as Unsubscribe.
  result_t UnsubscribeAndWait(IEvents* subscriber) { return Remove(subscriber, true); }

  // Calls f(subscriber) for every subscriber, outside the lock.
  template <class F>
  void ForEachSubscriber(F&& f) {
    SubscriberIterator it(*this);
    while (it.MoveNext()) f(it.Current());
  }

 private:
  result_t Remove(IEvents* subscriber, bool wait) {
    IEvents* released = nullptr;
    IEvents* releasedNow = nullptr;
    HANDLE waitHandle = nullptr;
    result_t r = eNotFound;
    {
      CriticalSectionGuard guard(m_lock);
      for (std::uint32_t i = 0; i < m_entries.size(); ++i) {
        SubscriberEntry& entry = m_entries[i];
        if (entry.subscriber != subscriber) continue;
        if (entry.useCount == 0) {
          released = std::exchange(entry.subscriber, nullptr);
          entry.tag = 0;
          r = eOk;
        } else if (wait && !detail::IsDeliveringOnCurrentThread(this, i) && !entry.waitEvent &&
                   (waitHandle = ::CreateEventW(nullptr, TRUE, FALSE, nullptr)) != nullptr) {
          released = std::exchange(entry.subscriber, nullptr);
          entry.waitEvent = &waitHandle;
          r = eOk;
        } else {
          releasedNow = std::exchange(entry.pendingRelease, std::exchange(entry.subscriber, nullptr));
          r = eFalse;
        }
        break;
      }
    }
    if (waitHandle) {
      ::WaitForSingleObject(waitHandle, INFINITE);
      ::CloseHandle(waitHandle);
    }
    if (releasedNow) releasedNow->Release();
    if (released) released->Release();
    return r;
  }

  CriticalSection m_lock;
  types::vector_t<SubscriberEntry> m_entries;
};

}  // namespace yzo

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
