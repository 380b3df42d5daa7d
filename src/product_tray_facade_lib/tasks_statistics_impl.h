#pragma once
// product::facade::tray::TasksStatisticsImpl: the visible tasks of the "Product" profile and the
// counts of those running and scheduled, recomputed from the legacy task manager when a profile
// message says that a task or "Product" changed, and announced to the subscribers when changed.
#include <cstdint>

#include "contracts/tasks.h"
#include "contracts/varnel_abi.h"
#include "tovzel_common/varnel_msg_subscriber/varnel_msg_subscriber.h"
#include "yzo/event_dispatcher.h"
#include "yzo/object.h"
#include "yzo/sync.h"
#include "yzo/trace.h"

namespace product::facade::tray {

class TasksStatisticsImpl
    : public yzo::object::Combine<
          yzo::object::Ifaces<ITasksStatisticsController, ITasksStatisticsProvider, ITasksStatisticsEvents>,
          yzo::EventDispatcher2<ITasksStatisticsEventsSubscription, ITasksStatisticsEvents>>,
      private yzo::ComponentServices {
 public:
  // Takes the task manager, subscribes to the profile messages and computes the first list and
  // counts; any failure fails the construction.
  explicit TasksStatisticsImpl(yzo::IServiceLocator* locator);

  yzo::result_t RefreshStates() override;
  yzo::result_t RefreshTasksList() override;
  yzo::result_t GetTasksList(TasksList& tasks) override;
  // Passed on to every subscriber; the component raises its events through these.
  yzo::result_t OnStatesChanged(const TasksStates& states) override;
  yzo::result_t OnTasksListChanged(const TasksList& tasks) override;

 private:
  using MsgData = varnel_helpers::varnel_msg_subscriber::MsgData;

  yzo::result_t GetStates(TasksStates& states);
  yzo::result_t SetStates(const TasksStates& states);
  yzo::result_t SetTasksList(const TasksList& tasks);
  // Recomputes without the deleted task, so that it leaves both the list and the counts even
  // while the task manager still lists it.
  yzo::result_t DeleteTaskInfo(const yzo::types::basic_string_t<char16_t>& name);
  // Recomputes the list and the counts from the children of "Product", leaving out a task of the
  // name deleted when one is given.
  yzo::result_t UpdateData(const yzo::types::basic_string_t<char16_t>* deleted = nullptr);
  int ProfileMsgReceive(const MsgData& message);

  // Kept for the object's life; legacy handles are not reference-counted and never closed.
  VarnelObject m_taskManager = nullptr;
  // The two locks guard only their value and are never held together or while calling out.
  yzo::CriticalSection m_statesLock;
  TasksStates m_states;
  yzo::CriticalSection m_listLock;
  TasksList m_tasks;
  // Last, so that it goes first: message delivery ends before anything else is torn down.
  yzo::intrusive_ptr<varnel_helpers::varnel_msg_subscriber::VarnelMsgSubscriber> m_subscriber;
};

// "{ running: N, scheduled: M }", the numbers in the stream's current radix.
yzo::TraceStream& operator<<(yzo::TraceStream& s, const TasksStates& states) noexcept;

}  // namespace product::facade::tray
