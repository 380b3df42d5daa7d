/*
 * Follows one on-demand scan from start to stop through the statistics monitor. RunTaskStatistics
 * registers its own task services with the host's locator, creates the monitor, and lets a
 * printing client start the scan and subscribe in a single call. It then plays the scan's progress
 * and end, waiting after each step until the client has signalled an event. The services are
 * unregistered at the end, and the number of failures is returned.
 */
#include <windows.h>

#include <cstdio>
#include <string>

#include "contracts/on_demand_task_statistics.h"
#include "host/product/on_demand_task_manager.h"
#include "scenario.h"

namespace demo {
namespace {

using namespace product::facade;
using app_core::task_manager::TaskDescriptor;

constexpr yzo::clsid_t kTaskStatisticsMonitor = 0x7de8c60b;
// Upper limit for each single wait, 20 seconds; a missing event becomes a counted failure instead
// of a hang.
constexpr DWORD kWaitMs = 20000;

// The state is the index into the table, so 2 gives "Running" and 7 "Stopped"; the test against 8
// keeps larger numbers from reading past its end.
const char* StateName(std::uint32_t state) {
  static const char* const names[] = {"?",      "Starting", "Running",  "Pausing",
                                      "Paused", "Resuming", "Stopping", "Stopped"};
  return state < 8 ? names[state] : "?";
}

// Prints what the tray hears and signals its statistics and the task's end.
class PrintingTaskClient final : public refhost::HostObject<IOnDemandTaskStatisticsMonitorEvents> {
 public:
  // The statistics event resets itself, so each successful wait uses up one signal and the next
  // wait needs new statistics. The stop event is a manual-reset one and stays set once the task
  // has stopped.
  PrintingTaskClient()
      : m_statistics(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        m_stopped(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  yzo::result_t OnStateChanged(const TaskDescriptor& task, std::uint32_t state, std::uint32_t result) override {
    std::printf("    tray: %s (session %u) is %s", ToUtf8(task.name.view()).c_str(), task.sessionId, StateName(state));
    if (state == 7) std::printf(", result %s", Hex(result).c_str());
    std::printf("\n");
    // Signalled after the printing, so the tray's line is complete before the waiting scenario
    // goes on.
    if (state == 7) ::SetEvent(m_stopped.get());
    return 0;
  }
  yzo::result_t OnTaskStatistics(const TaskDescriptor& task, const yzo::anyptr& statistics) override {
    // The pointer carries no type that is checked here, so the sender has to supply a
    // TaskStatisticsRecord. A null pointer is allowed and prints as zeros.
    const auto* record = static_cast<const refhost::TaskStatisticsRecord*>(statistics.get());
    std::printf("    tray: %s statistics: processed %u, detected %u\n", ToUtf8(task.name.view()).c_str(),
                record ? record->processed : 0, record ? record->detected : 0);
    ::SetEvent(m_statistics.get());
    return 0;
  }
  bool WaitForStatistics() { return ::WaitForSingleObject(m_statistics.get(), kWaitMs) == WAIT_OBJECT_0; }
  bool WaitForStop() { return ::WaitForSingleObject(m_stopped.get(), kWaitMs) == WAIT_OBJECT_0; }

 private:
  yzo::unique_handle m_statistics;
  yzo::unique_handle m_stopped;
};

}  // namespace

int RunTaskStatistics(Context& context) {
  refhost::OnDemandTaskServices services;
  services.tasks->AddTask(u"Scan_My_Computer", u"ods_full");
  services.tasks->AddTask(u"Update", u"updater", false);
  // Comes before the monitor is created, so that the services can already be found through the
  // locator.
  services.RegisterWith(context.host.locator());
  int failures = 0;
  {
    yzo::result_t r = 0;
    const auto monitor =
        CreateObject<IOnDemandTaskStatisticsMonitorEventsSubscription>(context, kTaskStatisticsMonitor, r);
    std::printf("on-demand task statistics monitor: %s\n", ResultText(r).c_str());
    if (monitor) {
      const auto tray = refhost::Make<PrintingTaskClient>();
      std::printf("  the tray starts Scan_My_Computer and follows it\n");
      r = monitor->StartAndSubscribe(yzo::types::basic_string_t<char16_t>(u"Scan_My_Computer"), tray.get(), 1, 0);
      std::printf("  StartAndSubscribe: %s\n", ResultText(r).c_str());
      failures += r != 0;
      services.tasks->Progress(u"Scan_My_Computer", 1500, 2);
      // Waits between the two progress reports, because an event does not count its signals: two
      // reports in a row could merge into one and leave the second wait without a signal.
      failures += !tray->WaitForStatistics();
      services.tasks->Progress(u"Scan_My_Computer", 700, 1);
      failures += !tray->WaitForStatistics();
      std::printf("  the scan ends\n");
      services.tasks->StopTask(u"Scan_My_Computer", 0);
      // The client must stay subscribed until it has heard the stop, so Unsubscribe comes after
      // this wait.
      failures += !tray->WaitForStop();
      failures += monitor->Unsubscribe(tray.get()) != 0;
    } else {
      ++failures;
    }
  }
  // Reached with or without a monitor, once the block above has released it. The locator must not
  // go on offering these services, since the object holding them is local to this function.
  for (const yzo::iid_t iid :
       {IThreadPoolFactory::iid, IProductSettingsService::iid, app_core::facade::ITaskStateEventsSubscription::iid,
        app_core::task_manager::IOnDemandTaskManager::iid})
    context.host.locator().Unregister(iid);
  return failures;
}

}  // namespace demo
