#pragma once
// yzo::EventDispatcher2: the subscriber list behind an event source, embedded in its owner and
// exposed as the owner's subscription interface. A delivery pins the subscribers it covers, so a
// subscriber that goes away during a delivery is released only when that delivery has ended.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "yzo/interfaces.h"
#include "yzo/object.h"
#include "yzo/allocator.h"
#include "yzo/sync.h"

namespace yzo {

namespace detail {
// A delivery in progress, listed in its dispatcher (under the dispatcher's lock) so that a waiting
// unsubscribe can tell that it would wait for itself.
struct ActiveDelivery {
  std::uint32_t thread;
  std::uint32_t end;  // the delivery pins the entries [0, end)
  ActiveDelivery* next;
};
}  // namespace detail

// Entries live in segments that never move (segment k holds 4 << k entries), so that a delivery
// reads them without the lock while other threads subscribe.
template <class Entry>
class StableEntries {
 public:
  StableEntries() = default;
  StableEntries(const StableEntries&) = delete;
  StableEntries& operator=(const StableEntries&) = delete;
  ~StableEntries() {
    for (auto& segment : m_segments) detail::ProcessHeapFree(segment.load(std::memory_order_relaxed));
  }

  std::uint32_t size() const noexcept { return m_size.load(std::memory_order_acquire); }
  Entry& operator[](std::uint32_t i) noexcept {
    const std::uint32_t k = SegmentOf(i);
    return m_segments[k].load(std::memory_order_acquire)[i - First(k)];
  }
  // Calls f(entry) for the entries [0, end) in order, segment by segment.
  template <class F>
  void ForEach(std::uint32_t end, F&& f) noexcept {
    for (std::uint32_t k = 0, first = 0; first < end; first += 4u << k, ++k) {
      Entry* segment = m_segments[k].load(std::memory_order_acquire);
      const std::uint32_t count = std::min(end - first, 4u << k);
      for (std::uint32_t j = 0; j < count; ++j) f(segment[j]);
    }
  }
  // Appends a zeroed entry; the caller holds the dispatcher's lock. Throws std::bad_alloc.
  Entry& append() {
    const std::uint32_t i = m_size.load(std::memory_order_relaxed);
    const std::uint32_t k = SegmentOf(i);
    if (k >= kSegments) throw std::bad_alloc();
    if (i == First(k)) {
      void* block = detail::ProcessHeapAlloc(sizeof(Entry) * (std::size_t(4) << k));
      if (!block) throw std::bad_alloc();
      std::memset(block, 0, sizeof(Entry) * (std::size_t(4) << k));
      m_segments[k].store(static_cast<Entry*>(block), std::memory_order_release);
    }
    m_size.store(i + 1, std::memory_order_release);
    return (*this)[i];
  }

 private:
  static constexpr std::uint32_t kSegments = 26;
  static std::uint32_t SegmentOf(std::uint32_t i) noexcept { return 31 - __builtin_clz(i / 4 + 1); }
  static std::uint32_t First(std::uint32_t k) noexcept { return 4 * ((1u << k) - 1); }

  std::atomic<Entry*> m_segments[kSegments] = {};
  std::atomic<std::uint32_t> m_size{0};
};

template <class ISubscription, class IEvents>
class EventDispatcher2 : public ISubscription {
 public:
  using interface_list = object::type_list<ISubscription>;

  // 20 bytes. An entry is free when subscriber, pendingRelease, useCount and waitEvent are all 0.
  struct SubscriberEntry {
    std::atomic<IEvents*> subscriber;  // read without the lock by deliveries
    IEvents* pendingRelease;           // unsubscribed while pinned; released at the last unpin
    std::uint32_t useCount;            // deliveries that pin the entry
    HANDLE* waitEvent;                 // set by a waiting unsubscribe, signalled at the last unpin
    std::uint32_t tag;                 // the subscriber's first word, taken at subscription

    bool IsFree() const noexcept {
      return !subscriber.load(std::memory_order_relaxed) && !pendingRelease && !useCount && !waitEvent;
    }
    // Drops one pin; at the last one, wakes a waiting unsubscribe and hands out a pending release.
    IEvents* Unpin() noexcept {
      if (--useCount != 0) return nullptr;
      if (waitEvent) {
        ::SetEvent(*waitEvent);
        waitEvent = nullptr;
      }
      if (!subscriber.load(std::memory_order_relaxed)) tag = 0;
      return std::exchange(pendingRelease, nullptr);
    }
  };
  static_assert(sizeof(SubscriberEntry) == 20);

  // Walks the subscribers that were listed when the walk began. The first step pins every entry
  // listed then, under one lock, and the end of the walk unpins them under one lock: a subscriber
  // that unsubscribes meanwhile is skipped if not yet reached and released only after the walk,
  // and an entry cannot be reused by a new subscriber while a walk covers it.
  class SubscriberIterator {
   public:
    explicit SubscriberIterator(EventDispatcher2& dispatcher) noexcept : m_dispatcher(&dispatcher) {}
    SubscriberIterator(const SubscriberIterator&) = delete;
    SubscriberIterator& operator=(const SubscriberIterator&) = delete;
    ~SubscriberIterator() {
      if (m_end != kNotStarted) Finish();
    }

    bool MoveNext() noexcept {
      m_current = nullptr;
      if (m_end == kNotStarted) {
        Start();
      } else if (m_index < m_end) {
        ++m_index;
      }
      for (; m_index < m_end; ++m_index) {
        m_current = m_dispatcher->m_entries[m_index].subscriber.load(std::memory_order_acquire);
        if (m_current) return true;
      }
      return false;
    }

    IEvents* Current() const noexcept { return m_current; }

    // The whole walk at once: f(subscriber) for each subscriber not yet visited.
    template <class F>
    void Walk(F& f) {
      if (m_end == kNotStarted) Start();
      m_dispatcher->m_entries.ForEach(m_end, [&](SubscriberEntry& entry) {
        if (IEvents* s = entry.subscriber.load(std::memory_order_acquire)) f(s);
      });
      m_index = m_end;
      m_current = nullptr;
    }

   private:
    static constexpr std::uint32_t kNotStarted = 0xffffffffu;

    void Start() noexcept {
      m_index = 0;
      const std::uint32_t thread = ::GetCurrentThreadId();
      CriticalSectionGuard guard(m_dispatcher->m_lock);
      m_end = m_dispatcher->m_entries.size();
      m_dispatcher->m_entries.ForEach(m_end, [](SubscriberEntry& entry) { ++entry.useCount; });
      m_delivery = {thread, m_end, m_dispatcher->m_deliveries};
      m_dispatcher->m_deliveries = &m_delivery;
    }

    void Finish() noexcept {
      // Releases happen outside the lock; a few at a time, since most walks hand out none.
      IEvents* released[8];
      std::uint32_t unpinned = 0;
      bool unlisted = false;
      do {
        std::uint32_t count = 0;
        {
          CriticalSectionGuard guard(m_dispatcher->m_lock);
          if (!std::exchange(unlisted, true)) {
            for (detail::ActiveDelivery** p = &m_dispatcher->m_deliveries; *p; p = &(*p)->next) {
              if (*p == &m_delivery) {
                *p = m_delivery.next;
                break;
              }
            }
          }
          for (; unpinned < m_end && count < 8; ++unpinned)
            if (IEvents* r = m_dispatcher->m_entries[unpinned].Unpin()) released[count++] = r;
        }
        for (std::uint32_t i = 0; i < count; ++i) released[i]->Release();
      } while (unpinned < m_end);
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
    for (std::uint32_t i = 0; i < m_entries.size(); ++i) {
      SubscriberEntry& entry = m_entries[i];
      if (entry.pendingRelease) entry.pendingRelease->Release();
      if (IEvents* s = entry.subscriber.load(std::memory_order_relaxed)) s->Release();
    }
  }

  // Keeps one reference; the same subscriber may be listed twice and is then called twice.
  result_t Subscribe(IEvents* subscriber) override {
    if (!subscriber) return eInvalidArgument;
    CriticalSectionGuard guard(m_lock);
    SubscriberEntry* slot = nullptr;
    for (std::uint32_t i = 0; i < m_entries.size() && !slot; ++i)
      if (m_entries[i].IsFree()) slot = &m_entries[i];
    if (!slot) {
      try {
        slot = &m_entries.append();
      } catch (...) {
        return eOutOfMemory;
      }
    }
    subscriber->AddRef();
    slot->tag = *reinterpret_cast<const std::uint32_t*>(subscriber);
    slot->subscriber.store(subscriber, std::memory_order_release);
    return eOk;
  }

  // 0 when the subscriber was released, 1 when a delivery still covers it (the release follows
  // when that delivery ends), 0x8000004c for an unknown subscriber.
  result_t Unsubscribe(IEvents* subscriber) override { return Remove(subscriber, false); }

  // Unsubscribes and waits until no delivery covers the subscriber any more; a delivery on the
  // calling thread itself is not waited for (it would wait for itself): that case answers as
  // Unsubscribe does.
  result_t UnsubscribeAndWait(IEvents* subscriber) { return Remove(subscriber, true); }

  // Calls f(subscriber) for every subscriber listed when the call began, outside the lock.
  template <class F>
  void ForEachSubscriber(F&& f) {
    SubscriberIterator it(*this);
    it.Walk(f);
  }

 private:
  result_t Remove(IEvents* subscriber, bool wait) {
    IEvents* released = nullptr;
    HANDLE waitHandle = nullptr;
    result_t r = eNotFound;
    {
      CriticalSectionGuard guard(m_lock);
      for (std::uint32_t i = 0; i < m_entries.size(); ++i) {
        SubscriberEntry& entry = m_entries[i];
        if (entry.subscriber.load(std::memory_order_relaxed) != subscriber) continue;
        entry.subscriber.store(nullptr, std::memory_order_release);
        if (entry.useCount == 0) {
          entry.tag = 0;
          released = subscriber;
          r = eOk;
        } else if (wait && !entry.waitEvent && !IsDeliveringOnCurrentThread(i) &&
                   (waitHandle = ::CreateEventW(nullptr, TRUE, FALSE, nullptr)) != nullptr) {
          entry.waitEvent = &waitHandle;
          released = subscriber;
          r = eOk;
        } else {
          released = std::exchange(entry.pendingRelease, subscriber);
          r = eFalse;
        }
        break;
      }
    }
    if (waitHandle) {
      ::WaitForSingleObject(waitHandle, INFINITE);
      ::CloseHandle(waitHandle);
    }
    if (released) released->Release();
    return r;
  }

  // Called with the lock held.
  bool IsDeliveringOnCurrentThread(std::uint32_t index) const noexcept {
    const std::uint32_t thread = ::GetCurrentThreadId();
    for (const detail::ActiveDelivery* d = m_deliveries; d; d = d->next)
      if (d->thread == thread && index < d->end) return true;
    return false;
  }

  CriticalSection m_lock;
  StableEntries<SubscriberEntry> m_entries;
  detail::ActiveDelivery* m_deliveries = nullptr;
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
