#pragma once
// The delivery machinery of the on-demand task statistics monitor: the work item object, the
// subscriber registry with its filter rule, the thread pools' parameter records and the queue
// that hands notifications to the notification pool one at a time, in the order they were posted.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>

#include "contracts/on_demand_task_statistics.h"
#include "contracts/thread_pool.h"
#include "yzo/object.h"
#include "yzo/read_write_lock.h"
#include "yzo/sync.h"

namespace product::facade {

// A work item: one operation without arguments, freed with the object. Run calls it and swallows
// whatever it throws (an empty operation throws std::bad_function_call).
class RunnableObject final : public yzo::SimpleObjectBase<yzo::IRunnable> {
 public:
  explicit RunnableObject(std::function<void()> operation) noexcept : m_operation(std::move(operation)) {}
  yzo::result_t Run() override;

 private:
  std::function<void()> m_operation;
};

enum class SubscriptionType : std::uint32_t { All = 0, ByName = 1, ByType = 2, BySessionId = 3 };

// Whether an event about task passes a subscription of type with filter: the name, the type or
// the session compared exactly (texts unit by unit).
bool ShouldNotify(SubscriptionType type, const app_core::task_manager::TaskDescriptor& filter,
                  const app_core::task_manager::TaskDescriptor& task) noexcept;

// What each subscriber subscribed to: one entry per subscriber pointer, holding no reference (the
// dispatcher holds it).
class SubscriberRegistry {
 public:
  struct Entry {
    SubscriptionType type = SubscriptionType::All;
    app_core::task_manager::TaskDescriptor filter;
  };

  // False, and the entry unchanged, when the subscriber has one already.
  bool Add(IOnDemandTaskStatisticsMonitorEvents* subscriber, SubscriptionType type,
           const app_core::task_manager::TaskDescriptor& filter);
  void Remove(IOnDemandTaskStatisticsMonitorEvents* subscriber);
  // A copy of the subscriber's entry; false when it has none.
  bool Find(IOnDemandTaskStatisticsMonitorEvents* subscriber, Entry& entry);

 private:
  yzo::ReadWriteLock m_lock;
  std::unordered_map<IOnDemandTaskStatisticsMonitorEvents*, Entry> m_entries;
};

// The parameter records of the two pools: the monitor pool runs one item at a time, the
// notification pool up to 1000.
ThreadPoolParameters MonitorPoolParameters() noexcept;
ThreadPoolParameters NotificationPoolParameters() noexcept;

// Operations posted to a pool run one after the other, in the order they were posted: one work
// item at a time drains the queue. So a subscriber hears of a task's changes in their order, and
// is never called by two notifications at once.
class SerialNotifications {
 public:
  SerialNotifications() = default;
  SerialNotifications(const SerialNotifications&) = delete;
  SerialNotifications& operator=(const SerialNotifications&) = delete;

  // Set once, before the first Post. The draining work item holds owner (the object of which
  // this is a member), so that it outlives the drain.
  void SetPool(IThreadPool* pool, yzo::IObject* owner) noexcept {
    m_pool = pool;
    m_owner = owner;
  }
  // Queues operation; posts a draining work item when none is under way. The pool's refusal of
  // that item is the result, and operation is then dropped. Operations that other threads queued
  // meanwhile get a drain of their own, or are dropped with it when the pool refuses that too:
  // nothing stays queued without a drain.
  yzo::result_t Post(std::function<void()> operation);
  // Drops the queued operations (their captures are released after the lock); an operation that
  // runs goes on, and the drain ends after it.
  void Cancel();

 private:
  struct Queued {
    std::uint64_t sequence;
    std::function<void()> operation;
  };
  void Drain();
  // Posts the draining work item; its result.
  yzo::result_t PostDrain() noexcept;

  IThreadPool* m_pool = nullptr;
  yzo::IObject* m_owner = nullptr;
  yzo::CriticalSection m_lock;
  std::deque<Queued> m_queue;
  std::uint64_t m_nextSequence = 0;
  bool m_draining = false;
};

}  // namespace product::facade
