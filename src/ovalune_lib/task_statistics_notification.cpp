/*
 * Supplies the parts for telling subscribers about task statistics: a filter test, a locked
 * registry of subscribers with their filters, thread pool settings and a queue that runs
 * operations one after another. Post queues an operation and has a pool item run Drain unless a
 * drain is under way; Drain then empties the queue in order. m_draining, guarded by the queue's
 * lock, keeps it to one drain at a time.
 */
#include "ovalune_lib/task_statistics_notification.h"

#include <algorithm>
#include <utility>

namespace product::facade {

using app_core::task_manager::TaskDescriptor;

// Exceptions end here, so none reaches the pool's thread, and the result is eOk even when the
// operation threw.
yzo::result_t RunnableObject::Run() {
  try {
    m_operation();
  } catch (...) {
  }
  return yzo::eOk;
}

// Compares only the field that the type selects, and exactly; the filter's other fields are
// ignored. A type outside the enum matches nothing.
bool ShouldNotify(SubscriptionType type, const TaskDescriptor& filter, const TaskDescriptor& task) noexcept {
  switch (type) {
    case SubscriptionType::All: return true;
    case SubscriptionType::ByName: return task.name.compare(filter.name) == 0;
    case SubscriptionType::ByType: return task.type.compare(filter.type) == 0;
    case SubscriptionType::BySessionId: return task.sessionId == filter.sessionId;
  }
  return false;
}

bool SubscriberRegistry::Add(IOnDemandTaskStatisticsMonitorEvents* subscriber, SubscriptionType type,
                             const TaskDescriptor& filter) {
  // Copied before the lock is taken, to keep the exclusive hold short. For a subscriber already
  // present, emplace changes nothing and the old filter stays.
  Entry entry{type, filter};
  yzo::ReadWriteLock::ExclusiveGuard guard(m_lock);
  return m_entries.emplace(subscriber, std::move(entry)).second;
}

void SubscriberRegistry::Remove(IOnDemandTaskStatisticsMonitorEvents* subscriber) {
  yzo::ReadWriteLock::ExclusiveGuard guard(m_lock);
  m_entries.erase(subscriber);
}

bool SubscriberRegistry::Find(IOnDemandTaskStatisticsMonitorEvents* subscriber, Entry& entry) {
  yzo::ReadWriteLock::SharedGuard guard(m_lock);
  const auto it = m_entries.find(subscriber);
  if (it == m_entries.end()) return false;
  // Copied out, so the caller can use it after the lock is left; when nothing is found, entry is
  // untouched.
  entry = it->second;
  return true;
}

ThreadPoolParameters MonitorPoolParameters() noexcept { return ThreadPoolParameters{0, 1, 1, 5000, 1, 0, 0}; }

ThreadPoolParameters NotificationPoolParameters() noexcept {
  ThreadPoolParameters parameters = MonitorPoolParameters();
  parameters.word8 = 1000;
  return parameters;
}

yzo::result_t SerialNotifications::PostDrain() noexcept {
  try {
    // The item keeps a reference to m_owner beside the bare this, so the owner lives until the
    // item is gone.
    const auto item =
        yzo::MakeSimpleObject<RunnableObject>([this, owner = yzo::intrusive_ptr<yzo::IObject>(m_owner)] { Drain(); });
    return m_pool->AddTask(item.get(), 0);
  } catch (...) {
    return yzo::eOutOfMemory;
  }
}

yzo::result_t SerialNotifications::Post(std::function<void()> operation) {
  std::uint64_t sequence = 0;
  {
    yzo::CriticalSectionGuard guard(m_lock);
    sequence = m_nextSequence++;
    m_queue.push_back({sequence, std::move(operation)});
    // The drain under way will take this operation too, because Drain clears the flag only when it
    // finds the queue empty under this same lock.
    if (m_draining) return yzo::eOk;
    m_draining = true;
  }
  const yzo::result_t r = PostDrain();
  if (yzo::Succeeded(r)) return r;
  // Released after the lock: captures may hold the owner.
  std::deque<Queued> dropped;
  bool others = false;
  {
    yzo::CriticalSectionGuard guard(m_lock);
    // The number finds this call's own operation among those added since; Cancel may have taken it
    // already. If 5 fails to start a drain while another thread posts 6, then 5 is dropped and a
    // second PostDrain is tried for 6.
    const auto it =
        std::find_if(m_queue.begin(), m_queue.end(), [&](const Queued& q) { return q.sequence == sequence; });
    if (it != m_queue.end()) {
      dropped.push_back(std::move(*it));
      m_queue.erase(it);
    }
    // Posts of other threads that found this drain under way were answered 0: they are drained.
    others = !m_queue.empty();
    if (!others) m_draining = false;
  }
  if (others && yzo::Failed(PostDrain())) {
    yzo::CriticalSectionGuard guard(m_lock);
    for (Queued& q : m_queue) dropped.push_back(std::move(q));
    m_queue.clear();
    // Cleared along with the queue, so the next Post starts a new drain instead of relying on one
    // that does not exist.
    m_draining = false;
  }
  return r;
}

void SerialNotifications::Cancel() {
  std::deque<Queued> dropped;
  yzo::CriticalSectionGuard guard(m_lock);
  // An operation already running is not stopped, and m_draining stays as it is: the drain finds
  // the queue empty and clears it.
  dropped.swap(m_queue);
  // dropped goes after the lock: it was declared before the guard.
}

void SerialNotifications::Drain() {
  for (;;) {
    // Lives outside the lock's scope, so the operation runs and is destroyed unlocked and may
    // itself call Post.
    std::function<void()> operation;
    {
      yzo::CriticalSectionGuard guard(m_lock);
      if (m_queue.empty()) {
        // Cleared in the same hold of the lock as the empty check. Otherwise a Post in between
        // would count on this drain and its operation would be left lying.
        m_draining = false;
        return;
      }
      operation = std::move(m_queue.front().operation);
      m_queue.pop_front();
    }
    // The operations trace their own failures; one that throws anyway must not end the drain.
    try {
      operation();
    } catch (...) {
    }
  }
}

}  // namespace product::facade
