#pragma once
// product::facade::OnDemandTaskStatisticsMonitor: tells subscribed clients when an on-demand task
// changes its execution state and, while a task runs, sends its statistics about once a second.
// A subscriber hears of all tasks, one task name, one task type or one task session. The inner
// object receives the host's task-state events and runs its work in two host thread pools: the
// monitor pool ticks while sessions are monitored and somebody subscribed, the notification pool
// delivers, one notification at a time in the order of posting.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "contracts/on_demand_task_statistics.h"
#include "contracts/on_demand_tasks.h"
#include "contracts/product_settings_service.h"
#include "contracts/thread_pool.h"
#include "ovalune_lib/task_statistics_notification.h"
#include "yzo/event_dispatcher.h"
#include "yzo/object.h"
#include "yzo/sync.h"

namespace product::facade {

class OnDemandTaskStatisticsMonitor : public yzo::object::Ifaces<IOnDemandTaskStatisticsMonitorEventsSubscription,
                                                                 IOnDemandTaskStatisticsMonitorController>,
                                      public yzo::TracerProvider {
 public:
  class Impl;

  // Takes the pool factory, the settings service, the task-state events, the task manager and the
  // tracer; the inner object is subscribed to the task-state events until destruction.
  explicit OnDemandTaskStatisticsMonitor(yzo::IServiceLocator* locator);
  // Unsubscribes the inner object from the task-state events, then lets it go (it stops its work).
  ~OnDemandTaskStatisticsMonitor();

  yzo::result_t Subscribe(IOnDemandTaskStatisticsMonitorEvents* subscriber) override;
  yzo::result_t SubscribeByName(const yzo::types::basic_string_t<char16_t>& taskName,
                                IOnDemandTaskStatisticsMonitorEvents* subscriber) override;
  yzo::result_t SubscribeByType(const yzo::types::basic_string_t<char16_t>& taskType,
                                IOnDemandTaskStatisticsMonitorEvents* subscriber) override;
  yzo::result_t SubscribeBySessionId(std::uint32_t sessionId,
                                     IOnDemandTaskStatisticsMonitorEvents* subscriber) override;
  yzo::result_t StartAndSubscribe(const yzo::types::basic_string_t<char16_t>& taskName,
                                  IOnDemandTaskStatisticsMonitorEvents* subscriber, std::uint32_t initiator,
                                  std::uint32_t startArgument) override;
  yzo::result_t Unsubscribe(IOnDemandTaskStatisticsMonitorEvents* subscriber) override;
  yzo::result_t Refresh(IOnDemandTaskStatisticsMonitorEvents* subscriber) override;

 private:
  struct Services;
  explicit OnDemandTaskStatisticsMonitor(Services&& services);

  yzo::intrusive_ptr<Impl> m_impl;
  yzo::intrusive_ptr<app_core::facade::ITaskStateEventsSubscription> m_taskStateEvents;
};

class OnDemandTaskStatisticsMonitor::Impl final
    : public yzo::SimpleObjectBase<app_core::facade::IOnDemandTaskStateEvents, IOnDemandTaskStatisticsMonitorController,
                                   yzo::EventDispatcher2<IOnDemandTaskStatisticsMonitorEventsSubscription,
                                                         IOnDemandTaskStatisticsMonitorEvents>>,
      public yzo::TracerProvider {
 public:
  using Events = IOnDemandTaskStatisticsMonitorEvents;
  using Dispatcher = yzo::EventDispatcher2<IOnDemandTaskStatisticsMonitorEventsSubscription, Events>;
  using TaskDescriptor = app_core::task_manager::TaskDescriptor;

  // Makes the pools and monitors the sessions of the running tasks that have statistics.
  Impl(yzo::intrusive_ptr<yzo::ITracer> tracer, yzo::intrusive_ptr<app_core::task_manager::IOnDemandTaskManager> tasks,
       yzo::intrusive_ptr<IProductSettingsService> settings, IThreadPoolFactory& pools);
  // Work items hold this object, so none is left when it goes.
  ~Impl() override;
  // Lets the work items start: the Monitor of the running tasks' sessions, if any. Called by the
  // outer object once it holds this object.
  void StartWorkers();
  // Stops the Monitor and waits for it, and drops the queued notifications; a notification that
  // runs ends on its own. Called by the outer object before it lets this go.
  void StopWorkers();

  // A subscriber holds one subscription: a second one is refused with 0x80010105 and leaves the
  // first as it was.
  yzo::result_t Subscribe(Events* subscriber) override;
  yzo::result_t SubscribeByName(const yzo::types::basic_string_t<char16_t>& taskName, Events* subscriber) override;
  yzo::result_t SubscribeByType(const yzo::types::basic_string_t<char16_t>& taskType, Events* subscriber) override;
  yzo::result_t SubscribeBySessionId(std::uint32_t sessionId, Events* subscriber) override;
  yzo::result_t StartAndSubscribe(const yzo::types::basic_string_t<char16_t>& taskName, Events* subscriber,
                                  std::uint32_t initiator, std::uint32_t startArgument) override;
  // Removes the subscriber's registry entry and its dispatcher entry.
  yzo::result_t Unsubscribe(Events* subscriber) override;
  yzo::result_t Refresh(Events* subscriber) override;
  // Only traces and posts: the subscribers hear of the change on the notification pool.
  yzo::result_t OnTaskStateChanged(const TaskDescriptor& task, std::uint32_t previousState, std::uint32_t currentState,
                                   std::uint32_t initiator) override;

 private:
  using Event = std::function<yzo::result_t(Events&)>;
  using TaskCallback = std::function<void(const TaskDescriptor&, std::uint32_t state)>;

  void CreatePools(IThreadPoolFactory& factory);
  void ForEachTask(const TaskCallback& callback);
  bool IsSupportedTaskStatistics(const yzo::types::basic_string_t<char16_t>& taskName);
  yzo::result_t SubscribeImpl(Events* subscriber, SubscriptionType type, const TaskDescriptor& filter);
  void AddMonitoredTaskSessionAndNotify(Events& subscriber, const TaskDescriptor& task);
  // Posts operation (run inside a boundary named item, which traces what it throws) to the
  // notification pool, after every notification posted before it; throws poster + " AddTask
  // failed" when the pool refuses.
  void PostNotification(const char* poster, const char* item, std::function<void()> operation);
  void NotifySubscriberByType(Events* subscriber, const TaskDescriptor& task, const Event& event);
  void NotifyAllSubscribers(const TaskDescriptor& task, const Event& event);
  void AddMonitoredTaskSession(const TaskDescriptor& task);
  // Posts a Monitor when sessions are monitored and none runs; throws poster + " AddTask failed".
  void PostMonitorIfIdle(const char* poster);
  void RemoveMonitoredTaskSessionAndNotify(const TaskDescriptor& task);
  void PublishStatisticsFor(const TaskDescriptor& task);
  void NotifyTaskState(const TaskDescriptor& task, std::uint32_t currentState);
  void Refresh(Events& subscriber, const TaskDescriptor& task, std::uint32_t state);
  void Monitor();
  bool MonitorMayTick() const;
  std::uint32_t ExecutionResultOf(const TaskDescriptor& task, const char* context);

  yzo::intrusive_ptr<app_core::task_manager::IOnDemandTaskManager> m_onDemandTm;
  yzo::intrusive_ptr<IProductSettingsService> m_settingsCompstibilityFacade;
  SubscriberRegistry m_registry;
  // The monitored sessions, the Monitor work item's state and its wake-up.
  yzo::Mutex m_sessionsMutex;
  yzo::ConditionVariable m_wakeUp;
  std::unordered_map<std::uint32_t, TaskDescriptor> m_sessions;
  // Set while a Monitor work item runs its loop (or is posted to run it): a new one is posted only
  // when this is clear, so at most one ticks and nobody waits for the pool to go idle.
  bool m_monitorRunning = false;
  // Set once the outer object holds this object; no work item is posted before.
  bool m_workersStarted = false;
  std::atomic<bool> m_stop{false};
  // The notification pool is released before the monitor pool.
  yzo::intrusive_ptr<IThreadPool> m_monitorPool;
  yzo::intrusive_ptr<IThreadPool> m_notificationPool;
  SerialNotifications m_notifications;
};

}  // namespace product::facade
