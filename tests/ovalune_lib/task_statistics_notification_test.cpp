// The delivery pieces of the task statistics monitor: the filter rule, the registry that refuses a
// second entry, the pools' parameter records, and notifications that run one at a time in the
// order of posting, on a pool that would run them all at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "fixtures/wait_probe.h"
#include "host/framework/thread_pools.h"
#include "ovalune_lib/task_statistics_notification.h"

namespace {

using namespace product::facade;
using app_core::task_manager::TaskDescriptor;

// Checks the parts that decide who hears about a task and in what order. The filter, registry and
// parameter records are tested as plain calls. SerialNotifications is tested over a pool that runs
// items at once: Post queues an operation and a drain running on the pool takes them one by one,
// so any ordering comes from the queue and not from the pool. The last tests refuse the pool item
// to see which operations survive.
TaskDescriptor Task(const char16_t* name, const char16_t* type, std::uint32_t session) {
  TaskDescriptor t;
  t.name = yzo::types::basic_string_t<char16_t>(name);
  t.type = yzo::types::basic_string_t<char16_t>(type);
  t.sessionId = session;
  return t;
}

TEST(TaskSubscriptionFilter, EachTypeComparesItsOwnPartExactly) {
  const TaskDescriptor task = Task(u"Scan_Full", u"ods", 7);
  struct Case {
    SubscriptionType type;
    TaskDescriptor filter;
    bool passes;
  } const cases[] = {
      {SubscriptionType::All, Task(u"other", u"other", 9), true},
      {SubscriptionType::ByName, Task(u"Scan_Full", u"", 0), true},
      {SubscriptionType::ByName, Task(u"scan_full", u"ods", 7), false},
      {SubscriptionType::ByType, Task(u"", u"ods", 0), true},
      {SubscriptionType::ByType, Task(u"Scan_Full", u"ODS", 7), false},
      {SubscriptionType::BySessionId, Task(u"", u"", 7), true},
      {SubscriptionType::BySessionId, Task(u"Scan_Full", u"ods", 0), false},
  };
  // Passing cases differ from the task in the parts their type ignores, and failing ones match
  // there, so only the type's own part can decide. Case matters, and session 0 is an ordinary
  // number, not a wildcard.
  for (const Case& c : cases) EXPECT_EQ(ShouldNotify(c.type, c.filter, task), c.passes) << int(c.type);
}

TEST(TaskSubscriberRegistry, ASecondEntryIsRefusedAndTheFirstStays) {
  SubscriberRegistry registry;
  // Only a key: no object lives at this address, so the registry must not call through the pointer
  // or count references on it.
  auto* a = reinterpret_cast<IOnDemandTaskStatisticsMonitorEvents*>(0x1000);
  ASSERT_TRUE(registry.Add(a, SubscriptionType::ByName, Task(u"A", u"", 0)));
  EXPECT_FALSE(registry.Add(a, SubscriptionType::All, {}));
  SubscriberRegistry::Entry entry;
  ASSERT_TRUE(registry.Find(a, entry));
  // The refused Add changed neither the type nor the filter of the existing entry.
  EXPECT_EQ(entry.type, SubscriptionType::ByName);
  EXPECT_EQ(entry.filter.name.view(), u"A");
  registry.Remove(a);
  EXPECT_FALSE(registry.Find(a, entry));
  EXPECT_TRUE(registry.Add(a, SubscriptionType::All, {}));
}

TEST(TaskStatisticsPools, ParameterRecords) {
  const ThreadPoolParameters monitor = MonitorPoolParameters();
  const ThreadPoolParameters notification = NotificationPoolParameters();
  const unsigned char monitorBytes[20] = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x88, 0x13, 0, 0, 1, 0, 0, 0};
  const unsigned char notificationBytes[20] = {0, 0, 0, 0, 1, 0, 0, 0, 0xe8, 3, 0, 0, 0x88, 0x13, 0, 0, 1, 0, 0, 0};
  // Comparing raw bytes pins the order and width of the fields as well as their values.
  EXPECT_EQ(std::memcmp(&monitor, monitorBytes, 20), 0);
  EXPECT_EQ(std::memcmp(&notification, notificationBytes, 20), 0);
}

class SerialNotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In this mode the pool itself gives no ordering, so a test that sees operations in order has
    // seen the work of SerialNotifications.
    pools->SetMode(refhost::ThreadPoolFactory::Mode::kAtOnce);
    const ThreadPoolParameters parameters = NotificationPoolParameters();
    IThreadPool* made = nullptr;
    ASSERT_EQ(pools->CreateThreadPool(&parameters, nullptr, &made), 0u);
    // The pool comes with a reference for the caller; attach takes it over without adding another.
    pool = refhost::Ref<IThreadPool>::attach(made);
    notifications.SetPool(pool.get(), nullptr);
  }
  void TearDown() override {
    // Cancel drops what is queued, then the wait lets a running drain finish before the
    // notifications object it uses is destroyed.
    notifications.Cancel();
    EXPECT_EQ(pool->WaitForAllTasks(), 0u);
  }

  refhost::Ref<refhost::ThreadPoolFactory> pools = refhost::Make<refhost::ThreadPoolFactory>();
  refhost::Ref<IThreadPool> pool;
  SerialNotifications notifications;
};

TEST_F(SerialNotificationsTest, RunOneAtATimeInTheOrderOfPosting) {
  constexpr int kCount = 200;
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  fixtures::Event done;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(notifications.Post([&, i] {
      // fetch_add returns the earlier count, so anything but 0 means another operation is still
      // inside.
      if (inside.fetch_add(1) != 0) ++overlaps;
      {
        // Needed for the failing case too: if operations did overlap, the vector must still be
        // intact for the checks to report it.
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(i);
      }
      inside.fetch_sub(1);
      if (i == kCount - 1) done.Set();
    }),
              0u);
  }
  ASSERT_TRUE(done.Wait());
  // The event is set from inside the last operation; this wait covers the rest of that operation
  // and the drain, which still refer to the test's locals.
  ASSERT_EQ(pool->WaitForAllTasks(), 0u);
  EXPECT_EQ(overlaps.load(), 0);
  ASSERT_EQ(order.size(), std::size_t(kCount));
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(SerialNotificationsTest, ARefusedDrainDropsOnlyItsOwnOperationAndCancelDropsTheQueue) {
  fixtures::Event release;
  fixtures::Event started;
  std::atomic<int> ran{0};
  // The first operation holds the drain, so that the next ones queue behind it.
  ASSERT_EQ(notifications.Post([&] {
    started.Set();
    release.Wait();
    ++ran;
  }),
            0u);
  // Without this wait Cancel could come before the drain has taken the first operation, and drop
  // it with the other.
  ASSERT_TRUE(started.Wait());
  ASSERT_EQ(notifications.Post([&] { ++ran; }), 0u);
  // Cancel empties the queue but does not stop the operation already running, which still counts
  // itself: ran becomes 1.
  notifications.Cancel();
  release.Set();
  ASSERT_EQ(pool->WaitForAllTasks(), 0u);
  EXPECT_EQ(ran.load(), 1) << "the queued operation was dropped";

  // The wait above has ended the earlier drain, so the next Post has to ask the pool for a new one
  // and meets this failure.
  pools->failures()[refhost::ThreadPoolFactory::Operation::kAddTask].FailNth(1, 0x8000006c);
  // Adding 10 makes a wrong run visible in the final count: 12 instead of 2.
  EXPECT_EQ(notifications.Post([&] { ran += 10; }), 0x8000006cu);
  fixtures::Event after;
  ASSERT_EQ(notifications.Post([&] {
    ++ran;
    after.Set();
  }),
            0u);
  ASSERT_TRUE(after.Wait());
  EXPECT_EQ(ran.load(), 2) << "the refused operation never runs, the next one does";
}

// A pool that runs a hook inside the next AddTask and then refuses that item.
class RefusingPool final : public refhost::HostObject<IThreadPool> {
 public:
  // The wrapped pool is held without a reference, so the caller has to keep it alive.
  explicit RefusingPool(IThreadPool* pool) : m_pool(pool) {}
  void RefuseNext(std::function<void()> hook) { m_hook = std::move(hook); }
  yzo::result_t AddTask(yzo::IRunnable* task, std::uint32_t reserved) override {
    // The hook is taken out before it runs, so an AddTask made from within it, or any later one,
    // goes to the real pool and is not refused again.
    if (auto hook = std::exchange(m_hook, nullptr)) {
      hook();
      return 0x8000006c;
    }
    return m_pool->AddTask(task, reserved);
  }
  yzo::result_t WaitForAllTasks() override { return m_pool->WaitForAllTasks(); }
  yzo::result_t CancelAllTasks() override { return m_pool->CancelAllTasks(); }

 private:
  IThreadPool* m_pool;
  std::function<void()> m_hook;
};

// An operation posted while another post's drain is being refused was answered 0: it runs.
TEST_F(SerialNotificationsTest, AnOperationPostedDuringARefusedDrainStillRuns) {
  const auto refusing = refhost::Make<RefusingPool>(pool.get());
  // Replaces the pool from SetUp, so later drains pass through the refusing one.
  notifications.SetPool(refusing.get(), nullptr);
  fixtures::Event ran;
  // Starts as a failure, so the 0 checked below proves that the hook ran and its Post was
  // accepted.
  yzo::result_t other = 0x80000001;
  // The inner Post runs on the same thread while the outer one is still inside AddTask, at the
  // moment when a drain seems to be on its way but is about to be refused.
  refusing->RefuseNext([&] { other = notifications.Post([&] { ran.Set(); }); });
  // The refusal belongs to the outer operation alone: it is removed from the queue, while the
  // inner one stays and needs another drain.
  EXPECT_EQ(notifications.Post([] { ADD_FAILURE() << "a refused operation ran"; }), 0x8000006cu);
  EXPECT_EQ(other, 0u);
  EXPECT_TRUE(ran.Wait()) << "the operation stays queued with nothing draining it";
}

}  // namespace
