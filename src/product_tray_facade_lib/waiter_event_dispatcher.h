#pragma once
// product::facade::tray::WaiterEventDispatcher: an event source whose one ask at a time is
// delivered to every subscriber and waited for until a subscribed process responds or the last
// subscriber leaves. Each subscription keeps the process that made it (its WaiterEntry); only
// those processes may respond. A manual-reset event is signalled while no ask waits.
//
// The waiter lock guards the entries, the event and the delivery: a subscription and its entry
// are added and removed together under it, and the check for an outstanding ask, the new event
// and the delivery are one step under it, so at most one ask is ever outstanding.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "product_tray_facade_lib/session_info_utils.h"
#include "yzo/check.h"
#include "yzo/event_dispatcher.h"
#include "yzo/exception.h"
#include "yzo/sync.h"
#include "yzo/windows_error.h"

namespace product::facade::tray {

namespace waiter_detail {
inline constexpr char kSource[] = "waiter_event_dispatcher";
}

template <class ISubscription, class IEvents>
class WaiterEventDispatcher : public yzo::EventDispatcher2<ISubscription, IEvents> {
  using Base = yzo::EventDispatcher2<ISubscription, IEvents>;

 public:
  struct WaiterEntry {
    std::uint32_t clientProcessId;
    IEvents* subscriber;
  };

  // One ask: deliver is called for every subscriber (and for one that subscribes while the ask
  // waits); cancel ends the ask without an answer. After the wait, capture runs under the waiter
  // lock (so a later response cannot change what the ask returns), then finish for every
  // subscriber outside it. A second ask before the first has finished fails a check.
  void Ask(std::function<void(IEvents*)> deliver, std::function<void()> cancel, const std::function<void()>& capture,
           const std::function<void(IEvents*)>& finish) {
    HANDLE event = nullptr;
    {
      yzo::CriticalSectionGuard guard(m_waiterLock);
      YZO_CHECK_AT(waiter_detail::kSource, 31, !m_asking && !OutstandingLocked());
      m_deliver = std::move(deliver);
      m_cancel = std::move(cancel);
      std::uint32_t live = 0;
      this->ForEachSubscriber([&](IEvents*) { ++live; });
      if (live == 0) {
        m_cancel();
        capture();
        return;
      }
      HANDLE created = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
      if (!created)
        yzo::ThrowCheckResultFailed(waiter_detail::kSource, 36, windows_helpers::LastErrorFailureResult(), nullptr);
      m_event.reset(created);
      m_asking = true;
      try {
        this->ForEachSubscriber([&](IEvents* subscriber) {
          YZO_CHECK_AT(waiter_detail::kSource, 43, HasEntryLocked(subscriber));
          m_deliver(subscriber);
        });
      } catch (...) {
        // An ask that could not be delivered is over: nothing may stay waiting for it.
        m_cancel();
        ::SetEvent(m_event.get());
        m_asking = false;
        throw;
      }
      event = m_event.get();
    }
    // The event stays open: only a new ask replaces it, and no other ask starts while this runs.
    const DWORD wait = ::WaitForSingleObject(event, INFINITE);
    {
      yzo::CriticalSectionGuard guard(m_waiterLock);
      capture();
    }
    this->ForEachSubscriber([&](IEvents* subscriber) { finish(subscriber); });
    {
      yzo::CriticalSectionGuard guard(m_waiterLock);
      m_asking = false;
    }
    CheckWait(54, wait);
  }

  // A response of the calling client's process: setter runs under the waiter lock and the event
  // is signalled; a process without a subscription fails a check, and there is no event to
  // signal before the first ask that found a subscriber.
  void CheckSubscriberResponse(const std::function<void()>& setter, const char* signalFailure) {
    const std::uint32_t client = SessionInfoUtils::GetClientProcessId();
    yzo::CriticalSectionGuard guard(m_waiterLock);
    const bool subscribed = std::any_of(m_entries.begin(), m_entries.end(),
                                        [&](const WaiterEntry& entry) { return entry.clientProcessId == client; });
    YZO_CHECK_AT(waiter_detail::kSource, 68, subscribed);
    // An ask already answered keeps the answer that ended it, until its asker has taken it.
    if (m_asking && !OutstandingLocked()) return;
    setter();
    if (!::SetEvent(m_event.get()))
      yzo::ThrowCheckResultFailed(waiter_detail::kSource, 71, windows_helpers::LastErrorFailureResult(), signalFailure);
  }

  // Lists the subscriber with the calling process; an ask that waits reaches it at once.
  void SubscribeWaiter(IEvents* subscriber) {
    const std::uint32_t client = SessionInfoUtils::GetClientProcessId();
    // Declared before the guard: a subscriber given back is released after the lock is left.
    yzo::intrusive_ptr<IEvents> released;
    yzo::CriticalSectionGuard guard(m_waiterLock);
    YZO_CHECK_RESULT_AT(waiter_detail::kSource, 80, Base::Subscribe(subscriber));
    try {
      m_entries.push_back({client, subscriber});
    } catch (...) {
      Base::Unsubscribe(subscriber, released);
      throw;
    }
    if (OutstandingLocked()) m_deliver(subscriber);
  }

  // Removes the subscriber and its entries; when the last one of an outstanding ask leaves, the
  // ask is cancelled. signalFailure is the text of a failed signal.
  void UnsubscribeWaiter(IEvents* subscriber, const char* signalFailure) {
    yzo::intrusive_ptr<IEvents> released;
    {
      yzo::CriticalSectionGuard guard(m_waiterLock);
      const yzo::result_t r = Base::Unsubscribe(subscriber, released);
      if (r == yzo::eNotFound) yzo::ThrowCheckResultFailed(waiter_detail::kSource, 95, r, nullptr);
      m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                     [&](const WaiterEntry& entry) { return entry.subscriber == subscriber; }),
                      m_entries.end());
      if (OutstandingLocked()) {
        std::uint32_t live = 0;
        this->ForEachSubscriber([&](IEvents*) { ++live; });
        YZO_CHECK_AT(waiter_detail::kSource, 102, m_entries.size() == live);
        if (m_entries.empty()) {
          m_cancel();
          if (!::SetEvent(m_event.get()))
            yzo::ThrowCheckResultFailed(waiter_detail::kSource, 106, windows_helpers::LastErrorFailureResult(),
                                        signalFailure);
        }
      }
    }
  }

 private:
  // Under the waiter lock: an event exists and is not signalled.
  bool OutstandingLocked() const {
    if (!m_event) return false;
    const DWORD wait = ::WaitForSingleObject(m_event.get(), 0);
    if (wait == WAIT_TIMEOUT) return true;
    CheckWait(121, wait);
    return false;
  }
  static void CheckWait(std::uint32_t line, DWORD wait) {
    if (wait == WAIT_OBJECT_0) return;
    if (wait == WAIT_ABANDONED) yzo::ThrowCheckResultFailed(waiter_detail::kSource, line, yzo::eWaitAbandoned, nullptr);
    yzo::ThrowCheckResultFailed(waiter_detail::kSource, line, windows_helpers::LastErrorFailureResult(), nullptr);
  }
  bool HasEntryLocked(IEvents* subscriber) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const WaiterEntry& entry) { return entry.subscriber == subscriber; });
  }

  yzo::CriticalSection m_waiterLock;
  std::function<void(IEvents*)> m_deliver;
  std::function<void()> m_cancel;
  std::vector<WaiterEntry> m_entries;
  yzo::unique_handle m_event;
  bool m_asking = false;  // from the start of an ask to the end of its finish calls
};

}  // namespace product::facade::tray
