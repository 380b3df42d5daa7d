#pragma once
// The states and statistics of the product's on-demand tasks for subscribed clients.
// IOnDemandTaskStatisticsMonitorEvents is asked for by no caller; its id is ours.
#include <cstdint>

#include "contracts/on_demand_tasks.h"
#include "yzo/anyptr.h"
#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"

namespace product::facade {

struct IOnDemandTaskStatisticsMonitorEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x7de8c60c;
  // state is a task_execution_state value; executionResult is the first word of the task's
  // execution result for Stopped, otherwise 0.
  virtual yzo::result_t OnStateChanged(const app_core::task_manager::TaskDescriptor& task, std::uint32_t state,
                                       std::uint32_t executionResult) = 0;
  // statistics is the record the product's settings service gives for the task, unchanged.
  virtual yzo::result_t OnTaskStatistics(const app_core::task_manager::TaskDescriptor& task,
                                         const yzo::anyptr& statistics) = 0;
};

struct IOnDemandTaskStatisticsMonitorEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xf12aa664;
  // A subscriber holds one subscription: to all tasks, one task name, one task type or one task
  // session.
  virtual yzo::result_t Subscribe(IOnDemandTaskStatisticsMonitorEvents* subscriber) = 0;
  virtual yzo::result_t SubscribeByName(const yzo::types::basic_string_t<char16_t>& taskName,
                                        IOnDemandTaskStatisticsMonitorEvents* subscriber) = 0;
  virtual yzo::result_t SubscribeByType(const yzo::types::basic_string_t<char16_t>& taskType,
                                        IOnDemandTaskStatisticsMonitorEvents* subscriber) = 0;
  virtual yzo::result_t SubscribeBySessionId(std::uint32_t sessionId,
                                             IOnDemandTaskStatisticsMonitorEvents* subscriber) = 0;
  // Subscribes by name and starts the task; initiator is a task_request_initiator value, and
  // startArgument goes to the task unchanged.
  virtual yzo::result_t StartAndSubscribe(const yzo::types::basic_string_t<char16_t>& taskName,
                                          IOnDemandTaskStatisticsMonitorEvents* subscriber, std::uint32_t initiator,
                                          std::uint32_t startArgument) = 0;
  virtual yzo::result_t Unsubscribe(IOnDemandTaskStatisticsMonitorEvents* subscriber) = 0;
};

struct IOnDemandTaskStatisticsMonitorController : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x3556fd94;
  // Tells the subscriber, through its filter, the state of every task that has run.
  virtual yzo::result_t Refresh(IOnDemandTaskStatisticsMonitorEvents* subscriber) = 0;
};

}  // namespace product::facade
