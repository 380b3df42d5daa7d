/*
 * Shows a user's tray what happens to the product's tasks. RunTasks creates the statistics,
 * manage-allowed and monitor services and subscribes one printing tray to all three. It then
 * starts and ends a custom scan, and runs the updater and deletes its profile, partly through the
 * monitor and partly on the legacy task manager directly. After these steps it waits for the task
 * manager to become idle, so that the events are printed under the heading they belong to.
 */
#include <cstdio>
#include <mutex>
#include <string>

#include "contracts/tasks.h"
#include "host/legacy/task_manager.h"
#include "scenario.h"

namespace demo {

namespace {

using namespace product::facade::tray;

constexpr yzo::clsid_t kStatistics = 0xb5a556e5, kMonitor = 0xd8b1734a, kManageAllowed = 0xeea93e6a;

// Joins the names with a comma in front of each but the first: two tasks give "A, B", an empty
// list gives an empty string.
std::string Names(const TasksList& tasks) {
  std::string names;
  for (const TaskInfo& task : tasks) names += (names.empty() ? "" : ", ") + ToUtf8(task.name.view());
  return names;
}

// The user's tray: prints what the three services tell it, as it arrives on the runtime's threads.
class PrintingTray final : public refhost::HostObject<ITasksStatisticsEvents, ITasksEvents, ITaskManageAllowedEvents> {
 public:
  yzo::result_t OnStatesChanged(const TasksStates& states) override {
    return Print("counts: " + std::to_string(states.running) + " running, " + std::to_string(states.scheduled) +
                 " scheduled");
  }
  yzo::result_t OnTasksListChanged(const TasksList& tasks) override { return Print("task list: " + Names(tasks)); }
  yzo::result_t OnTaskChanged(const yzo::types::basic_string_t<char>& name, std::uint16_t id,
                              std::uint32_t state) override {
    return Print("task " + std::string(name.view()) + " (id " + std::to_string(id) + ") is now " + Hex(state));
  }
  yzo::result_t OnShowTaskProgressWindow(std::uint32_t a1, std::uint32_t a2, std::uint32_t a3) override {
    return Print("show the progress window " + std::to_string(a1) + "/" + std::to_string(a2) + "/" +
                 std::to_string(a3));
  }
  // This name is UTF-16 and is converted for the console, while the task name in OnTaskChanged is
  // already made of char and is copied as it is.
  yzo::result_t OnChanged(const yzo::types::basic_string_t<char16_t>& name, bool allowed) override {
    return Print(ToUtf8(name.view()) + (allowed ? " may be managed" : " may not be managed"));
  }

 private:
  // Shared by all the handlers, which may run on several threads at once; the lock lets them print
  // one at a time. The return value 0 serves as the handler's own success result.
  yzo::result_t Print(const std::string& what) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::printf("    tray: %s\n", what.c_str());
    return 0;
  }
  std::mutex m_mutex;
};

}  // namespace

int RunTasks(Context& context) {
  refhost::legacy::TaskManager& taskManager = context.host.legacy().taskManager();
  yzo::result_t r = 0;
  const auto statistics = CreateObject<ITasksStatisticsController>(context, kStatistics, r);
  std::printf("tasks statistics: %s\n", ResultText(r).c_str());
  // Leaves before anything is registered with the locator, so there is nothing to undo on this
  // path.
  if (!statistics) return 1;
  // The manage-allowed provider reads the statistics' list through the locator.
  context.host.locator().Register(ITasksStatisticsProvider::iid, statistics.get());
  const auto manageAllowed = CreateObject<ITaskManageAllowedController>(context, kManageAllowed, r);
  std::printf("tasks manage-allowed provider: %s\n", ResultText(r).c_str());
  const auto monitor = CreateObject<ITasksMonitor>(context, kMonitor, r);
  std::printf("tasks monitor: %s\n", ResultText(r).c_str());
  int failures = 0;
  // Both remaining services are needed for the steps below. If one is null the scenario fails, but
  // still goes through the clean-up at the end.
  if (manageAllowed && monitor) {
    const auto tray = refhost::Make<PrintingTray>();
    failures += yzo::QueryAs<ITasksStatisticsEventsSubscription>(statistics.get())->Subscribe(tray.get()) != 0;
    failures += yzo::QueryAs<ITaskManageAllowedEventsSubscription>(manageAllowed.get())->Subscribe(tray.get()) != 0;
    failures += yzo::QueryAs<ITasksEventsSubscription>(monitor.get())->Subscribe(tray.get()) != 0;

    std::printf("  the tray connects: RefreshTasksList, RefreshStates and Refresh\n");
    // RefreshStates is called only if RefreshTasksList succeeds, and the pair adds at most one
    // failure.
    failures += statistics->RefreshTasksList() != 0 || statistics->RefreshStates() != 0;
    failures += manageAllowed->Refresh() != 0;

    std::printf("  a custom scan starts (SetTaskState(\"Scan_Custom_1\", TASK_REQUEST_RUN)):\n");
    r = monitor->SetTaskState(yzo::types::basic_string_t<char>("Scan_Custom_1"), TASK_REQUEST_RUN);
    // The result of SetTaskState is held in r while the work settles, so the tray's lines come out
    // before the result line.
    taskManager.WaitIdle();
    std::printf("    -> %s\n", ResultText(r).c_str());
    failures += r != 0;
    std::printf("  the scan asks for its progress window in every session:\n");
    failures += yzo::QueryAs<ITasksProgressWindowManager>(monitor.get())->ShowTaskProgressWindow(1, 0, 100) != 0;
    std::printf("  the scan ends:\n");
    // Ends the scan on the task manager itself and not through the monitor, so the tray hears of a
    // change that the monitor did not request.
    failures += taskManager.SetProfileState("Scan_Custom_1", TASK_REQUEST_STOP, 0) != 0;
    taskManager.WaitIdle();
    std::printf("  the updater runs and its task is deleted while running:\n");
    failures += taskManager.SetProfileState("Updater", TASK_REQUEST_RUN, 0) != 0;
    taskManager.WaitIdle();
    // RemoveProfile answers with true for success, unlike the calls around it, where 0 means
    // success. The wait before it lets the run request settle first, so that the task is deleted
    // while running.
    failures += !taskManager.RemoveProfile("Updater");
    taskManager.WaitIdle();
    TasksList tasks;
    // Asked after the removal has settled, so the printed list shows what the statistics service
    // holds once the updater's profile is gone.
    failures += yzo::QueryAs<ITasksStatisticsProvider>(statistics.get())->GetTasksList(tasks) != 0;
    std::printf("  GetTasksList: %s\n", Names(tasks).c_str());
  } else {
    failures = 1;
  }
  // Both branches arrive here. The registration is taken back while the statistics object is still
  // alive, so later scenarios do not find it in the locator.
  context.host.locator().Unregister(ITasksStatisticsProvider::iid);
  context.host.tracer().Clear();
  return failures == 0 ? 0 : 1;
}

}  // namespace demo
