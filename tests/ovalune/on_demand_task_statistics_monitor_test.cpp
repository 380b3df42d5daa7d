// The on-demand task statistics monitor through the real DLL: a running task's states and
// statistics reach its subscribers by name, type and session, its end brings the last statistics
// and the execution result; a second subscription is refused, an unsubscription leaves nothing
// behind, state events keep their order on a pool that runs everything at once, the monitor
// comes back after the sessions emptied, and failures give their codes. Waits are on the
// subscribers' calls, with a watchdog.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "contracts/on_demand_task_statistics.h"
#include "fixtures/wait_probe.h"
#include "host/product/on_demand_task_manager.h"
#include "host/windows/import_patch.h"
#include "module_fixture.h"

namespace {

using namespace product::facade;
using app_core::task_manager::TaskDescriptor;
using refhost::OnDemandTaskManager;
using refhost::ThreadPoolFactory;

constexpr yzo::clsid_t kMonitor = 0x7de8c60b;
constexpr auto kWatchdog = std::chrono::seconds(20);
constexpr std::uint32_t kStatistics = 0xffffffff;  // the state column of a statistics call

const char16_t kScan[] = u"Scan_My_Computer";
const char16_t kQuick[] = u"Scan_Quick";
const char16_t kUpdate[] = u"Update";

using Text = yzo::types::basic_string_t<char16_t>;

// One call a client got: a state (with the execution result) or statistics (with the processed
// count of the record).
struct Call {
  std::u16string name;
  std::uint32_t session;
  std::uint32_t state;
  std::uint32_t value;
  friend bool operator==(const Call&, const Call&) = default;
};

void PrintTo(const Call& c, std::ostream* os) {
  *os << "{" << std::string(c.name.begin(), c.name.end()) << ", " << c.session << ", " << c.state << ", " << c.value
      << "}";
}

class Client final : public refhost::HostObject<IOnDemandTaskStatisticsMonitorEvents> {
 public:
  explicit Client(yzo::result_t answer = 0) : m_answer(answer) {}
  yzo::result_t OnStateChanged(const TaskDescriptor& task, std::uint32_t state, std::uint32_t result) override {
    return Record({std::u16string(task.name.view()), task.sessionId, state, result});
  }
  yzo::result_t OnTaskStatistics(const TaskDescriptor& task, const yzo::anyptr& statistics) override {
    const bool ours = statistics.descriptor() == &refhost::TaskStatistics::Descriptor();
    return Record({std::u16string(task.name.view()), task.sessionId, kStatistics,
                   ours ? static_cast<const refhost::TaskStatisticsRecord*>(statistics.get())->processed : 0xdead});
  }
  // Runs before each call is recorded (a test's hold or check).
  void OnCall(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
  }
  // Waits until a recorded call satisfies pred; false when the watchdog fires.
  bool WaitFor(const std::function<bool(const std::vector<Call>&)>& pred) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, kWatchdog, [&] { return pred(m_calls); });
  }
  bool WaitForCall(const Call& call) {
    return WaitFor(
        [&](const std::vector<Call>& calls) { return std::find(calls.begin(), calls.end(), call) != calls.end(); });
  }
  bool WaitForCount(std::size_t n) {
    return WaitFor([&](const std::vector<Call>& calls) { return calls.size() >= n; });
  }
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }
  // The calls without statistics.
  std::vector<Call> States() {
    std::vector<Call> states;
    for (const Call& c : Calls())
      if (c.state != kStatistics) states.push_back(c);
    return states;
  }

 private:
  yzo::result_t Record(Call call) {
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      hook = m_hook;
    }
    if (hook) hook();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_calls.push_back(std::move(call));
    }
    m_changed.notify_all();
    return m_answer;
  }

  yzo::result_t m_answer;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Call> m_calls;
  std::function<void()> m_hook;
};

class TaskStatisticsMonitorTest : public ModuleClassTest {
 protected:
  void SetUp() override {
    tasks().AddTask(kScan, u"ods_full");
    tasks().AddTask(kQuick, u"ods_quick");
    tasks().AddTask(kUpdate, u"updater", false);
    services.RegisterWith(host.locator());
  }
  void Release() override {
    monitor.reset();
    // A notification under way holds the inner object, which goes with it.
    EXPECT_TRUE(ModuleThreadsGone());
    EXPECT_EQ(services.events->Subscribers(), 0u) << "the monitor stays subscribed to the task states";
    EXPECT_EQ(services.pools->Count().livePools, 0u);
    EXPECT_EQ(tasks().LiveTaskObjects(), 0u);
    for (Client* c : {all.get(), byName.get(), byType.get(), bySession.get(), failing.get()})
      EXPECT_EQ(c->RefCount(), 1u) << "the monitor keeps a subscriber after it is gone";
  }
  bool CreateMonitor() {
    monitor = Create<IOnDemandTaskStatisticsMonitorEventsSubscription>(kMonitor);
    return monitor != nullptr;
  }
  OnDemandTaskManager& tasks() { return *services.tasks; }
  std::size_t TracedCount(std::uint32_t level, const std::string& part) const {
    std::size_t n = 0;
    for (const auto& line : host.tracer().Lines())
      if (line.level == level && line.text.find(part) != std::string::npos) ++n;
    return n;
  }

  refhost::OnDemandTaskServices services;
  refhost::Ref<IOnDemandTaskStatisticsMonitorEventsSubscription> monitor;
  refhost::Ref<Client> all = refhost::Make<Client>();
  refhost::Ref<Client> byName = refhost::Make<Client>();
  refhost::Ref<Client> byType = refhost::Make<Client>();
  refhost::Ref<Client> bySession = refhost::Make<Client>();
  refhost::Ref<Client> failing = refhost::Make<Client>(0x80000046);
};

TEST_F(TaskStatisticsMonitorTest, ARunReachesItsSubscribersByNameTypeAndSessionAndEndsWithTheResult) {
  ASSERT_TRUE(CreateMonitor()) << std::hex << lastResult;
  ASSERT_EQ(services.pools->Created().size(), 2u);
  EXPECT_EQ(services.pools->Created()[0].word8, 1u);
  EXPECT_EQ(services.pools->Created()[1].word8, 1000u);
  ASSERT_EQ(monitor->Subscribe(failing.get()), 0u);
  ASSERT_EQ(monitor->Subscribe(all.get()), 0u);
  ASSERT_EQ(monitor->SubscribeByName(Text(kScan), byName.get()), 0u);
  ASSERT_EQ(monitor->SubscribeByType(Text(u"ods_quick"), byType.get()), 0u);

  tasks().StartTask(kScan);
  ASSERT_TRUE(byName->WaitForCall({kScan, 101, 2, 0}));
  // Subscribed during the run: told of it at once, before its subscription call returns.
  ASSERT_EQ(monitor->SubscribeBySessionId(101, bySession.get()), 0u);
  EXPECT_EQ(bySession->Calls().front(), (Call{kScan, 101, 2, 0}));
  tasks().StartTask(kQuick);
  tasks().Progress(kScan, 30, 1);
  ASSERT_TRUE(byName->WaitForCall({kScan, 101, kStatistics, 30}));
  ASSERT_TRUE(bySession->WaitForCall({kScan, 101, kStatistics, 30}));
  tasks().Progress(kScan, 12, 0);
  tasks().StopTask(kScan, 0x1b);
  ASSERT_TRUE(byName->WaitForCall({kScan, 101, 7, 0x1b}));
  ASSERT_TRUE(bySession->WaitForCall({kScan, 101, 7, 0x1b}));
  tasks().StopTask(kQuick, 0);
  ASSERT_TRUE(all->WaitForCall({kQuick, 102, 7, 0}));
  ASSERT_TRUE(byType->WaitForCall({kQuick, 102, 7, 0}));

  // The run's end: the last statistics, then Stopped with the execution result.
  const std::vector<Call> scan = byName->Calls();
  ASSERT_GE(scan.size(), 3u);
  EXPECT_EQ(scan[scan.size() - 2], (Call{kScan, 101, kStatistics, 42}));
  EXPECT_EQ(scan.back(), (Call{kScan, 101, 7, 0x1b}));
  EXPECT_EQ(byName->States(),
            (std::vector<Call>{{kScan, 101, 1, 0}, {kScan, 101, 2, 0}, {kScan, 101, 6, 0}, {kScan, 101, 7, 0x1b}}));
  for (const Call& c : byName->Calls()) EXPECT_EQ(c.name, kScan) << "a name subscriber hears of its task only";
  for (const Call& c : bySession->Calls()) EXPECT_EQ(c.session, 101u);
  for (const Call& c : byType->Calls()) EXPECT_EQ(c.name, kQuick) << "a type subscriber hears of its type only";
  EXPECT_EQ(byType->States().back(), (Call{kQuick, 102, 7, 0}));
  const std::vector<Call> states = all->States();
  EXPECT_EQ(std::count_if(states.begin(), states.end(), [](const Call& c) { return c.state == 7; }), 2);
  // A failing subscriber is traced and skipped; the next subscriber still got every event.
  EXPECT_EQ(failing->States(), all->States());
  EXPECT_TRUE(Traced(300,
                     "product::facade::OnDemandTaskStatisticsMonitor::Impl::NotifySubscriberByType failed on "
                     "notifying subscriber 0x"));
  EXPECT_TRUE(Traced(700,
                     "product::facade::OnDemandTaskStatisticsMonitor::Impl::OnTaskStateChanged  TaskDescriptor "
                     "[sessionId=101 name=Scan_My_Computer type=ods_full] currentState=Stopped "
                     "previousState=Stopping initiator=TaskItself"));
  // Tasks without statistics are told to nobody.
  tasks().StartTask(kUpdate);
  tasks().StartTask(kScan);
  ASSERT_TRUE(all->WaitForCall({kScan, 104, 2, 0}));
  for (const Call& c : all->Calls()) EXPECT_NE(c.name, kUpdate);
  EXPECT_TRUE(Traced(700, "::OnTaskStateChanged::<lambda_1> task's name Update is not supported"));
}

TEST_F(TaskStatisticsMonitorTest, ASecondSubscriptionIsRefusedAndUnsubscribeLeavesNothingBehind) {
  ASSERT_TRUE(CreateMonitor()) << std::hex << lastResult;
  ASSERT_EQ(monitor->SubscribeByName(Text(kScan), byName.get()), 0u);
  ASSERT_EQ(monitor->Subscribe(all.get()), 0u);
  EXPECT_EQ(monitor->Subscribe(byName.get()), 0x80010105u);
  EXPECT_EQ(monitor->SubscribeByType(Text(u"ods_quick"), byName.get()), 0x80010105u);
  EXPECT_EQ(monitor->StartAndSubscribe(Text(kScan), byName.get(), 1, 0), 0x80010105u);
  EXPECT_TRUE(tasks().StartRequests().empty()) << "a refused subscription starts nothing";
  EXPECT_EQ(byName->RefCount(), 2u) << "one dispatcher entry";

  tasks().StartTask(kScan);
  tasks().StartTask(kQuick);
  ASSERT_TRUE(all->WaitForCall({kQuick, 102, 2, 0}));
  // The first subscription (by name) holds, and each event comes once.
  EXPECT_EQ(byName->States(), (std::vector<Call>{{kScan, 101, 1, 0}, {kScan, 101, 2, 0}}));

  ASSERT_EQ(monitor->Unsubscribe(byName.get()), 0u);
  // A delivery under way may still hold it until its call returns.
  ASSERT_TRUE(fixtures::PollUntil([&] { return byName->RefCount() == 1; })) << "the dispatcher let the subscriber go";
  const std::size_t heard = byName->Calls().size();
  const std::size_t raceLines = TracedCount(300, "subscription type not found. Maybe race occurs");
  tasks().StopTask(kScan, 5);
  ASSERT_TRUE(all->WaitForCall({kScan, 101, 7, 5}));
  ASSERT_TRUE(all->WaitFor([](const std::vector<Call>& calls) { return calls.back().state == kStatistics; }));
  EXPECT_EQ(byName->Calls().size(), heard);
  EXPECT_EQ(TracedCount(300, "subscription type not found. Maybe race occurs"), raceLines)
      << "no dispatcher entry is left to look up";
  EXPECT_EQ(monitor->Unsubscribe(byName.get()), 0x8000004cu);
  EXPECT_EQ(TracedCount(300,
                        "(yzo::EventDispatcher2<IOnDemandTaskStatisticsMonitorEventsSubscription>::Unsubscribe("
                        "subscriber)),(YZO_SUCCEEDED(_result)) failed: result = 0x8000004c"
                        "product::facade::OnDemandTaskStatisticsMonitor::Impl::Unsubscribe failed on Unsubscribe"),
            1u);
  // Subscribed again, the subscriber has the new filter.
  ASSERT_EQ(monitor->SubscribeByType(Text(u"ods_quick"), byName.get()), 0u);
  tasks().StopTask(kQuick, 0);
  ASSERT_TRUE(byName->WaitForCall({kQuick, 102, 7, 0}));
  tasks().failures()[OnDemandTaskManager::Operation::kGetTaskNames].FailAll(0x8000004b);
  EXPECT_EQ(monitor->Subscribe(bySession.get()), 0x8000004bu);
  EXPECT_EQ(bySession->RefCount(), 1u) << "a failed subscription leaves no entry";
  tasks().failures().Stop();
  EXPECT_EQ(monitor->Subscribe(bySession.get()), 0u) << "and no registry entry either";
  EXPECT_EQ(monitor->Subscribe(nullptr), 0x80000046u);
  EXPECT_EQ(monitor->Unsubscribe(bySession.get()), 0u);
  EXPECT_EQ(monitor->Unsubscribe(all.get()), 0u);
  EXPECT_EQ(monitor->Unsubscribe(byName.get()), 0u);
}

TEST_F(TaskStatisticsMonitorTest, StateEventsKeepTheirOrderOnAPoolThatRunsEverythingAtOnce) {
  services.pools->SetMode(ThreadPoolFactory::Mode::kAtOnce);
  ASSERT_TRUE(CreateMonitor()) << std::hex << lastResult;
  ASSERT_EQ(monitor->Subscribe(all.get()), 0u);
  ASSERT_EQ(monitor->Subscribe(byName.get()), 0u);
  ASSERT_EQ(monitor->SubscribeBySessionId(101, bySession.get()), 0u);
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  all->OnCall([&] {
    if (inside.fetch_add(1) != 0) ++overlaps;
    ::SwitchToThread();
    inside.fetch_sub(1);
  });
  tasks().StartTask(kScan);
  std::vector<Call> expected = {{kScan, 101, 1, 0}, {kScan, 101, 2, 0}};
  for (int round = 0; round < 25; ++round) {
    for (std::uint32_t s : {3u, 4u, 5u, 2u}) {
      tasks().SetState(kScan, s);
      expected.push_back({kScan, 101, s, 0});
    }
  }
  tasks().StopTask(kScan, 9);
  expected.push_back({kScan, 101, 6, 0});
  expected.push_back({kScan, 101, 7, 9});
  ASSERT_TRUE(all->WaitForCall({kScan, 101, 7, 9}));
  ASSERT_TRUE(byName->WaitForCall({kScan, 101, 7, 9}));
  EXPECT_EQ(all->States(), expected);
  EXPECT_EQ(byName->States(), expected);
  ASSERT_TRUE(bySession->WaitForCall({kScan, 101, 7, 9}));
  EXPECT_EQ(bySession->States(), expected);
  EXPECT_EQ(overlaps.load(), 0) << "one notification at a time";
  all->OnCall(nullptr);
}

TEST_F(TaskStatisticsMonitorTest, TheMonitorComesBackWhenSessionsReturnAfterTheyEmptied) {
  ASSERT_TRUE(CreateMonitor()) << std::hex << lastResult;
  ASSERT_EQ(monitor->Subscribe(all.get()), 0u);
  for (std::uint32_t run = 0; run < 3; ++run) {
    const std::uint32_t session = 101 + run;
    tasks().StartTask(kScan);
    tasks().Progress(kScan, 5 + run, 0);
    ASSERT_TRUE(all->WaitForCall({kScan, session, kStatistics, 5 + run})) << "run " << run;
    tasks().StopTask(kScan, run);
    ASSERT_TRUE(all->WaitForCall({kScan, session, 7, run}));
  }
}

TEST_F(TaskStatisticsMonitorTest, ATaskRunningAtCreationIsMonitoredAndANewSubscriberHearsOfIt) {
  tasks().StartTask(kQuick);
  tasks().StartTask(kUpdate);
  tasks().Progress(kQuick, 7, 0);
  ASSERT_TRUE(CreateMonitor()) << std::hex << lastResult;
  ASSERT_EQ(monitor->SubscribeByName(Text(kScan), byName.get()), 0u);
  // Told during the subscription whatever the filter; afterwards only of its own task.
  EXPECT_EQ(byName->Calls(), (std::vector<Call>{{kQuick, 101, 2, 0}}));
  ASSERT_EQ(monitor->Subscribe(all.get()), 0u);
  ASSERT_TRUE(all->WaitForCall({kQuick, 101, kStatistics, 7}));
  EXPECT_TRUE(Traced(700, "::CheckRunningTasksFor::<lambda_1> task's name Update is not supported."));
  EXPECT_TRUE(Traced(700, "::Impl::<lambda_1> task's name Update is not supported."));
  tasks().StopTask(kQuick, 3);
  ASSERT_TRUE(all->WaitForCall({kQuick, 101, 7, 3}));
  EXPECT_EQ(byName->Calls(), (std::vector<Call>{{kQuick, 101, 2, 0}}));
}

// Holds, in the DLL's imports, the first wait without a time limit that a Monitor begins, with its
// lock still held, and tells when a watched thread finds a slim lock taken by another thread.
class MonitorGapProbe {
 public:
  explicit MonitorGapProbe(HMODULE module) {
    for (yzo::unique_handle* e : {&s_inGap, &s_go, &s_contended})
      e->reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    m_sleep = refhost::ImportPatch::Apply(module, "kernel32.dll", "SleepConditionVariableSRW",
                                          reinterpret_cast<void*>(&WaitOnCondition));
    m_acquire = refhost::ImportPatch::Apply(module, "kernel32.dll", "AcquireSRWLockExclusive",
                                            reinterpret_cast<void*>(&Acquire));
    if (m_sleep) s_sleep = reinterpret_cast<decltype(&::SleepConditionVariableSRW)>(m_sleep->original());
    if (m_acquire) s_acquire = reinterpret_cast<decltype(&::AcquireSRWLockExclusive)>(m_acquire->original());
  }
  MonitorGapProbe(const MonitorGapProbe&) = delete;
  MonitorGapProbe& operator=(const MonitorGapProbe&) = delete;
  ~MonitorGapProbe() {
    ::SetEvent(s_go.get());
    m_sleep.reset();
    m_acquire.reset();
    s_armed = false;
    s_watched = 0;
  }
  bool Applied() const noexcept { return m_sleep.has_value() && m_acquire.has_value(); }
  void Arm() noexcept { s_armed = true; }
  void Watch(DWORD thread) noexcept { s_watched = thread; }
  HANDLE InGap() const noexcept { return s_inGap.get(); }
  HANDLE Contended() const noexcept { return s_contended.get(); }
  void Go() const noexcept { ::SetEvent(s_go.get()); }

 private:
  static BOOL WINAPI WaitOnCondition(PCONDITION_VARIABLE condition, PSRWLOCK lock, DWORD ms, ULONG flags) {
    if (ms == INFINITE && s_armed.exchange(false)) {
      ::SetEvent(s_inGap.get());
      ::WaitForSingleObject(s_go.get(), fixtures::kWatchdogMs);
    }
    return s_sleep(condition, lock, ms, flags);
  }
  static void WINAPI Acquire(PSRWLOCK lock) {
    if (s_watched == ::GetCurrentThreadId()) {
      if (::TryAcquireSRWLockExclusive(lock)) return;
      ::SetEvent(s_contended.get());
    }
    s_acquire(lock);
  }

  static inline std::atomic<bool> s_armed{false};
  static inline std::atomic<DWORD> s_watched{0};
  static inline yzo::unique_handle s_inGap, s_go, s_contended;
  static inline decltype(&::SleepConditionVariableSRW) s_sleep = nullptr;
  static inline decltype(&::AcquireSRWLockExclusive) s_acquire = nullptr;
  std::optional<refhost::ImportPatch> m_sleep, m_acquire;
};

// A Monitor that counts no subscriber after the last one left is held on its way into the wait,
// with its lock, while a new subscription, held until then past the session it added, goes on.
// The subscriber's wake-up, made under the Monitor's lock, waits for the Monitor to be waiting,
// and the statistics tick.
TEST_F(TaskStatisticsMonitorTest, ASubscriptionThatMeetsTheMonitorOnItsWayIntoTheWaitStillGetsTheTicks) {
  MonitorGapProbe probe(module.handle());
  ASSERT_TRUE(probe.Applied());
  ASSERT_TRUE(CreateMonitor()) << std::hex << lastResult;
  ASSERT_EQ(monitor->SubscribeByName(Text(kQuick), byName.get()), 0u);
  tasks().StartTask(kQuick);
  tasks().Progress(kQuick, 7, 0);
  ASSERT_TRUE(byName->WaitForCall({kQuick, 101, kStatistics, 7})) << "the Monitor does not tick";

  host.tracer().HoldNext("::AddMonitoredTaskSession end.");
  fixtures::Event subscribed;
  yzo::result_t answer = 0xFFFFFFFF;
  DWORD subscriberThread = 0;
  std::thread subscriber([&] {
    subscriberThread = ::GetCurrentThreadId();
    answer = monitor->Subscribe(all.get());
    subscribed.Set();
  });
  const bool held = host.tracer().WaitForHeld(fixtures::kWatchdogMs);
  EXPECT_TRUE(held) << "the subscription added no session";
  probe.Arm();
  ASSERT_EQ(monitor->Unsubscribe(byName.get()), 0u);
  EXPECT_TRUE(fixtures::WaitFor(probe.InGap())) << "the Monitor did not go back to its wait";
  probe.Watch(subscriberThread);
  host.tracer().ReleaseHeld();
  // The subscription ends without the Monitor's lock, or waits for it: either way the Monitor goes
  // on into its wait only now.
  const HANDLE either[] = {subscribed.get(), probe.Contended()};
  EXPECT_NE(::WaitForMultipleObjects(2, either, FALSE, fixtures::kWatchdogMs), WAIT_TIMEOUT);
  probe.Go();
  subscriber.join();
  EXPECT_EQ(answer, 0u);
  // Two ticks: the Monitor runs on.
  EXPECT_TRUE(all->WaitFor([](const std::vector<Call>& calls) {
    return std::count(calls.begin(), calls.end(), Call{kQuick, 101, kStatistics, 7}) >= 2;
  })) << "the Monitor missed the subscriber's wake-up";
}

TEST_F(TaskStatisticsMonitorTest, StartAndSubscribe) {
  ASSERT_TRUE(CreateMonitor()) << std::hex << lastResult;
  // Supported but unknown to the task manager: its answer, nothing registered.
  services.statistics->taskStatistics().Set("Ghost", 0, 0);
  EXPECT_EQ(monitor->StartAndSubscribe(Text(u"Ghost"), byName.get(), 1, 0), 0x8000004cu);
  EXPECT_TRUE(Traced(300,
                     "(m_onDemandTm->GetTask(taskName, onDemandTask.Ref())),(YZO_SUCCEEDED(_result)) failed: "
                     "result = 0x8000004cproduct::facade::OnDemandTaskStatisticsMonitor::Impl::StartAndSubscribe "
                     "failed on GetTask"));
  EXPECT_EQ(monitor->StartAndSubscribe(Text(kUpdate), byName.get(), 1, 0), 0x80000042u);
  EXPECT_TRUE(Traced(300,
                     "(IsSupportedTaskStatistics(m_settingsCompstibilityFacade, taskName)),(bool) failed: "
                     "result = falseproduct::facade::OnDemandTaskStatisticsMonitor::Impl::StartAndSubscribe task "
                     "name Update is not supported"));
  EXPECT_EQ(monitor->SubscribeByName(Text(kUpdate), byName.get()), 0x80000042u);
  tasks().failures()[OnDemandTaskManager::Operation::kStart].FailNth(1, 0x80000045);
  EXPECT_EQ(monitor->StartAndSubscribe(Text(kScan), byName.get(), 1, 0), 0x80000045u);
  EXPECT_TRUE(Traced(300, "product::facade::OnDemandTaskStatisticsMonitor::Impl::StartAndSubscribe failed on Start."));
  EXPECT_EQ(byName->RefCount(), 1u) << "a failed start leaves no subscription";
  EXPECT_TRUE(byName->Calls().empty());

  ASSERT_EQ(monitor->StartAndSubscribe(Text(kScan), byName.get(), 2, 77), 0u);
  EXPECT_EQ(tasks().StartRequests().back(), (std::pair<std::uint32_t, std::uint32_t>{2, 77}));
  ASSERT_TRUE(byName->WaitForCall({kScan, 101, 2, 0}));
  tasks().StopTask(kScan, 4);
  ASSERT_TRUE(byName->WaitForCall({kScan, 101, 7, 4}));
  EXPECT_EQ(monitor->Unsubscribe(byName.get()), 0u);
}

TEST_F(TaskStatisticsMonitorTest, RefreshTellsTheFilteredStatesAndHoldsItsSubscriber) {
  // Made after the runs, so that no state event is on its way.
  tasks().StartTask(kScan);
  tasks().StopTask(kScan, 0x30);
  tasks().StartTask(kQuick);
  ASSERT_TRUE(CreateMonitor()) << std::hex << lastResult;
  auto controller = As<IOnDemandTaskStatisticsMonitorController>(monitor.get());
  ASSERT_TRUE(controller);
  ASSERT_EQ(monitor->SubscribeByType(Text(u"ods_full"), byType.get()), 0u);
  // Told of the running quick scan during the subscription, whatever the filter.
  EXPECT_EQ(byType->Calls(), (std::vector<Call>{{kQuick, 102, 2, 0}}));
  ASSERT_EQ(monitor->Subscribe(all.get()), 0u);
  ASSERT_EQ(controller->Refresh(all.get()), 0u);
  // Scan_My_Computer and Scan_Quick have run; Update never did (session 0) and is skipped.
  ASSERT_TRUE(all->WaitForCall({kQuick, 102, 2, 0}));
  ASSERT_TRUE(all->WaitForCall({kScan, 101, 7, 0x30}));
  ASSERT_EQ(controller->Refresh(byType.get()), 0u);
  ASSERT_TRUE(byType->WaitForCall({kScan, 101, 7, 0x30}));
  // Wait for every item through a last one behind them.
  ASSERT_EQ(controller->Refresh(all.get()), 0u);
  ASSERT_TRUE(all->WaitFor([](const std::vector<Call>& calls) {
    return std::count(calls.begin(), calls.end(), Call{kScan, 101, 7, 0x30}) == 2;
  })) << ::testing::PrintToString(all->Calls());
  const std::vector<Call> refreshed = byType->Calls();
  for (std::size_t i = 1; i < refreshed.size(); ++i)
    EXPECT_NE(refreshed[i].name, kQuick) << "the refresh follows the filter";

  // Notifications held up by a subscriber: a refresh queued behind keeps its subscriber alive
  // after the subscriber unsubscribed.
  fixtures::Event held, release;
  all->OnCall([&] {
    held.Set();
    release.Wait();
  });
  tasks().SetState(kQuick, 3);
  ASSERT_TRUE(held.Wait());
  ASSERT_EQ(controller->Refresh(byType.get()), 0u);
  ASSERT_EQ(monitor->Unsubscribe(byType.get()), 0u);
  EXPECT_EQ(byType->RefCount(), 3u) << "each queued refresh item (two tasks have run) holds its subscriber";
  const std::size_t told = byType->Calls().size();
  all->OnCall(nullptr);
  release.Set();
  ASSERT_TRUE(fixtures::PollUntil([&] { return byType->RefCount() == 1; }));
  EXPECT_EQ(byType->Calls().size(), told) << "an unsubscribed subscriber is not told";
  EXPECT_TRUE(Traced(300,
                     "product::facade::OnDemandTaskStatisticsMonitor::Impl::NotifySubscriberByType Not found "
                     "subscriber = 0x"));
  EXPECT_EQ(controller->Refresh(nullptr), 0x80000046u);
  tasks().failures()[OnDemandTaskManager::Operation::kGetTaskNames].FailNth(1, 0x8000004b);
  EXPECT_EQ(controller->Refresh(all.get()), 0x8000004bu);
}

TEST_F(TaskStatisticsMonitorTest, ATaskWhoseTypeCannotBeReadIsLeftOutOfTheWalk) {
  tasks().StartTask(kScan);
  tasks().StopTask(kScan, 0x30);
  tasks().StartTask(kQuick);
  ASSERT_TRUE(CreateMonitor()) << std::hex << lastResult;
  ASSERT_EQ(monitor->Subscribe(all.get()), 0u);
  ASSERT_EQ(all->Calls().front(), (Call{kQuick, 102, 2, 0}));
  // The walk asks the scan's type first.
  tasks().failures()[OnDemandTaskManager::Operation::kGetTaskType].FailNth(1, 0x8000004b);
  ASSERT_EQ(As<IOnDemandTaskStatisticsMonitorController>(monitor.get())->Refresh(all.get()), 0u);
  ASSERT_TRUE(all->WaitFor([](const std::vector<Call>& calls) {
    return std::count(calls.begin(), calls.end(), Call{kQuick, 102, 2, 0}) == 2;
  }));
  // Notifications come in the order of the walk: the scan's would have come first.
  for (const Call& c : all->Calls()) EXPECT_NE(c.name, kScan);
  EXPECT_TRUE(Traced(300, "failed on IOnDemandTaskManager::GetTaskType"));
}

TEST_F(TaskStatisticsMonitorTest, ShutdownWithARunningTaskAndABusyNotificationStopsEverything) {
  ASSERT_TRUE(CreateMonitor()) << std::hex << lastResult;
  ASSERT_EQ(monitor->Subscribe(all.get()), 0u);
  tasks().StartTask(kScan);
  ASSERT_TRUE(all->WaitForCall({kScan, 101, 2, 0}));
  ASSERT_TRUE(all->WaitFor([](const std::vector<Call>& calls) { return calls.back().state == kStatistics; }));
  fixtures::Event held, release;
  all->OnCall([&] {
    held.Set();
    release.Wait();
  });
  tasks().SetState(kScan, 3);
  tasks().SetState(kScan, 4);
  ASSERT_TRUE(held.Wait());
  const std::size_t before = all->Calls().size();
  // The release stops the Monitor and drops the queued notification without waiting for the
  // running one, which holds the inner object until it ends.
  monitor.reset();
  EXPECT_FALSE(Traced(700, "product::facade::OnDemandTaskStatisticsMonitor::Impl::~Impl end."));
  release.Set();
  ASSERT_TRUE(
      host.tracer().WaitFor("product::facade::OnDemandTaskStatisticsMonitor::Impl::~Impl end.", fixtures::kWatchdogMs));
  EXPECT_EQ(all->Calls().size(), before + 1) << "the running notification ended, the queued one was dropped";
  EXPECT_TRUE(ModuleThreadsGone());
  EXPECT_GE(services.pools->Count().itemsRun, 1u);
  EXPECT_TRUE(Traced(700, "product::facade::OnDemandTaskStatisticsMonitor::Impl::~Impl end."));
  EXPECT_TRUE(Traced(700, "product::facade::OnDemandTaskStatisticsMonitor::~OnDemandTaskStatisticsMonitor end."));
  all->OnCall(nullptr);
}

// A client that drops the monitor's last reference from inside a notification, on a thread of
// the monitor's notification pool.
class ReleasingClient final : public refhost::HostObject<IOnDemandTaskStatisticsMonitorEvents> {
 public:
  yzo::result_t OnStateChanged(const TaskDescriptor&, std::uint32_t state, std::uint32_t) override {
    if (state == 3) monitor.Drop();
    return 0;
  }
  yzo::result_t OnTaskStatistics(const TaskDescriptor&, const yzo::anyptr&) override { return 0; }
  LastReference<IOnDemandTaskStatisticsMonitorEventsSubscription> monitor;
};

TEST_F(TaskStatisticsMonitorTest, TheLastReleaseInsideANotificationLetsThePoolsGo) {
  const auto client = refhost::Make<ReleasingClient>();
  ASSERT_TRUE(CreateMonitor()) << std::hex << lastResult;
  client->monitor.held = monitor;
  ASSERT_EQ(monitor->Subscribe(client.get()), 0u);
  tasks().StartTask(kScan);
  monitor.reset();
  tasks().SetState(kScan, 3);
  ASSERT_TRUE(client->monitor.dropped.Wait()) << "the release waits for its own pool";
  EXPECT_TRUE(ModuleThreadsGone());
  EXPECT_EQ(services.pools->Count().livePools, 0u);
  EXPECT_EQ(client->RefCount(), 1u);
}

TEST_F(TaskStatisticsMonitorTest, CreationFailuresGiveTheirCodesAndLeaveNothing) {
  struct Case {
    const char* what;
    std::function<void()> arm;
    yzo::result_t expected;
  } const cases[] = {
      {"no pools",
       [&] { services.pools->failures()[ThreadPoolFactory::Operation::kCreateThreadPool].FailNth(2, 0x8000006c); },
       0x8000006c},
      {"no task names",
       [&] { tasks().failures()[OnDemandTaskManager::Operation::kGetTaskNames].FailNth(1, 0x8000004b); }, 0x8000004b},
      {"no task-state subscription",
       [&] { services.events->failures()[refhost::TaskStateEvents::Operation::kSubscribe].FailNth(1, 0x80000045); },
       0x80000045},
  };
  tasks().StartTask(kScan);
  for (const Case& c : cases) {
    c.arm();
    EXPECT_FALSE(CreateMonitor()) << c.what;
    EXPECT_EQ(lastResult, c.expected) << c.what;
    EXPECT_EQ(services.events->Subscribers(), 0u) << c.what;
    EXPECT_EQ(services.pools->Count().livePools, 0u) << c.what;
    EXPECT_EQ(module.CanUnload(), 0u) << c.what;
  }
  EXPECT_TRUE(Traced(300,
                     "product::facade::OnDemandTaskStatisticsMonitor::OnDemandTaskStatisticsMonitor failed on "
                     "ITaskStateEventsSubscription::Subscribe."));
  // A task-state change that cannot be posted answers the pool's refusal. Nothing else posts:
  // the running task's monitor waits for a subscriber.
  ASSERT_TRUE(CreateMonitor());
  services.pools->failures()[ThreadPoolFactory::Operation::kAddTask].FailNth(1, 0x8000006c);
  EXPECT_EQ(services.events->Raise(tasks().Descriptor(kQuick), 7, 1, 1), (std::vector<yzo::result_t>{0x8000006c}));
  EXPECT_TRUE(Traced(300, "product::facade::OnDemandTaskStatisticsMonitor::Impl::OnTaskStateChanged AddTask failed"));
  // A failed unsubscription at the end is traced and the object still goes.
  services.events->failures()[refhost::TaskStateEvents::Operation::kUnsubscribe].FailNth(1, 0x8000004b);
  monitor.reset();
  EXPECT_TRUE(Traced(300, "~OnDemandTaskStatisticsMonitor failed on ITaskStateEventsSubscription::Unsubscribe."));
  EXPECT_FALSE(Traced(700, "::~OnDemandTaskStatisticsMonitor end."));
  // The host still holds the inner object it was not told to let go of, until it shuts down.
  EXPECT_EQ(services.events->Subscribers(), 1u);
  services.events->Clear();
}

TEST(TaskStatisticsMonitorServices, WithoutAHostServiceNothingIsMade) {
  for (const yzo::iid_t missing :
       {IThreadPoolFactory::iid, IProductSettingsService::iid, app_core::facade::ITaskStateEventsSubscription::iid,
        app_core::task_manager::IOnDemandTaskManager::iid}) {
    refhost::Host host;
    refhost::Module module;
    refhost::OnDemandTaskServices services;
    services.RegisterWith(host.locator());
    host.locator().Unregister(missing);
    const refhost::Module::FactoryAnswer answer = module.GetFactory(&host.locator(), kMonitor);
    ASSERT_TRUE(answer.factory);
    void* out = nullptr;
    EXPECT_EQ(
        answer.factory->CreateInstance(&host.locator(), IOnDemandTaskStatisticsMonitorEventsSubscription::iid, &out),
        0x8000004cu)
        << std::hex << missing;
    EXPECT_EQ(out, nullptr);
  }
}

}  // namespace
