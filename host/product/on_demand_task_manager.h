#pragma once
// The host's on-demand tasks: a task manager whose tasks start, run, report statistics and stop,
// and the task-state events that tell subscribers of each change. Each change is raised on the
// thread that makes it (a test, or the module calling Start), to every subscriber in subscription
// order.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/on_demand_tasks.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"
#include "host/framework/service_locator.h"
#include "host/framework/thread_pools.h"
#include "host/product/settings_store.h"

namespace refhost {

class TaskStateEvents final : public HostObject<app_core::facade::ITaskStateEventsSubscription> {
 public:
  enum class Operation { kSubscribe, kUnsubscribe };

  FailurePoints<Operation>& failures() noexcept { return m_failures; }
  std::size_t Subscribers() const;
  // Lets every subscriber go, as the host does when it shuts down.
  void Clear();
  // Calls OnTaskStateChanged on every subscriber; the subscribers' answers, in order.
  std::vector<yzo::result_t> Raise(const app_core::task_manager::TaskDescriptor& task, std::uint32_t previousState,
                                   std::uint32_t currentState, std::uint32_t initiator);

  // A subscriber is held (one reference) until it unsubscribes; a second subscription of it is
  // refused with 0x80010105, an unknown one's unsubscription with 0x8000004c.
  yzo::result_t Subscribe(app_core::facade::IOnDemandTaskStateEvents* subscriber) override;
  yzo::result_t Unsubscribe(app_core::facade::IOnDemandTaskStateEvents* subscriber) override;
  yzo::result_t Reserved1() override;
  yzo::result_t Reserved2() override;
  yzo::result_t Reserved3() override;

 private:
  FailurePoints<Operation> m_failures;
  mutable std::mutex m_mutex;
  std::vector<Ref<app_core::facade::IOnDemandTaskStateEvents>> m_subscribers;
};

class OnDemandTaskManager final : public HostObject<app_core::task_manager::IOnDemandTaskManager> {
 public:
  enum class Operation {
    kGetTaskNames,
    kGetTask,
    kGetTaskSessionId,
    kGetTaskType,
    kStart,
    kGetState,
    kGetExecutionResult,
  };

  // statistics, when given, holds the statistics of the tasks that report them.
  OnDemandTaskManager(Ref<TaskStateEvents> events, TaskStatistics* statistics);

  // A stopped task that never ran (session 0); withStatistics gives it a statistics record.
  void AddTask(const std::u16string& name, const std::u16string& type, bool withStatistics = true);
  // Starting, then Running in a new session (sessions count from 101): raised to the events.
  void StartTask(const std::u16string& name,
                 std::uint32_t initiator = app_core::task_manager::task_request_initiator::User);
  // Any state, raised; Running keeps the session.
  void SetState(const std::u16string& name, std::uint32_t state,
                std::uint32_t initiator = app_core::task_manager::task_request_initiator::TaskItself);
  // The task's statistics grow (tasks with statistics only).
  void Progress(const std::u16string& name, std::uint32_t processed, std::uint32_t detected);
  // Stopping, then Stopped with the execution result's code.
  void StopTask(const std::u16string& name, std::uint32_t resultCode,
                std::uint32_t initiator = app_core::task_manager::task_request_initiator::TaskItself);
  app_core::task_manager::TaskDescriptor Descriptor(const std::u16string& name) const;
  // Start requests made through the tasks (initiator, start argument), in order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> StartRequests() const;
  // Task objects handed out and not released yet.
  std::uint32_t LiveTaskObjects() const noexcept { return m_liveTasks.load(); }
  FailurePoints<Operation>& failures() noexcept { return m_failures; }

  yzo::result_t GetTaskNames(yzo::types::vector_t<yzo::types::basic_string_t<char16_t>>& names) override;
  yzo::result_t GetTask(const yzo::types::basic_string_t<char16_t>& name,
                        app_core::task_manager::IOnDemandTask** task) override;
  yzo::result_t GetTaskSessionId(const yzo::types::basic_string_t<char16_t>& name, std::uint32_t& session) override;
  yzo::result_t GetTaskType(const yzo::types::basic_string_t<char16_t>& name,
                            yzo::types::basic_string_t<char16_t>& type) override;
  yzo::result_t Reserved1() override;
  yzo::result_t Reserved2() override;
  yzo::result_t Reserved4() override;
  yzo::result_t Reserved6() override;
  yzo::result_t Reserved7() override;
  yzo::result_t Reserved8() override;
  yzo::result_t Reserved9() override;
  yzo::result_t Reserved10() override;
  yzo::result_t Reserved11() override;

  // For the task objects.
  yzo::result_t StartRequested(const std::u16string& name, std::uint32_t initiator, std::uint32_t startArgument);
  yzo::result_t StateOf(const std::u16string& name, std::uint32_t& state);
  yzo::result_t ResultOf(const std::u16string& name, app_core::task_manager::TaskExecutionResult& result);
  std::atomic<std::uint32_t>& LiveTasksCounter() noexcept { return m_liveTasks; }

 private:
  struct Task {
    std::u16string type;
    bool withStatistics = false;
    std::uint32_t state = app_core::task_manager::task_execution_state::Stopped;
    std::uint32_t session = 0;
    std::uint32_t resultCode = 0;
    std::uint32_t processed = 0;
    std::uint32_t detected = 0;
  };
  // Sets the state under the lock and raises the change after it.
  void Change(const std::u16string& name, std::uint32_t state, std::uint32_t initiator, bool newSession);

  Ref<TaskStateEvents> m_events;
  TaskStatistics* m_statistics;
  FailurePoints<Operation> m_failures;
  mutable std::mutex m_mutex;
  std::vector<std::u16string> m_order;
  std::map<std::u16string, Task> m_tasks;
  std::uint32_t m_nextSession = 101;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> m_startRequests;
  std::atomic<std::uint32_t> m_liveTasks{0};
};

// The services behind the on-demand task statistics, made and registered together: the thread
// pool factory, a settings service of their own whose task statistics the task manager fills, the
// task-state events and the task manager.
struct OnDemandTaskServices {
  OnDemandTaskServices();
  void RegisterWith(ServiceLocator& locator) const;

  Ref<ThreadPoolFactory> pools;
  Ref<SettingsStore> statistics;
  Ref<TaskStateEvents> events;
  Ref<OnDemandTaskManager> tasks;
};

}  // namespace refhost
