// The tray's task services through the real DLL: the task list and counts, the manage-allowed
// decisions and the task events follow what happens to the tasks of the reference runtime.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "contracts/tasks.h"
#include "host/legacy/task_manager.h"
#include "host/windows/import_patch.h"
#include "host/windows/rpc_simulation.h"
#include "module_fixture.h"
#include "yzo/unique_any.h"

namespace {

using namespace product::facade::tray;
using refhost::rpc::SimulatedCall;
using Names = std::vector<std::u16string>;

constexpr yzo::clsid_t kStatistics = 0xb5a556e5, kMonitor = 0xd8b1734a, kManageAllowed = 0xeea93e6a;
constexpr DWORD kPid2 = 63002, kPid3 = 63003;
constexpr std::uint32_t kWatchdogMs = 10000;
const Names kDefaultVisible = {u"Updater",      u"Scan_My_Computer", u"Scan_Objects",       u"Rollback",
                               u"Scan_Startup", u"IntegrityCheck",   u"Scan_Critical_Areas"};

// A tray of one session: what it hears of the three services, on whichever thread.
class Tray final : public refhost::HostObject<ITasksStatisticsEvents, ITasksEvents, ITaskManageAllowedEvents> {
 public:
  yzo::result_t OnStatesChanged(const TasksStates& states) override {
    return Seen("states " + std::to_string(states.running) + "/" + std::to_string(states.scheduled));
  }
  yzo::result_t OnTasksListChanged(const TasksList& tasks) override {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_lists.emplace_back();
    for (const TaskInfo& task : tasks) m_lists.back().emplace_back(task.name.view());
    return 0;
  }
  yzo::result_t OnTaskChanged(const yzo::types::basic_string_t<char>& name, std::uint16_t,
                              std::uint32_t state) override {
    return Seen(std::string(name.view()) + " " + std::to_string(state));
  }
  yzo::result_t OnShowTaskProgressWindow(std::uint32_t a1, std::uint32_t, std::uint32_t) override {
    return Seen("window " + std::to_string(a1));
  }
  yzo::result_t OnChanged(const yzo::types::basic_string_t<char16_t>& name, bool allowed) override {
    return Seen("allowed " + std::string(name.view().begin(), name.view().end()) + " " + (allowed ? "yes" : "no"));
  }
  std::vector<std::string> Take() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_seen, {});
  }
  std::vector<Names> TakeLists() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_lists, {});
  }

 private:
  yzo::result_t Seen(std::string what) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_seen.push_back(std::move(what));
    return 0;
  }
  std::mutex m_mutex;
  std::vector<std::string> m_seen;
  std::vector<Names> m_lists;
};

class TasksRoad : public ModuleClassTest {
 protected:
  void SetUp() override {
    refhost::rpc::SetSession(kPid2, 2);
    refhost::rpc::SetSession(kPid3, 3);
    receivers = host.legacy().OpenObjects();
    statistics = Create<ITasksStatisticsController>(kStatistics);
    ASSERT_TRUE(statistics) << std::hex << lastResult;
    host.locator().Register(ITasksStatisticsProvider::iid, statistics.get());
    manageAllowed = Create<ITaskManageAllowedController>(kManageAllowed);
    ASSERT_TRUE(manageAllowed) << std::hex << lastResult;
    monitor = Create<ITasksMonitor>(kMonitor);
    ASSERT_TRUE(monitor) << std::hex << lastResult;
    ASSERT_EQ(As<ITasksStatisticsEventsSubscription>(statistics.get())->Subscribe(own.get()), 0u);
    ASSERT_EQ(As<ITaskManageAllowedEventsSubscription>(manageAllowed.get())->Subscribe(own.get()), 0u);
    const auto tasks = As<ITasksEventsSubscription>(monitor.get());
    {
      SimulatedCall call(kPid2);
      ASSERT_EQ(tasks->Subscribe(of2.get()), 0u);
    }
    {
      SimulatedCall call(kPid3);
      ASSERT_EQ(tasks->Subscribe(of3.get()), 0u);
    }
    ASSERT_EQ(tasks->Subscribe(own.get()), 0u);
  }
  void Release() override {
    monitor.reset();
    manageAllowed.reset();
    host.locator().Unregister(ITasksStatisticsProvider::iid);
    statistics.reset();
    taskManager().WaitIdle();
    for (Tray* tray : {of2.get(), of3.get(), own.get()}) EXPECT_EQ(tray->RefCount(), 1u);
    EXPECT_EQ(host.legacy().OpenObjects(), receivers) << "a receiver of the module was left open";
    refhost::rpc::ClearSessions();
  }

  refhost::legacy::TaskManager& taskManager() const { return host.legacy().taskManager(); }
  // Leaves the monitor the module's only object, on a runtime whose close of a receiver does not
  // wait for the deliveries under way.
  void OnlyTheMonitorWithoutAWaitingClose() {
    host.legacy().SetCloseWaitsForDeliveries(false);
    manageAllowed.reset();
    host.locator().Unregister(ITasksStatisticsProvider::iid);
    statistics.reset();
  }
  void Request(const char* task, std::uint32_t request) {
    ASSERT_EQ(taskManager().SetProfileState(task, request, 0), 0u);
    taskManager().WaitIdle();
  }
  static std::vector<std::string> Only(std::vector<std::string> seen, const std::string& prefix) {
    std::erase_if(seen, [&](const std::string& s) { return s.rfind(prefix, 0) != 0; });
    return seen;
  }

  std::size_t receivers = 0;
  refhost::Ref<ITasksStatisticsController> statistics;
  refhost::Ref<ITaskManageAllowedController> manageAllowed;
  refhost::Ref<ITasksMonitor> monitor;
  refhost::Ref<Tray> of2 = refhost::Make<Tray>();
  refhost::Ref<Tray> of3 = refhost::Make<Tray>();
  refhost::Ref<Tray> own = refhost::Make<Tray>();
};

TEST_F(TasksRoad, TheTaskListAndCountsFollowTheRuntimeIncludingADeletion) {
  TasksList tasks;
  ASSERT_EQ(As<ITasksStatisticsProvider>(statistics.get())->GetTasksList(tasks), 0u);
  ASSERT_EQ(tasks.size(), kDefaultVisible.size());
  EXPECT_EQ(tasks[3].name.view(), u"Rollback");

  Request("Scan_Custom_1", TASK_REQUEST_RUN);
  Names withCustom = kDefaultVisible;
  withCustom.push_back(u"Scan_Custom_1");
  EXPECT_EQ(own->TakeLists(), std::vector<Names>{withCustom});
  EXPECT_EQ(Only(own->Take(), "states"), std::vector<std::string>{"states 1/2"});
  Request("Updater", TASK_REQUEST_RUN);
  EXPECT_EQ(Only(own->Take(), "states"), std::vector<std::string>{"states 2/2"});

  ASSERT_TRUE(taskManager().RemoveProfile("Scan_Custom_1"));
  taskManager().WaitIdle();
  EXPECT_EQ(own->TakeLists(), std::vector<Names>{kDefaultVisible});
  EXPECT_EQ(Only(own->Take(), "states"), std::vector<std::string>{"states 1/2"});

  own->Take();
  ASSERT_EQ(manageAllowed->Refresh(), 0u);
  // The deleted task keeps its decision until a later recomputation no longer lists it.
  const auto decisions = own->Take();
  EXPECT_EQ(decisions.size(), kDefaultVisible.size() + 1);
  EXPECT_NE(std::find(decisions.begin(), decisions.end(), "allowed Scan_Custom_1 yes"), decisions.end());
  EXPECT_NE(std::find(decisions.begin(), decisions.end(), "allowed Updater no"), decisions.end());
  EXPECT_NE(std::find(decisions.begin(), decisions.end(), "allowed Scan_Objects yes"), decisions.end());
}

// A deletion needs no read of "Product": while it cannot be read, the task still leaves the list
// with one list event, and the failed recount is traced without failing the message.
TEST_F(TasksRoad, ADeletionWhileProductCannotBeReadStillRemovesTheTask) {
  Request("Scan_Custom_1", TASK_REQUEST_RUN);
  own->TakeLists();
  host.tracer().Clear();
  taskManager().profileInfoFailures()["Product"].FailAll(0x800000c2);
  ASSERT_TRUE(taskManager().RemoveProfile("Scan_Custom_1"));
  taskManager().WaitIdle();
  taskManager().profileInfoFailures().Stop();
  EXPECT_EQ(own->TakeLists(), std::vector<Names>{kDefaultVisible});
  EXPECT_TRUE(Traced(300, "product::facade::tray::TasksStatisticsImpl::UpdateData: "));
  EXPECT_FALSE(Traced(300, "product::facade::tray::TasksStatisticsImpl::ProfileMsgReceive: "));
  TasksList tasks;
  ASSERT_EQ(As<ITasksStatisticsProvider>(statistics.get())->GetTasksList(tasks), 0u);
  EXPECT_EQ(tasks.size(), kDefaultVisible.size());
}

TEST_F(TasksRoad, TaskChangesAndProgressWindowsReachTheRightSessions) {
  ASSERT_EQ(monitor->SetTaskState(yzo::types::basic_string_t<char>("IntegrityCheck"), TASK_REQUEST_RUN), 0u);
  taskManager().WaitIdle();
  const std::vector<std::string> changed = {"IntegrityCheck " + std::to_string(0x300021),
                                            "IntegrityCheck " + std::to_string(0x300031)};
  for (Tray* tray : {of2.get(), of3.get(), own.get()}) EXPECT_EQ(Only(tray->Take(), "IntegrityCheck"), changed);

  const auto windows = As<ITasksProgressWindowManager>(monitor.get());
  {
    SimulatedCall call(kPid3);
    ASSERT_EQ(windows->ShowTaskProgressWindow(11, 0, 0), 0u);
  }
  EXPECT_TRUE(of2->Take().empty());
  EXPECT_EQ(of3->Take(), std::vector<std::string>{"window 11"});
  EXPECT_EQ(Only(own->Take(), "window"), std::vector<std::string>{"window 11"});
  ASSERT_EQ(windows->ShowTaskProgressWindowBySession(2, 12, 0, 0), 0u);
  EXPECT_EQ(of2->Take(), std::vector<std::string>{"window 12"});
  EXPECT_TRUE(of3->Take().empty());
}

// Holds its first task event until told to go on.
class BlockingTray final : public refhost::HostObject<ITasksEvents> {
 public:
  yzo::result_t OnTaskChanged(const yzo::types::basic_string_t<char>&, std::uint16_t, std::uint32_t) override {
    ::SetEvent(entered.get());
    ::WaitForSingleObject(proceed.get(), kWatchdogMs);
    return 0;
  }
  yzo::result_t OnShowTaskProgressWindow(std::uint32_t, std::uint32_t, std::uint32_t) override { return 0; }
  yzo::unique_handle entered{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  yzo::unique_handle proceed{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

TEST_F(TasksRoad, DestroyingTheMonitorWhileMessagesArriveIsSafe) {
  // A delivery under way keeps the monitor's event source until it returns.
  const auto blocking = refhost::Make<BlockingTray>();
  ASSERT_EQ(As<ITasksEventsSubscription>(monitor.get())->Subscribe(blocking.get()), 0u);
  ASSERT_EQ(taskManager().SetProfileState("Scan_Startup", TASK_REQUEST_RUN, 0), 0u);
  ASSERT_EQ(::WaitForSingleObject(blocking->entered.get(), kWatchdogMs), WAIT_OBJECT_0);
  std::thread releaser([&] { monitor.reset(); });
  EXPECT_TRUE(host.legacy().WaitForWaitingClose(kWatchdogMs));
  ::SetEvent(blocking->proceed.get());
  releaser.join();
  taskManager().WaitIdle();
  EXPECT_EQ(blocking->RefCount(), 1u);

  // Monitors made and destroyed while a scan keeps changing state on the runtime's threads.
  std::thread scans([&] {
    for (int i = 0; i < 25; ++i) {
      taskManager().SetProfileState("Scan_My_Computer", TASK_REQUEST_RUN, 0);
      taskManager().SetProfileState("Scan_My_Computer", TASK_REQUEST_STOP, 0);
    }
  });
  for (int i = 0; i < 20; ++i) {
    const auto shortLived = Create<ITasksMonitor>(kMonitor);
    ASSERT_TRUE(shortLived);
    ASSERT_EQ(As<ITasksEventsSubscription>(shortLived.get())->Subscribe(of2.get()), 0u);
  }
  scans.join();
  taskManager().WaitIdle();
}

// With a runtime whose close does not wait for the deliveries under way, the monitor goes at once
// while a delivery into it is held in a tray; the delivery ends on what it holds, and the last
// of the module's objects goes with it.
TEST_F(TasksRoad, TheMonitorGoesDuringADeliveryWithoutAWaitingClose) {
  const auto blocking = refhost::Make<BlockingTray>();
  ASSERT_EQ(As<ITasksEventsSubscription>(monitor.get())->Subscribe(blocking.get()), 0u);
  OnlyTheMonitorWithoutAWaitingClose();
  ASSERT_EQ(taskManager().SetProfileState("Scan_Startup", TASK_REQUEST_RUN, 0), 0u);
  ASSERT_EQ(::WaitForSingleObject(blocking->entered.get(), kWatchdogMs), WAIT_OBJECT_0);
  monitor.reset();
  EXPECT_EQ(host.legacy().OpenObjects(), receivers) << "the receiver is not closed";
  EXPECT_NE(module.CanUnload(), 0u) << "the held delivery does not hold the event source";
  ::SetEvent(blocking->proceed.get());
  taskManager().WaitIdle();
  EXPECT_EQ(blocking->RefCount(), 1u);
  EXPECT_TRUE(ModuleThreadsGone());
}

// The module's entries into its critical sections made on one thread: Contended() is set when
// that thread finds a section held by another thread and waits for it.
class ContendedEntryProbe {
 public:
  explicit ContendedEntryProbe(HMODULE module) {
    s_contended.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    m_patch =
        refhost::ImportPatch::Apply(module, "kernel32.dll", "EnterCriticalSection", reinterpret_cast<void*>(&Enter));
    if (m_patch) s_original = reinterpret_cast<decltype(&::EnterCriticalSection)>(m_patch->original());
  }
  ContendedEntryProbe(const ContendedEntryProbe&) = delete;
  ContendedEntryProbe& operator=(const ContendedEntryProbe&) = delete;
  ~ContendedEntryProbe() {
    m_patch.reset();
    s_watched = 0;
  }
  bool Applied() const noexcept { return m_patch.has_value(); }
  void WatchCurrentThread() noexcept { s_watched = ::GetCurrentThreadId(); }
  HANDLE Contended() const noexcept { return s_contended.get(); }

 private:
  static void WINAPI Enter(CRITICAL_SECTION* section) {
    if (s_watched == ::GetCurrentThreadId()) {
      if (::TryEnterCriticalSection(section)) return;
      ::SetEvent(s_contended.get());
    }
    s_original(section);
  }

  static inline std::atomic<DWORD> s_watched{0};
  static inline yzo::unique_handle s_contended;
  static inline decltype(&::EnterCriticalSection) s_original = nullptr;
  std::optional<refhost::ImportPatch> m_patch;
};

// A delivery held between its read of the receiver's context and its use of it, while the
// monitor goes and the receiver's close does not wait: the destructor clears the context under
// the lock under which the delivery reads and references it, so the delivery keeps the event
// source. The delivery is let go once the destruction has ended or waits for that lock.
TEST_F(TasksRoad, ADeliveryBetweenItsContextReadAndItsUseKeepsTheEventSource) {
  ContendedEntryProbe probe(module.handle());
  ASSERT_TRUE(probe.Applied());
  refhost::legacy::Runtime& runtime = host.legacy();
  OnlyTheMonitorWithoutAWaitingClose();
  runtime.HoldNextContextRead();
  const std::unique_ptr<refhost::legacy::Runtime, void (*)(refhost::legacy::Runtime*)> letGo(
      &runtime, [](refhost::legacy::Runtime* r) { r->ReleaseContextRead(); });
  ASSERT_EQ(taskManager().SetProfileState("Scan_Startup", TASK_REQUEST_RUN, 0), 0u);
  ASSERT_TRUE(runtime.WaitForHeldContextRead(kWatchdogMs));
  fixtures::Event destroyed;
  std::thread destroyer([&] {
    probe.WatchCurrentThread();
    monitor.reset();
    destroyed.Set();
  });
  const HANDLE either[] = {destroyed.get(), probe.Contended()};
  EXPECT_NE(::WaitForMultipleObjects(2, either, FALSE, kWatchdogMs), static_cast<DWORD>(WAIT_TIMEOUT));
  runtime.ReleaseContextRead();
  destroyer.join();
  taskManager().WaitIdle();
  EXPECT_EQ(runtime.OpenObjects(), receivers) << "the receiver is not closed";
  EXPECT_TRUE(ModuleThreadsGone());
}

TEST_F(TasksRoad, FailurePathsGiveTheirCodes) {
  std::uint32_t word = 0;
  const VarnelObject tm = refhost::legacy::Runtime::TaskManagerObject();
  EXPECT_EQ(host.legacy().Send(tm, 0xc5f5a72e, 0x1000, nullptr, &word, 4), 0x8000005du);
  EXPECT_EQ(host.legacy().Send(tm, 0xc5f5a72e, 0x1003, nullptr, nullptr, 0xFFFFFFFF), 0x8000005du);
  EXPECT_TRUE(own->TakeLists().empty());

  host.locator().Absent(IVarnelTaskManagerProvider::iid);
  for (const yzo::clsid_t clsid : {kStatistics, kMonitor, kManageAllowed}) {
    EXPECT_FALSE(Create<yzo::IObject>(clsid)) << std::hex << clsid;
    EXPECT_EQ(lastResult, refhost::ServiceLocator::kNotRegistered);
  }
  host.locator().Normal(IVarnelTaskManagerProvider::iid);
  host.locator().Absent(ITasksStatisticsProvider::iid);
  EXPECT_FALSE(Create<ITaskManageAllowedController>(kManageAllowed));
  EXPECT_EQ(lastResult, refhost::ServiceLocator::kNotRegistered);
  host.locator().Normal(ITasksStatisticsProvider::iid);
  host.legacy().failures()[refhost::legacy::Operation::kObjectCreate].FailNth(1, 0x80000045);
  EXPECT_FALSE(Create<ITasksMonitor>(kMonitor));
  EXPECT_EQ(lastResult, 0x80000045u);
}

}  // namespace
