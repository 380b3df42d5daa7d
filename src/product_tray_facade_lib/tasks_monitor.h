#pragma once
// product::facade::tray::TasksMonitor: tells the trays of every session when an on-demand scan,
// an update or an integrity check changes state, passes a tray's state request to the task
// manager, and routes requests to show a task's progress window to the trays of a session. It
// listens to the task manager with a message receiver of its own, so that messages reach it
// with the caller's impersonation.
#include <cstdint>

#include "contracts/tasks.h"
#include "contracts/varnel_abi.h"
#include "platform/varnel_root.h"
#include "yzo/object.h"

namespace product::facade::tray {

class TasksMonitor : public yzo::object::Ifaces<ITasksMonitor, ITasksProgressWindowManager, ITasksEventsSubscription>,
                     private yzo::ComponentServices {
 public:
  // Takes the task manager and creates and registers the receiver; any failure fails the
  // construction and closes what was made.
  explicit TasksMonitor(yzo::IServiceLocator* locator);
  // Unbinds, unregisters and closes the receiver; a delivery under way holds the event source
  // until it returns.
  ~TasksMonitor();

  yzo::result_t GetGlobalTasksState() override;
  yzo::result_t SetTaskState(const yzo::types::basic_string_t<char>& taskName, const std::uint32_t& request) override;
  yzo::result_t ShowTaskProgressWindow(std::uint32_t a1, std::uint32_t a2, std::uint32_t a3) override;
  yzo::result_t ShowTaskProgressWindowForConsole(std::uint32_t a1, std::uint32_t a2, std::uint32_t a3) override;
  yzo::result_t ShowTaskProgressWindowBySession(std::uint32_t session, std::uint32_t a1, std::uint32_t a2,
                                                std::uint32_t a3) override;
  // Into the subscribers of the caller's Windows session.
  yzo::result_t Subscribe(ITasksEvents* subscriber) override;
  yzo::result_t Unsubscribe(ITasksEvents* subscriber) override;

  // The session-routed subscribers and the path of the receiver's messages to them: the
  // receiver's context, held by each delivery while it runs.
  class EventSource;

 private:
  yzo::intrusive_ptr<EventSource> m_events;
  VarnelObject m_taskManager = nullptr;
  varnel::unique_message_receiver m_receiver;
};

}  // namespace product::facade::tray
