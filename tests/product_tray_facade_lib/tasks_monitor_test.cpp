/*
 * Drives a TasksMonitor through the simulated host and checks which subscribers hear which
 * messages. The fixture subscribes three recording trays: two under simulated calls from processes
 * placed in sessions 2 and 3, and one straight from the test process, so the caller at Subscribe
 * decides a tray's session. Task state changes come back as OnTaskChanged, progress window
 * requests as OnShowTaskProgressWindow. The trays record under a mutex and the tests drain them
 * between steps. Teardown, and the tests that release the monitor early, check that its receiver
 * goes with it and that subscribers are let go.
 */
#include "product_tray_facade_lib/tasks_monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/poll.h"
#include "host/windows/rpc_simulation.h"
#include "tasks_fixture.h"
#include "yzo/unique_any.h"

namespace {

using namespace product::facade::tray;
using refhost::rpc::SimulatedCall;

constexpr DWORD kPid2 = 60002, kPid3 = 60003;

// A thread that does not impersonate has no token of its own, so OpenThreadToken fails and the
// success of the call is the whole answer. TRUE has the access check made against the process, not
// against the impersonated client, who might not be allowed to open the token.
bool ThreadImpersonates() {
  yzo::unique_token token;
  return ::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.put()) != FALSE;
}

// The tray of one session: what it hears, and whether the thread impersonated when it heard it.
class SessionTray : public yzo::SimpleObjectBase<ITasksEvents> {
 public:
  yzo::result_t OnTaskChanged(const yzo::types::basic_string_t<char>& name, std::uint16_t id,
                              std::uint32_t state) override {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // One line per message, "name id state". Only task messages add to m_impersonated, so its
    // indexes match those of m_heard only while no window message was heard and nothing was taken.
    m_heard.push_back(std::string(name.view()) + " " + std::to_string(id) + " " + std::to_string(state));
    m_impersonated.push_back(ThreadImpersonates());
    // The failure code makes the state change test check more: all three trays answer with it, and
    // each must still hear both the starting and the running message.
    return yzo::eUnexpected;
  }
  yzo::result_t OnShowTaskProgressWindow(std::uint32_t a1, std::uint32_t a2, std::uint32_t a3) override {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_heard.push_back("window " + std::to_string(a1) + "," + std::to_string(a2) + "," + std::to_string(a3));
    return 0;
  }
  std::vector<std::string> Take() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Leaves an empty vector behind, so each Take returns only what came since the one before.
    return std::exchange(m_heard, {});
  }
  std::vector<bool> Impersonated() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // A copy, not drained: it covers all task messages since the tray was made.
    return m_impersonated;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_heard;
  std::vector<bool> m_impersonated;
};

class Monitor : public TasksTest {
 protected:
  void SetUp() override {
    TasksTest::SetUp();
    refhost::rpc::SetSession(kPid2, 2);
    refhost::rpc::SetSession(kPid3, 3);
    // Both counts are taken before the monitor exists. TearDown compares against them, so whatever
    // the base fixture opened does not matter.
    receivers = host.legacy().OpenObjects();
    registrations = host.legacy().Registrations().size();
    monitor = Create<TasksMonitor, ITasksMonitor>();
    ASSERT_TRUE(monitor) << std::hex << lastResult;
    subscription = As<ITasksEventsSubscription>(monitor.get());
    {
      // The simulated call lasts until the closing brace. It has to end before the own tray
      // subscribes below, or that tray would be taken for one of the client's session.
      SimulatedCall call(kPid2);
      ASSERT_EQ(subscription->Subscribe(of2.get()), 0u);
    }
    {
      SimulatedCall call(kPid3);
      ASSERT_EQ(subscription->Subscribe(of3.get()), 0u);
    }
    ASSERT_EQ(subscription->Subscribe(own.get()), 0u);
  }
  void TearDown() override {
    // Both pointers refer to one object, so both must be dropped before the receiver counts are
    // compared. A test may have reset them already, which does no harm.
    subscription.reset();
    monitor.reset();
    EXPECT_EQ(host.legacy().OpenObjects(), receivers) << "the monitor's receiver was left open";
    EXPECT_EQ(host.legacy().Registrations().size(), registrations) << "the monitor's receiver is still registered";
    for (auto* tray : {&of2, &of3, &own}) tray->reset();
    TasksTest::TearDown();
  }

  std::string Id(const char* task) const {
    // OnTaskChanged carries a 16-bit id while the profile holds a wider word, so only the low half
    // is compared: 0x12345 would be heard as 0x2345, printed as 9029.
    return std::to_string(taskManager().Word(task, refhost::legacy::profile_offset::kId) & 0xFFFF);
  }

  std::size_t receivers = 0, registrations = 0;
  yzo::intrusive_ptr<ITasksMonitor> monitor;
  yzo::intrusive_ptr<ITasksEventsSubscription> subscription;
  yzo::intrusive_ptr<SessionTray> of2 = yzo::MakeSimpleObject<SessionTray>();
  yzo::intrusive_ptr<SessionTray> of3 = yzo::MakeSimpleObject<SessionTray>();
  yzo::intrusive_ptr<SessionTray> own = yzo::MakeSimpleObject<SessionTray>();
};

TEST_F(Monitor, StateChangesOfScansUpdatesAndChecksReachEverySession) {
  ASSERT_EQ(monitor->SetTaskState(yzo::types::basic_string_t<char>("Scan_My_Computer"), TASK_REQUEST_RUN), 0u);
  // The state messages arrive on their own time. Without this wait Take could see the starting
  // message and miss the running one.
  taskManager().WaitIdle();
  const std::string scan = "Scan_My_Computer " + Id("Scan_My_Computer") + " ";
  const std::vector<std::string> started = {scan + std::to_string(PROFILE_STATE_STARTING),
                                            scan + std::to_string(PROFILE_STATE_RUNNING)};
  for (SessionTray* tray : {of2.get(), of3.get(), own.get()}) EXPECT_EQ(tray->Take(), started);

  Request("Rollback", TASK_REQUEST_RUN);  // a rollback is not followed
  Request("Updater", TASK_REQUEST_RUN);
  const std::string updater = "Updater " + Id("Updater") + " ";
  const std::vector<std::string> updated = {updater + std::to_string(PROFILE_STATE_STARTING),
                                            updater + std::to_string(PROFILE_STATE_RUNNING)};
  // The whole record is compared, so this also proves that the rollback requested before the
  // update left no line.
  for (SessionTray* tray : {of2.get(), of3.get(), own.get()}) EXPECT_EQ(tray->Take(), updated);
  // Other messages of a scan are not state changes.
  ASSERT_EQ(SendProfileMessage(0x1005, u"Scan_My_Computer", varnel::kSerializableSize), 0u);
  EXPECT_TRUE(own->Take().empty());
  EXPECT_EQ(monitor->SetTaskState(yzo::types::basic_string_t<char>("NoSuchTask"), TASK_REQUEST_RUN), yzo::eNotFound);
  EXPECT_EQ(monitor->GetGlobalTasksState(), 0u);
  EXPECT_TRUE(Traced(700, "[product::facade::tray::TasksMonitor::GetGlobalTasksState]:  called "));
}

TEST_F(Monitor, MessagesKeepTheCallersImpersonation) {
  host.legacy().ImpersonateDeliveries(true);
  Request("Scan_Objects", TASK_REQUEST_RUN);
  host.legacy().ImpersonateDeliveries(false);
  // One entry for the starting and one for the running message. Both are true only if the monitor
  // calls its subscribers without dropping the identity the delivery came with.
  EXPECT_EQ(own->Impersonated(), (std::vector<bool>{true, true}));
}

TEST_F(Monitor, ProgressWindowsReachTheSessionsTheyAreFor) {
  const auto windows = As<ITasksProgressWindowManager>(monitor.get());
  // How many windows the trays of sessions 2, 3 and the own session were asked for since last time.
  const auto heard = [&] {
    return std::vector<std::size_t>{of2->Take().size(), of3->Take().size(), own->Take().size()};
  };
  DWORD ownSession = 0;
  ASSERT_TRUE(::ProcessIdToSessionId(::GetCurrentProcessId(), &ownSession));

  ASSERT_EQ(windows->ShowTaskProgressWindowBySession(3, 1, 2, 3), 0u);
  EXPECT_EQ(own->Take(), std::vector<std::string>{"window 1,2,3"});
  // The own tray heard this window too, but the line above has already drained it, hence 0 in the
  // last place. A request for another session reaches that session and the own one.
  EXPECT_EQ(heard(), (std::vector<std::size_t>{0, 1, 0}));
  EXPECT_TRUE(Traced(700,
                     "[product::facade::tray::TasksMonitor::ShowTaskProgressWindowBySession]: user session:3 "
                     "begin"));
  ASSERT_EQ(windows->ShowTaskProgressWindowBySession(ownSession, 4, 5, 6), 0u);
  // A request for the own session goes to all trays, those of sessions 2 and 3 included.
  EXPECT_EQ(heard(), (std::vector<std::size_t>{1, 1, 1}));
  {
    // ShowTaskProgressWindow has no session argument. It takes the session of the calling process,
    // here 2.
    SimulatedCall call(kPid2);
    ASSERT_EQ(windows->ShowTaskProgressWindow(7, 8, 9), 0u);
  }
  EXPECT_EQ(heard(), (std::vector<std::size_t>{1, 0, 1}));
  ASSERT_EQ(windows->ShowTaskProgressWindow(1, 1, 1), 0u);  // no client call: the own session's, so all
  EXPECT_EQ(heard(), (std::vector<std::size_t>{1, 1, 1}));

  // Session 3 is listed ahead of 2, and the expected counts {0, 1, 1} show it chosen; the own tray
  // hears it as well.
  host.sessions().SetSessions({{3, u"user3", true}, {2, u"user2", true}});
  ASSERT_EQ(windows->ShowTaskProgressWindowForConsole(5, 5, 5), 0u);
  EXPECT_EQ(heard(), (std::vector<std::size_t>{0, 1, 1}));
  // With no session listed the call still succeeds, but nobody is told, not even the own tray.
  host.sessions().SetSessions({});
  ASSERT_EQ(windows->ShowTaskProgressWindowForConsole(5, 5, 5), 0u);
  EXPECT_EQ(heard(), (std::vector<std::size_t>{0, 0, 0}));

  EXPECT_EQ(subscription->Unsubscribe(of3.get()), 0u);
  EXPECT_EQ(subscription->Unsubscribe(of3.get()), yzo::eNotFound);
}

// Releases the monitor from inside its own delivery: the delivery ends on the event source it
// pinned, and the receiver goes with the monitor.
class ReleasingTray : public yzo::SimpleObjectBase<ITasksEvents> {
 public:
  yzo::result_t OnTaskChanged(const yzo::types::basic_string_t<char>&, std::uint16_t, std::uint32_t) override {
    held.reset();
    return 0;
  }
  yzo::result_t OnShowTaskProgressWindow(std::uint32_t, std::uint32_t, std::uint32_t) override { return 0; }
  // While this is set, the tray and the monitor it subscribed to hold each other. The first
  // delivery breaks the circle.
  yzo::intrusive_ptr<ITasksMonitor> held;
};

TEST_F(Monitor, TheLastReleaseInsideADeliveryIsSafe) {
  auto releasing = yzo::MakeSimpleObject<ReleasingTray>();
  ASSERT_EQ(subscription->Subscribe(releasing.get()), 0u);
  releasing->held = std::exchange(monitor, {});
  // This is a second reference to the same monitor. Left in place, it would keep the reset inside
  // the delivery from being the last release.
  subscription.reset();
  Request("Scan_Startup", TASK_REQUEST_RUN);
  EXPECT_FALSE(releasing->held);
  // detach hands over the test's own reference, so a result of 0 means that nobody else kept one.
  EXPECT_EQ(releasing.detach()->Release(), 0u) << "the monitor's event source still holds the subscriber";
  EXPECT_EQ(own->Take().size(), 1u) << "the second message found no monitor";
}

// Holds its delivery until told to go on.
class BlockingTray : public yzo::SimpleObjectBase<ITasksEvents> {
 public:
  yzo::result_t OnTaskChanged(const yzo::types::basic_string_t<char>&, std::uint16_t, std::uint32_t) override {
    ::SetEvent(entered.get());
    ::WaitForSingleObject(proceed.get(), fixtures::kWatchdogMs);
    return 0;
  }
  yzo::result_t OnShowTaskProgressWindow(std::uint32_t, std::uint32_t, std::uint32_t) override { return 0; }
  // Manual-reset events, so they stay set: once proceed is signalled, a later delivery passes
  // through without waiting.
  yzo::unique_handle entered{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  yzo::unique_handle proceed{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

TEST_F(Monitor, DestroyingTheMonitorWaitsForTheDeliveryUnderWay) {
  auto blocking = yzo::MakeSimpleObject<BlockingTray>();
  ASSERT_EQ(subscription->Subscribe(blocking.get()), 0u);
  subscription.reset();
  // There is no wait for idle here, because the delivery stays inside the tray until proceed is
  // set further down.
  ASSERT_EQ(taskManager().SetProfileState("Scan_Startup", TASK_REQUEST_RUN, 0), 0u);
  ASSERT_EQ(::WaitForSingleObject(blocking->entered.get(), fixtures::kWatchdogMs), WAIT_OBJECT_0);
  std::atomic<bool> released{false};
  // The reset needs a thread of its own: it blocks until the delivery returns, and this thread is
  // the one that lets the delivery go.
  std::thread releaser([&] {
    monitor.reset();
    released = true;
  });
  // The close of the receiver is held up by the delivery, which still runs on the monitor's
  // event source.
  EXPECT_TRUE(host.legacy().WaitForWaitingClose(fixtures::kWatchdogMs));
  EXPECT_FALSE(released);
  ::SetEvent(blocking->proceed.get());
  releaser.join();
  EXPECT_TRUE(released);
  taskManager().WaitIdle();
  EXPECT_EQ(blocking.detach()->Release(), 0u);
}

TEST_F(Monitor, ConstructionFailuresCloseWhatWasMade) {
  using refhost::legacy::Operation;
  // nth counts calls of that operation: {kPropSetPtr, 2} lets the first one pass and fails the
  // second, so creation stops halfway with something to clean up.
  const struct {
    Operation operation;
    std::uint32_t nth;
  } cases[] = {{Operation::kObjectCreate, 1},
               {Operation::kPropSetPtr, 2},
               {Operation::kObjectCreateDone, 1},
               {Operation::kRegisterMsgHandler, 2}};
  for (const auto& c : cases) {
    host.legacy().failures()[c.operation].FailNth(c.nth, 0x80000045);
    EXPECT_FALSE((Create<TasksMonitor, ITasksMonitor>())) << static_cast<int>(c.operation);
    EXPECT_EQ(lastResult, 0x80000045u);
    // Disarmed before the next case, so that each creation fails only at its own step.
    host.legacy().failures()[c.operation].Stop();
    EXPECT_EQ(host.legacy().OpenObjects(), receivers + 1) << "only the fixture's monitor's receiver is open";
  }
  host.locator().Absent(IVarnelTaskManagerProvider::iid);
  EXPECT_FALSE((Create<TasksMonitor, ITasksMonitor>()));
  EXPECT_EQ(lastResult, refhost::ServiceLocator::kNotRegistered);
  EXPECT_TRUE(TracedPart(300, "GetInterface IVarnelTaskManagerProvider failed"));
}

}  // namespace
