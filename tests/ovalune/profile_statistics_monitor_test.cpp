// The profile statistics monitor through the real DLL: statistics of the host's settings service
// arrive at each subscriber's interval, stop on unsubscribe, and a failing fetch stops only its
// own profile for that tick. Waits are on the subscribers' calls, with a watchdog.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/product_settings_service.h"
#include "contracts/profile_statistics.h"
#include "fixtures/wait_probe.h"
#include "host/product/settings_store.h"
#include "module_fixture.h"

namespace {

using namespace product::facade;
using refhost::TaskStatisticsRecord;

constexpr yzo::clsid_t kMonitor = 0x0f978c0a;
// An upper limit for a single wait. A passing wait ends as soon as its call arrives, so the length
// costs time just when something is broken.
constexpr auto kWatchdog = std::chrono::seconds(20);

// A client: records the fetch number of each statistics record it gets.
class Client final : public refhost::HostObject<IProfileStatisticsMonitorEvents> {
 public:
  // The answer is returned from each OnStatistics call, which makes a client that fails while
  // still recording.
  explicit Client(yzo::result_t answer = 0) : m_answer(answer) {}
  yzo::result_t OnStatistics(const yzo::types::basic_string_t<char>& profile, const yzo::anyptr& statistics) override {
    {
      // The monitor's worker calls in here while the test thread reads, so both lists change
      // together under the lock. The inner block ends before the notification, and a woken waiter
      // need not wait for this mutex.
      std::lock_guard<std::mutex> lock(m_mutex);
      // The descriptor's address identifies the record type, and the cast is made only when it
      // matches. Anything else is recorded as fetch 0, which would break the sequences checked
      // later.
      const bool ours = statistics.descriptor() == &refhost::TaskStatistics::Descriptor();
      m_fetches.push_back(ours ? static_cast<const TaskStatisticsRecord*>(statistics.get())->fetch : 0);
      // Makes a string of its own from the view, so the record does not depend on the caller's
      // text after the call.
      m_profiles.emplace_back(profile.view());
    }
    m_changed.notify_all();
    return m_answer;
  }
  // Waits until the client has been called count times in all; false when the watchdog fires.
  bool WaitForCalls(std::size_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is tested before sleeping, so calls that came earlier count too. The count is
    // a total since the client was made, hence waits of the form "calls so far plus 2".
    return m_changed.wait_for(lock, kWatchdog, [&] { return m_fetches.size() >= count; });
  }
  // Returns a copy, which stays unchanged while the worker goes on adding records.
  std::vector<std::uint32_t> Fetches() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fetches;
  }
  std::vector<std::string> Profiles() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_profiles;
  }
  std::size_t Calls() { return Fetches().size(); }

 private:
  yzo::result_t m_answer;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::uint32_t> m_fetches;
  std::vector<std::string> m_profiles;
};

// Clients subscribe through the monitor, whose worker fetches from the host's task statistics and
// calls them back. Tests measure time in calls received, not by sleeping.
class ProfileStatisticsRoad : public ModuleClassTest {
 protected:
  void SetUp() override {
    statistics().Set("Scan_My_Computer", 120, 2);
    statistics().Set("Updater", 7, 0);
    monitor = Create<IProfileStatisticsMonitorEventsSubscription>(kMonitor);
    ASSERT_TRUE(monitor) << std::hex << lastResult;
  }
  // A test may already have given the monitor away; the reset then has nothing to drop. The counts
  // show that neither a subscription nor the worker still holds a client.
  void Release() override {
    monitor.reset();
    for (Client* c : {scan.get(), everySecond.get(), updater.get(), failing.get(), rare.get()})
      EXPECT_EQ(c->RefCount(), 1u) << "the monitor keeps a subscriber after it is gone";
  }
  refhost::TaskStatistics& statistics() { return host.settings().taskStatistics(); }
  // Hands back the monitor's result unchecked, so tests can also pass a null client or an unknown
  // profile and compare the code.
  yzo::result_t Subscribe(Client* client, const char* profile, std::uint32_t interval) {
    return monitor->Subscribe(client, yzo::types::basic_string_t<char>(profile), interval);
  }

  refhost::Ref<IProfileStatisticsMonitorEventsSubscription> monitor;
  refhost::Ref<Client> scan = refhost::Make<Client>();
  refhost::Ref<Client> everySecond = refhost::Make<Client>();
  refhost::Ref<Client> updater = refhost::Make<Client>();
  refhost::Ref<Client> failing = refhost::Make<Client>(0x80000046);
  refhost::Ref<Client> rare = refhost::Make<Client>();
};

TEST_F(ProfileStatisticsRoad, StatisticsArriveAtTheirIntervalsOneFetchAProfileAndStopOnUnsubscribe) {
  ASSERT_EQ(Subscribe(scan.get(), "Scan_My_Computer", 1), 0u);
  ASSERT_EQ(Subscribe(everySecond.get(), "Scan_My_Computer", 2), 0u);
  ASSERT_EQ(Subscribe(updater.get(), "Updater", 0), 0u);
  ASSERT_EQ(Subscribe(failing.get(), "Updater", 1), 0u);
  // 430 seconds overflow 32 bits into half a second: such a subscriber would be due at once.
  ASSERT_EQ(Subscribe(rare.get(), "Updater", 430), 0u);
  ASSERT_TRUE(everySecond->WaitForCalls(2));
  ASSERT_TRUE(failing->WaitForCalls(2)) << "a failing subscriber keeps its subscription";

  // Every tick fetched the scan's statistics once; the subscriber of every second tick got the
  // very object of every second fetch.
  const std::vector<std::uint32_t> seen = everySecond->Fetches();
  // With interval 2 a first record from fetch 3 is followed by one from fetch 5: the fetch between
  // them went to the other subscriber alone.
  EXPECT_EQ(seen[1], seen[0] + 2);
  const std::vector<std::uint32_t> all = scan->Fetches();
  // Two clients share this profile. A fetch for each of them would leave gaps in the numbers seen
  // here.
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i], all[i - 1] + 1);
  EXPECT_EQ(statistics().Fetches("Scan_My_Computer"), static_cast<std::uint32_t>(scan->Calls()));
  EXPECT_EQ(scan->Profiles()[0], "Scan_My_Computer");
  EXPECT_EQ(rare->Calls(), 0u);
  EXPECT_TRUE(Traced(500,
                     "[product::facade::ProfileStatisticsMonitor::SubscriberInfoContianer::Notify] "
                     "statistics send failed: sub = 0x"));
  EXPECT_TRUE(Traced(700, "[product::facade::ProfileStatisticsMonitor::StartMonitoring] started in tid = 0x"));

  // After its unsubscription a client hears nothing while the others go on ticking.
  ASSERT_EQ(monitor->Unsubscribe(scan.get()), 0u);
  // Counted after Unsubscribe has returned, so a call that came in before that is part of the
  // baseline.
  const std::size_t scanCalls = scan->Calls();
  const std::size_t updaterCalls = updater->Calls();
  // Two more updater calls prove that the worker has gone on ticking, which gives the scan
  // client's silence a meaning.
  ASSERT_TRUE(updater->WaitForCalls(updaterCalls + 2));
  EXPECT_EQ(scan->Calls(), scanCalls);
  EXPECT_EQ(monitor->Unsubscribe(scan.get()), 0u) << "an unknown subscriber is no error";
}

TEST_F(ProfileStatisticsRoad, AFailingFetchSkipsItsProfileForTheTickAndTheWorkerGoesOn) {
  ASSERT_EQ(Subscribe(scan.get(), "Scan_My_Computer", 1), 0u);
  ASSERT_EQ(Subscribe(updater.get(), "Updater", 1), 0u);
  // One delivery first shows that the profile works before its fetch is made to fail.
  ASSERT_TRUE(scan->WaitForCalls(1));
  statistics().fetchFailures()["Scan_My_Computer"].FailAll(0x80000045);
  const std::size_t updaterCalls = updater->Calls();
  // A tick may already have fetched the scan's record when the failure is armed. Two further
  // updater calls let that tick finish before the baseline is taken.
  ASSERT_TRUE(updater->WaitForCalls(updaterCalls + 2));
  const std::size_t scanCalls = scan->Calls();
  // One more tick reaches the updater, so the worker survives the failing fetch while the scan
  // client gets nothing new.
  ASSERT_TRUE(updater->WaitForCalls(updaterCalls + 3));
  EXPECT_EQ(scan->Calls(), scanCalls) << "no statistics without a fetch";
  EXPECT_TRUE(Traced(300,
                     "[product::facade::ProfileStatisticsMonitor::SubscriberInfoContianer::Notify] "
                     "statistics fetch failed: profile = Scan_My_Computer; result = 0x80000045"));
  statistics().fetchFailures().Stop();
  ASSERT_TRUE(scan->WaitForCalls(scanCalls + 1)) << "the profile's statistics come back with its source";
}

// A client that drops the monitor's last reference from inside its first statistics, on the
// monitor's own worker.
class ReleasingClient final : public refhost::HostObject<IProfileStatisticsMonitorEvents> {
 public:
  // Runs on the monitor's worker, so the monitor's last reference goes away in the middle of the
  // worker's own callback.
  yzo::result_t OnStatistics(const yzo::types::basic_string_t<char>&, const yzo::anyptr&) override {
    monitor.Drop();
    return 0;
  }
  LastReference<IProfileStatisticsMonitorEventsSubscription> monitor;
};

TEST_F(ProfileStatisticsRoad, TheLastReleaseInsideATickLetsTheWorkerLeave) {
  const auto client = refhost::Make<ReleasingClient>();
  // Moving empties the fixture's reference, which leaves the client as the owner. Client and
  // monitor then hold each other until Drop breaks the circle.
  client->monitor.held = std::move(monitor);
  ASSERT_EQ(client->monitor.held->Subscribe(client.get(), yzo::types::basic_string_t<char>("Scan_My_Computer"), 1), 0u);
  ASSERT_TRUE(client->monitor.dropped.Wait()) << "the release waits for its own thread";
  // The worker must also end on its own after the callback, and a client count of 1 shows that it
  // let go of its subscriber.
  EXPECT_TRUE(ModuleThreadsGone());
  EXPECT_EQ(client->RefCount(), 1u);
}

TEST_F(ProfileStatisticsRoad, SubscriptionsAreCheckedAndRefreshSendsAtOnce) {
  // The controller is a second interface of the monitor, so Refresh works on the subscriptions
  // made through the first.
  auto controller = As<IProfileStatisticsMonitorController>(monitor.get());
  EXPECT_EQ(Subscribe(nullptr, "Updater", 1), 0x80000046u);
  EXPECT_EQ(controller->Refresh(nullptr), 0x80000046u);
  EXPECT_EQ(monitor->Unsubscribe(nullptr), 0x80000046u);
  EXPECT_TRUE(Traced(300, "subscriber is nullptr"));

  EXPECT_EQ(Subscribe(scan.get(), "Unknown_Task", 1), 0x80000042u);
  EXPECT_TRUE(Traced(300, "not supported statistic for profile = Unknown_Task"));
  // The refused subscription left no entry, so Refresh does not find the client and gives
  // 0x8000004c.
  EXPECT_EQ(controller->Refresh(scan.get()), 0x8000004cu);

  // With an interval of an hour no regular delivery gets in the way, so the single record checked
  // below comes from Refresh.
  ASSERT_EQ(Subscribe(scan.get(), "Updater", 3600), 0u);
  // A second subscription is refused and the first one stays.
  EXPECT_EQ(Subscribe(scan.get(), "Scan_My_Computer", 1), 0x80010105u);
  // The profile is checked before the duplicate: a client already subscribed gets 0x80000042 here
  // and not 0x80010105.
  EXPECT_EQ(Subscribe(scan.get(), "Unknown_Task", 1), 0x80000042u);
  ASSERT_EQ(controller->Refresh(scan.get()), 0u);
  EXPECT_EQ(scan->Profiles(), std::vector<std::string>{"Updater"});

  // When the question of support itself fails, its code is passed on. That differs from a profile
  // known to be unsupported, which gives 0x80000042.
  statistics().supportFailures().FailAll(0x8000004b);
  EXPECT_EQ(Subscribe(updater.get(), "Updater", 1), 0x8000004bu);
  statistics().supportFailures().Stop();
  statistics().fetchFailures()["Updater"].FailAll(0x80000045);
  EXPECT_EQ(controller->Refresh(scan.get()), 0x80000045u);
  statistics().fetchFailures().Stop();
  EXPECT_EQ(controller->Refresh(failing.get()), 0x8000004cu);
  ASSERT_EQ(Subscribe(failing.get(), "Updater", 3600), 0u);
  // Refresh hands the subscriber's answer to its caller, whereas a failure during a regular tick
  // is traced and the subscription goes on.
  EXPECT_EQ(controller->Refresh(failing.get()), 0x80000046u) << "the subscriber's failure is the answer";
}

using ProfileStatisticsCreation = ModuleClassTest;

// The settings service is looked up during creation, so its absence shows in Create and not at the
// first subscription.
TEST_F(ProfileStatisticsCreation, WithoutTheSettingsServiceNothingIsMade) {
  host.locator().Absent(IProductSettingsService::iid);
  EXPECT_FALSE(Create<IProfileStatisticsMonitorEventsSubscription>(kMonitor));
  EXPECT_EQ(lastResult, 0x8000004cu);
}

}  // namespace
