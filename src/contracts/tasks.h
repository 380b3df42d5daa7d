#pragma once
// The product's tasks as the tray shows them: the task statistics (visible tasks and the counts of
// running and scheduled ones), the tasks monitor with the task progress windows, and which tasks
// the user may manage; with the events each of them raises.
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace product::facade::tray {

struct TasksStates {
  std::uint32_t running = 0;
  std::uint32_t scheduled = 0;

  friend bool operator==(const TasksStates&, const TasksStates&) = default;
};

// One visible task.
struct TaskInfo {
  yzo::types::basic_string_t<char16_t> name;
  yzo::types::basic_string_t<char16_t> type;
  yzo::types::basic_string_t<char16_t> title;  // empty unless the task is of kind 4
  bool isKind5 = false;
  bool isKind4 = false;

  friend bool operator==(const TaskInfo& a, const TaskInfo& b) noexcept {
    return a.name.view() == b.name.view() && a.type.view() == b.type.view() && a.title.view() == b.title.view() &&
           a.isKind5 == b.isKind5 && a.isKind4 == b.isKind4;
  }
};

using TasksList = yzo::types::vector_t<TaskInfo>;

struct ITasksStatisticsController : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x2e1035d9;
  // Delivers the current counts to every subscriber, changed or not.
  virtual yzo::result_t RefreshStates() = 0;
  // Delivers the current list to every subscriber, changed or not.
  virtual yzo::result_t RefreshTasksList() = 0;
};

struct ITasksStatisticsProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x695ef23a;
  // Replaces the caller's list by a copy of the current one.
  virtual yzo::result_t GetTasksList(TasksList& tasks) = 0;
};

struct ITasksStatisticsEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x9ac75ca8;
  virtual yzo::result_t OnStatesChanged(const TasksStates& states) = 0;
  virtual yzo::result_t OnTasksListChanged(const TasksList& tasks) = 0;
};

struct ITasksStatisticsEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x7271ef56;
  virtual yzo::result_t Subscribe(ITasksStatisticsEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(ITasksStatisticsEvents* subscriber) = 0;
};

struct ITasksMonitor : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x2f5fd872;
  virtual yzo::result_t GetGlobalTasksState() = 0;
  // Asks the task manager to change the named task's state; request is an enTaskRequest.
  virtual yzo::result_t SetTaskState(const yzo::types::basic_string_t<char>& taskName,
                                     const std::uint32_t& request) = 0;
};

// The three window arguments are passed to the trays as they come.
struct ITasksProgressWindowManager : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xe3dbf9df;
  // For the trays of the calling client's session.
  virtual yzo::result_t ShowTaskProgressWindow(std::uint32_t a1, std::uint32_t a2, std::uint32_t a3) = 0;
  // For the trays of the first session the host lists; nothing when it lists none.
  virtual yzo::result_t ShowTaskProgressWindowForConsole(std::uint32_t a1, std::uint32_t a2, std::uint32_t a3) = 0;
  virtual yzo::result_t ShowTaskProgressWindowBySession(std::uint32_t session, std::uint32_t a1, std::uint32_t a2,
                                                        std::uint32_t a3) = 0;
};

// Implemented by the trays; the id is ours.
struct ITasksEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x6a3e91c4;
  // state is an enProfileState; id the low 16 bits of the task's id.
  virtual yzo::result_t OnTaskChanged(const yzo::types::basic_string_t<char>& name, std::uint16_t id,
                                      std::uint32_t state) = 0;
  virtual yzo::result_t OnShowTaskProgressWindow(std::uint32_t a1, std::uint32_t a2, std::uint32_t a3) = 0;
};

// A subscriber joins the subscribers of its caller's Windows session.
struct ITasksEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x4f10dacf;
  virtual yzo::result_t Subscribe(ITasksEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(ITasksEvents* subscriber) = 0;
};

struct ITaskManageAllowedController : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x9cd93b06;
  // Delivers every current decision to every subscriber.
  virtual yzo::result_t Refresh() = 0;
};

struct ITaskManageAllowedEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xb37e21d5;
  virtual yzo::result_t OnChanged(const yzo::types::basic_string_t<char16_t>& taskName, bool manageAllowed) = 0;
};

struct ITaskManageAllowedEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xa193e4b3;
  virtual yzo::result_t Subscribe(ITaskManageAllowedEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(ITaskManageAllowedEvents* subscriber) = 0;
};

}  // namespace product::facade::tray
