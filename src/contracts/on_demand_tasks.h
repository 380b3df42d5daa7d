#pragma once
// The host's on-demand tasks (scans and similar jobs of its task manager): the task record the
// module names them by, their execution states and request initiators, the task manager and its
// tasks, and the task-state events.
//
// Own operations are counted from the first operation after the yzo::IObject ones; slots that no
// caller of the module uses are placeholders it never calls.
#include <cstddef>
#include <cstdint>

#include "yzo/enum_value.h"
#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace app_core::task_manager {

// The session of no run.
constexpr std::uint32_t InvalidTaskSessionId = 0;

// One run of one task. Used as a subscription filter too, where an empty text or a 0 session is a
// part the filter does not use.
struct TaskDescriptor {
  yzo::types::basic_string_t<char16_t> name;
  yzo::types::basic_string_t<char16_t> type;
  std::uint32_t sessionId = InvalidTaskSessionId;
};

namespace task_execution_state {
enum Enum : std::uint32_t {
  Starting = 1,
  Running = 2,
  Pausing = 3,
  Paused = 4,
  Resuming = 5,
  Stopping = 6,
  Stopped = 7,
};
}  // namespace task_execution_state

// As interfaces carry it.
using task_execution_state_t = yzo::enum_value_t<task_execution_state::Enum, unsigned int, 0>;

// Who asked for a task state change; the enumeration is open (the host may send other values).
namespace task_request_initiator {
enum Enum : std::uint32_t {
  Unknown = 0,
  User = 1,
  Admin = 2,
  Scheduler = 3,
  TaskManager = 4,
  Product = 5,
  TaskItself = 6,
  LastWellKnownInitiatorId = 999,
};
}  // namespace task_request_initiator

// How a task's last run ended: the module reads only code.
struct TaskExecutionResult {
  std::uint32_t code = 0;
  std::uint32_t words4[2] = {};
  yzo::types::basic_string_t<char16_t> text;
};
static_assert(offsetof(TaskExecutionResult, text) == 12);

struct IOnDemandTask : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x6e3b94ec;  // ours: the task is only handed out by GetTask
  // own 1
  virtual yzo::result_t Start(std::uint32_t initiator, std::uint32_t startArgument) = 0;
  // own 2 to 8
  virtual yzo::result_t Reserved2() = 0;
  virtual yzo::result_t Reserved3() = 0;
  virtual yzo::result_t Reserved4() = 0;
  virtual yzo::result_t Reserved5() = 0;
  virtual yzo::result_t Reserved6() = 0;
  virtual yzo::result_t Reserved7() = 0;
  virtual yzo::result_t Reserved8() = 0;
  // own 9: a task_execution_state value.
  virtual yzo::result_t GetState(std::uint32_t& state) = 0;
  // own 10: how the task's last run ended.
  virtual yzo::result_t GetExecutionResult(TaskExecutionResult& result) = 0;
};

struct IOnDemandTaskManager : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x6e3b94eb;
  // own 1, 2
  virtual yzo::result_t Reserved1() = 0;
  virtual yzo::result_t Reserved2() = 0;
  // own 3: every on-demand task once.
  virtual yzo::result_t GetTaskNames(yzo::types::vector_t<yzo::types::basic_string_t<char16_t>>& names) = 0;
  // own 4
  virtual yzo::result_t Reserved4() = 0;
  // own 5: the task with one reference for the caller.
  virtual yzo::result_t GetTask(const yzo::types::basic_string_t<char16_t>& name, IOnDemandTask** task) = 0;
  // own 6 to 11
  virtual yzo::result_t Reserved6() = 0;
  virtual yzo::result_t Reserved7() = 0;
  virtual yzo::result_t Reserved8() = 0;
  virtual yzo::result_t Reserved9() = 0;
  virtual yzo::result_t Reserved10() = 0;
  virtual yzo::result_t Reserved11() = 0;
  // own 12: the session of the task's current or last run, 0 when it never ran.
  virtual yzo::result_t GetTaskSessionId(const yzo::types::basic_string_t<char16_t>& name, std::uint32_t& session) = 0;
  // own 13
  virtual yzo::result_t GetTaskType(const yzo::types::basic_string_t<char16_t>& name,
                                    yzo::types::basic_string_t<char16_t>& type) = 0;
};

}  // namespace app_core::task_manager

namespace app_core::facade {

// The framework's events base adds no operations of its own.
struct IOnDemandTaskStateEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x33203021;
  virtual yzo::result_t OnTaskStateChanged(const task_manager::TaskDescriptor& task, std::uint32_t previousState,
                                           std::uint32_t currentState, std::uint32_t initiator) = 0;
};

struct ITaskStateEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x48e89c67;
  // own 1 to 3
  virtual yzo::result_t Reserved1() = 0;
  virtual yzo::result_t Reserved2() = 0;
  virtual yzo::result_t Reserved3() = 0;
  // own 4: the host calls OnTaskStateChanged on every state change of an on-demand task.
  virtual yzo::result_t Subscribe(IOnDemandTaskStateEvents* subscriber) = 0;
  // own 5
  virtual yzo::result_t Unsubscribe(IOnDemandTaskStateEvents* subscriber) = 0;
};

}  // namespace app_core::facade
