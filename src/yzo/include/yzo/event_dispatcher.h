#pragma once
// yzo::EventDispatcher2: the subscriber list behind an event source, embedded in its owner and
// exposed as the owner's subscription interface.
//
// Pin protocol. A delivery takes no lock. It pins an entry with an interlocked increment of the
// entry's useCount, then reads the subscriber, calls it and unpins with an interlocked decrement.
// Unsubscribe, under the lock, first clears the subscriber and then reads useCount. Both sides
// are sequentially consistent (Dekker's pattern), so either the delivery reads the cleared
// subscriber and makes no call, or Unsubscribe sees the pin: it then sets kHandOver in useCount
// (a compare-exchange that fails once the pins are gone, in which case it releases at once) and
// parks the subscriber in pendingRelease, or its wait event in waitEvent. The unpin that leaves
// exactly kHandOver takes the lock and, if useCount still is exactly kHandOver, clears it and
// takes the parked work, which it releases or signals after leaving the lock; if a delivery has
// pinned the entry again meanwhile, the work is left to that delivery's unpin. A pin taken after
// the clear can only read a null or a newer subscriber, so nothing it calls is parked.
// ABA: an entry is reused only when it is free (no subscriber, nothing parked, useCount 0), so
// parked work always belongs to the subscription that the pins in the count may have read, and a
// late unpinner's compare-exchange can only succeed while no pin at all is taken.
// Entries live in segments that never move, so deliveries read them while others subscribe. Each
// thread chains its deliveries in progress from a TLS slot, so that a waiting unsubscribe can tell
// that the pin it would wait for is held by its own thread.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "yzo/allocator.h"
#include "yzo/interfaces.h"
#include "yzo/object.h"
#include "yzo/sync.h"

namespace yzo {

namespace detail {

// A delivery in progress on the calling thread: the entry it pins now (null between calls).
struct DeliveryRecord {
  void* pinned;
  DeliveryRecord* next;
};

// The calling thread's chain of deliveries, headed in a TLS slot. Every delivery reads and writes
// the head, so the slot is read from the thread's TEB as TlsGetValue does, without the call.
class DeliveryChain {
 public:
  // The slot, taken at the first use and given back when the module unloads;
  // TLS_OUT_OF_INDEXES when none could be had, and the chain is then always empty.
  static DWORD Slot() noexcept {
    static const SlotOwner owner;
    return owner.slot;
  }

  static DeliveryRecord* Head(DWORD slot) noexcept {
    if (slot < kTebSlots) return static_cast<DeliveryRecord*>(TebSlots()[slot]);
    if (slot == TLS_OUT_OF_INDEXES) return nullptr;
    const DWORD error = ::GetLastError();
    auto* head = static_cast<DeliveryRecord*>(::TlsGetValue(slot));
    ::SetLastError(error);
    return head;
  }

  static void Push(DWORD slot, DeliveryRecord& record) noexcept {
    record.next = Head(slot);
    SetHead(slot, &record);
  }

  // Records leave in any order: iterators of one thread may overlap.
  static void Remove(DWORD slot, DeliveryRecord& record) noexcept {
    DeliveryRecord* head = Head(slot);
    if (head == &record) return SetHead(slot, record.next);
    for (DeliveryRecord* r = head; r; r = r->next) {
      if (r->next == &record) {
        r->next = record.next;
        return;
      }
    }
  }

 private:
  static constexpr DWORD kTebSlots = 64;

  struct SlotOwner {
    DWORD slot = ::TlsAlloc();
    ~SlotOwner() {
      if (slot != TLS_OUT_OF_INDEXES) ::TlsFree(slot);
    }
  };

  // The calling thread's TEB is at fs:0x18 (NtCurrentTeb, whose intrinsic trips GCC's bounds check).
  static PVOID* TebSlots() noexcept {
    TEB* teb;
    __asm__("movl %%fs:0x18, %0" : "=r"(teb));
    return teb->TlsSlots;
  }

  static void SetHead(DWORD slot, DeliveryRecord* head) noexcept {
    if (slot < kTebSlots) {
      TebSlots()[slot] = head;
    } else if (slot != TLS_OUT_OF_INDEXES) {
      const DWORD error = ::GetLastError();
      ::TlsSetValue(slot, head);
      ::SetLastError(error);
    }
  }
};

}  // namespace detail

// Entries in segments that never move (segment k holds 4 << k entries).
template <class Entry>
class StableEntries {
 public:
  StableEntries() = default;
  StableEntries(const StableEntries&) = delete;
  StableEntries& operator=(const StableEntries&) = delete;
  ~StableEntries() {
    for (std::uint32_t k = 0; k < kSegments; ++k) {
      Entry* segment = m_segments[k].load(std::memory_order_relaxed);
      if (!segment) break;
      std::destroy_n(segment, 4u << k);
      detail::ProcessHeapFree(segment);
    }
  }

  std::uint32_t size() const noexcept { return m_size.load(std::memory_order_acquire); }
  Entry& operator[](std::uint32_t i) noexcept {
    const std::uint32_t k = SegmentOf(i);
    return m_segments[k].load(std::memory_order_acquire)[i - First(k)];
  }
  // Calls f(entry) for the entries [0, end) in order, segment by segment.
  template <class F>
  void ForEach(std::uint32_t end, F&& f) {
    for (std::uint32_t k = 0, first = 0; first < end; first += 4u << k, ++k) {
      Entry* segment = m_segments[k].load(std::memory_order_acquire);
      const std::uint32_t count = std::min(end - first, 4u << k);
      for (std::uint32_t j = 0; j < count; ++j) f(segment[j]);
    }
  }
  // Appends a value-initialized entry; the caller holds the dispatcher's lock. Throws std::bad_alloc.
  Entry& append() {
    const std::uint32_t i = m_size.load(std::memory_order_relaxed);
    const std::uint32_t k = SegmentOf(i);
    if (k >= kSegments) throw std::bad_alloc();
    if (i == First(k)) {
      void* block = detail::ProcessHeapAlloc(sizeof(Entry) * (std::size_t(4) << k));
      if (!block) throw std::bad_alloc();
      Entry* segment = static_cast<Entry*>(block);
      for (std::uint32_t j = 0; j < 4u << k; ++j) new (segment + j) Entry{};
      m_segments[k].store(segment, std::memory_order_release);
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
    // Set in useCount while pendingRelease or waitEvent waits for the last unpin.
    static constexpr std::uint32_t kHandOver = 0x80000000u;

    std::atomic<IEvents*> subscriber;     // written under the lock, read by deliveries without it
    IEvents* pendingRelease;              // unsubscribed while pinned; released at the last unpin
    std::atomic<std::uint32_t> useCount;  // deliveries calling the subscriber now, and kHandOver
    HANDLE* waitEvent;                    // set by a waiting unsubscribe, signalled at the last unpin
    std::uint32_t tag;                    // the subscriber's first word, taken at subscription

    bool IsFree() const noexcept {
      return !subscriber.load(std::memory_order_relaxed) && !pendingRelease &&
             useCount.load(std::memory_order_relaxed) == 0 && !waitEvent;
    }
  };
  static_assert(sizeof(SubscriberEntry) == 20);

 private:
  // One delivery: pins one entry at a time, and is listed in the calling thread's chain while it
  // lasts. A pin left at its end (an event call that threw) is undone then.
  class Delivery {
   public:
    explicit Delivery(EventDispatcher2& dispatcher) noexcept
        : m_dispatcher(&dispatcher), m_slot(detail::DeliveryChain::Slot()) {
      detail::DeliveryChain::Push(m_slot, m_record);
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;
    ~Delivery() {
      Unpin();
      detail::DeliveryChain::Remove(m_slot, m_record);
    }

    // The entry's subscriber, pinned; null when the entry has none.
    IEvents* Pin(SubscriberEntry& entry) noexcept {
      if (!entry.subscriber.load(std::memory_order_relaxed)) return nullptr;  // free: no pin needed
      m_record.pinned = &entry;
      entry.useCount.fetch_add(1, std::memory_order_seq_cst);
      IEvents* subscriber = entry.subscriber.load(std::memory_order_seq_cst);
      if (!subscriber) Unpin();
      return subscriber;
    }

    void Unpin() noexcept {
      auto* entry = static_cast<SubscriberEntry*>(m_record.pinned);
      if (!entry) return;
      m_record.pinned = nullptr;
      if (entry->useCount.fetch_sub(1, std::memory_order_seq_cst) == (SubscriberEntry::kHandOver | 1))
        m_dispatcher->HandOver(*entry);
    }

   private:
    EventDispatcher2* m_dispatcher;
    const DWORD m_slot;
    detail::DeliveryRecord m_record{nullptr, nullptr};
  };

 public:
  // Walks the subscribers that were listed at its first step, pinning each one only around its
  // own call. A subscriber that unsubscribes before the walk reaches it is not called. One thread
  // uses an iterator from its first step to its end.
  class SubscriberIterator {
   public:
    explicit SubscriberIterator(EventDispatcher2& dispatcher) noexcept : m_dispatcher(&dispatcher) {}
    SubscriberIterator(const SubscriberIterator&) = delete;
    SubscriberIterator& operator=(const SubscriberIterator&) = delete;

    bool MoveNext() noexcept {
      m_current = nullptr;
      if (m_end == kNotStarted) {
        m_end = m_dispatcher->m_entries.size();
        if (m_end != 0) m_delivery.emplace(*m_dispatcher);
      } else if (m_delivery) {
        m_delivery->Unpin();
      }
      while (m_index < m_end) {
        m_current = m_delivery->Pin(m_dispatcher->m_entries[m_index++]);
        if (m_current) return true;
      }
      m_delivery.reset();
      return false;
    }

    IEvents* Current() const noexcept { return m_current; }

   private:
    static constexpr std::uint32_t kNotStarted = 0xffffffffu;

    EventDispatcher2* m_dispatcher;
    std::uint32_t m_index = 0;
    std::uint32_t m_end = kNotStarted;
    IEvents* m_current = nullptr;
    std::optional<Delivery> m_delivery;
  };

  EventDispatcher2() = default;
  EventDispatcher2(const EventDispatcher2&) = delete;
  EventDispatcher2& operator=(const EventDispatcher2&) = delete;
  ~EventDispatcher2() {
    m_entries.ForEach(m_entries.size(), [](SubscriberEntry& entry) {
      if (entry.pendingRelease) entry.pendingRelease->Release();
      if (IEvents* s = entry.subscriber.load(std::memory_order_relaxed)) s->Release();
    });
  }

  // Keeps one reference; the same subscriber may be listed twice and is then called twice.
  result_t Subscribe(IEvents* subscriber) override {
    if (!subscriber) return eInvalidArgument;
    CriticalSectionGuard guard(m_lock);
    SubscriberEntry* slot = nullptr;
    for (std::uint32_t i = 0, n = m_entries.size(); i < n && !slot; ++i)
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

  // 0 when the subscriber was released, 1 when a delivery is calling it (the release follows
  // when that call returns), 0x8000004c for an unknown subscriber.
  result_t Unsubscribe(IEvents* subscriber) override {
    intrusive_ptr<IEvents> released;
    return Remove(subscriber, false, released);
  }

  // As Unsubscribe, but the reference that would be released now goes to released, for a caller
  // that holds locks of its own and releases it after leaving them.
  result_t Unsubscribe(IEvents* subscriber, intrusive_ptr<IEvents>& released) {
    return Remove(subscriber, false, released);
  }

  // Unsubscribes and waits until no delivery is calling the subscriber; then 0. A call of it on
  // the calling thread itself is not waited for (it would wait for itself): that case answers as
  // Unsubscribe does. Without a wait event (none can be made) it yields until the last pin goes.
  result_t UnsubscribeAndWait(IEvents* subscriber) {
    intrusive_ptr<IEvents> released;
    return Remove(subscriber, true, released);
  }

  // Calls f(subscriber) for every subscriber listed when the call began, with no lock held.
  template <class F>
  void ForEachSubscriber(F&& f) {
    const std::uint32_t end = m_entries.size();
    if (end == 0) return;
    Delivery delivery(*this);
    m_entries.ForEach(end, [&](SubscriberEntry& entry) {
      if (IEvents* subscriber = delivery.Pin(entry)) {
        f(subscriber);
        delivery.Unpin();
      }
    });
  }

  // The entries in use, counted under the lock: those with a subscriber, and those whose
  // unsubscribed subscriber a delivery still pins.
  std::uint32_t CountEntriesInUse() noexcept {
    CriticalSectionGuard guard(m_lock);
    std::uint32_t count = 0;
    m_entries.ForEach(m_entries.size(), [&](const SubscriberEntry& entry) { count += entry.IsFree() ? 0 : 1; });
    return count;
  }

  // The number of entries, free ones included (entries are never removed).
  std::uint32_t EntryCount() const noexcept { return m_entries.size(); }

 private:
  // Under the lock, after the subscriber was cleared: whether a pin is taken, in which case
  // kHandOver is set and the last unpin hands over what is parked in the entry.
  static bool MarkHandOver(SubscriberEntry& entry) noexcept {
    std::uint32_t count = entry.useCount.load(std::memory_order_seq_cst);
    while ((count & ~SubscriberEntry::kHandOver) != 0) {
      if (entry.useCount.compare_exchange_weak(count, count | SubscriberEntry::kHandOver, std::memory_order_seq_cst))
        return true;
    }
    return false;
  }

  result_t Remove(IEvents* subscriber, bool wait, intrusive_ptr<IEvents>& released) {
    IEvents* handedOut = nullptr;
    HANDLE waitHandle = nullptr;
    unique_handle waitEvent;
    SubscriberEntry* yieldFor = nullptr;
    result_t r = eNotFound;
    {
      CriticalSectionGuard guard(m_lock);
      for (std::uint32_t i = 0, n = m_entries.size(); i < n; ++i) {
        SubscriberEntry& entry = m_entries[i];
        if (entry.subscriber.load(std::memory_order_relaxed) != subscriber) continue;
        entry.subscriber.store(nullptr, std::memory_order_seq_cst);
        if (!MarkHandOver(entry)) {
          entry.tag = 0;
          handedOut = subscriber;
          r = eOk;
        } else if (wait && !IsPinnedByThisThread(entry)) {
          waitHandle = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
          if (waitHandle) {
            waitEvent.reset(waitHandle);
            entry.waitEvent = &waitHandle;
          } else {
            // Nothing parked: the last unpin only clears kHandOver, which ends the yielding.
            yieldFor = &entry;
          }
          handedOut = subscriber;
          r = eOk;
        } else {
          handedOut = std::exchange(entry.pendingRelease, subscriber);
          r = eFalse;
        }
        break;
      }
    }
    if (waitHandle) ::WaitForSingleObject(waitHandle, INFINITE);
    // Entries never move; kHandOver stays set until the last pin of the subscription is gone.
    if (yieldFor)
      while (yieldFor->useCount.load(std::memory_order_seq_cst) & SubscriberEntry::kHandOver) ::SwitchToThread();
    released = intrusive_ptr<IEvents>::attach(handedOut);
    return r;
  }

  // The last unpin of an entry marked kHandOver: wakes the waiting unsubscribe and releases the
  // pending subscriber, both after leaving the lock.
  void HandOver(SubscriberEntry& entry) noexcept {
    IEvents* released = nullptr;
    HANDLE wake = nullptr;
    {
      CriticalSectionGuard guard(m_lock);
      std::uint32_t expected = SubscriberEntry::kHandOver;
      if (!entry.useCount.compare_exchange_strong(expected, 0, std::memory_order_seq_cst)) return;
      released = std::exchange(entry.pendingRelease, nullptr);
      if (entry.waitEvent) wake = *std::exchange(entry.waitEvent, nullptr);
      entry.tag = 0;
    }
    if (wake) ::SetEvent(wake);
    if (released) released->Release();
  }

  // Under the lock: whether a delivery on the calling thread pins entry. Without a TLS slot that
  // cannot be told, and the answer is yes (not waiting is the safe side).
  static bool IsPinnedByThisThread(const SubscriberEntry& entry) noexcept {
    if (detail::DeliveryChain::Slot() == TLS_OUT_OF_INDEXES) return true;
    for (const detail::DeliveryRecord* r = detail::DeliveryChain::Head(detail::DeliveryChain::Slot()); r; r = r->next)
      if (r->pinned == &entry) return true;
    return false;
  }

  CriticalSection m_lock;
  StableEntries<SubscriberEntry> m_entries;
};

}  // namespace yzo
