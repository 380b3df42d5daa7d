// The host's thread pools: items run on the pools' threads, as many at once as the parameters or
// the factory's mode say; waiting, cancelling and releasing a pool; failure injection.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "fixtures/wait_probe.h"
#include "host/framework/thread_pools.h"

namespace {

using refhost::ThreadPoolFactory;

// A task with a body given by the test. It notes the thread it ran on before calling the body; the
// field is atomic because the test reads it from another thread.
class Item final : public refhost::HostObject<yzo::IRunnable> {
 public:
  explicit Item(std::function<void()> body) : m_body(std::move(body)) {}
  yzo::result_t Run() override {
    m_thread = ::GetCurrentThreadId();
    m_body();
    return 0;
  }
  DWORD Thread() const { return m_thread; }

 private:
  std::function<void()> m_body;
  std::atomic<DWORD> m_thread{0};
};

// The thread count goes into the third field, which the factory reports back as word8. attach
// takes over the reference that CreateThreadPool returned, so the pool ends when the returned Ref
// is reset.
refhost::Ref<IThreadPool> MakePool(ThreadPoolFactory& factory, std::uint32_t threads) {
  const ThreadPoolParameters parameters{0, 1, threads, 5000, 1, 0, 0};
  IThreadPool* pool = nullptr;
  EXPECT_EQ(factory.CreateThreadPool(&parameters, nullptr, &pool), 0u);
  return refhost::Ref<IThreadPool>::attach(pool);
}

TEST(HostThreadPools, ItemsRunAtOnceUpToTheParametersThreadCount) {
  auto factory = refhost::Make<ThreadPoolFactory>();
  auto pool = MakePool(*factory, 2);
  // Each item waits for the other: they finish only when both run at the same time.
  fixtures::Event a, b;
  auto first = refhost::Make<Item>([&] {
    a.Set();
    EXPECT_TRUE(b.Wait());
  });
  auto second = refhost::Make<Item>([&] {
    b.Set();
    EXPECT_TRUE(a.Wait());
  });
  ASSERT_EQ(pool->AddTask(first.get(), 0), 0u);
  ASSERT_EQ(pool->AddTask(second.get(), 0), 0u);
  // The items use a and b by reference, so both must have finished before the test reads their
  // results and leaves.
  ASSERT_EQ(pool->WaitForAllTasks(), 0u);
  EXPECT_NE(first->Thread(), ::GetCurrentThreadId());
  EXPECT_NE(first->Thread(), second->Thread());
  EXPECT_EQ(first->RefCount(), 1u) << "the pool gives its reference back after the run";
  EXPECT_EQ(factory->Count().itemsRun, 2u);
  ASSERT_EQ(factory->Created().size(), 1u);
  EXPECT_EQ(factory->Created()[0].word8, 2u);
}

TEST(HostThreadPools, InOrderModeRunsOneItemAfterTheOther) {
  auto factory = refhost::Make<ThreadPoolFactory>();
  factory->SetMode(ThreadPoolFactory::Mode::kInOrder);
  // A thousand threads are allowed on purpose: the peak of 1 below shows that the factory's mode
  // wins over the parameters.
  auto pool = MakePool(*factory, 1000);
  std::vector<int> order;
  std::vector<refhost::Ref<Item>> items;
  for (int i = 0; i < 20; ++i) {
    // order has no lock. This relies on the items not overlapping and on the wait ending before
    // the list is read.
    items.push_back(refhost::Make<Item>([&order, i] { order.push_back(i); }));
    ASSERT_EQ(pool->AddTask(items.back().get(), 0), 0u);
  }
  ASSERT_EQ(pool->WaitForAllTasks(), 0u);
  ASSERT_EQ(order.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(factory->Count().peakRunning, 1u);
}

TEST(HostThreadPools, CancelDropsQueuedItemsAndReleaseJoinsTheRunningOne) {
  auto factory = refhost::Make<ThreadPoolFactory>();
  auto pool = MakePool(*factory, 1);
  fixtures::Event started, release;
  std::atomic<bool> ended{false};
  auto blocking = refhost::Make<Item>([&] {
    started.Set();
    release.Wait();
    ended = true;
  });
  auto queued = refhost::Make<Item>([] { ADD_FAILURE() << "a cancelled item ran"; });
  ASSERT_EQ(pool->AddTask(blocking.get(), 0), 0u);
  // Makes sure the pool's one thread is taken before the second item is added. Otherwise the
  // cancel could drop the blocking item, or the second one could start.
  ASSERT_TRUE(started.Wait());
  ASSERT_EQ(pool->AddTask(queued.get(), 0), 0u);
  // The test's reference and the pool's; the cancel must give the latter back.
  EXPECT_EQ(queued->RefCount(), 2u);
  ASSERT_EQ(pool->CancelAllTasks(), 0u);
  EXPECT_EQ(queued->RefCount(), 1u);
  // pool.reset() blocks until the running item returns, so the event is set from a second thread
  // and the item can end while the test waits inside the reset.
  std::thread releaser([&] { release.Set(); });
  pool.reset();
  EXPECT_TRUE(ended) << "the pool's release waited for the running item";
  releaser.join();
  // The counters live in the factory, so they can still be read after the pool has gone.
  const ThreadPoolFactory::Counters counters = factory->Count();
  EXPECT_EQ(counters.livePools, 0u);
  EXPECT_EQ(counters.itemsCancelled, 1u);
}

TEST(HostThreadPools, FailureInjectionPerOperation) {
  auto factory = refhost::Make<ThreadPoolFactory>();
  IThreadPool* none = nullptr;
  const ThreadPoolParameters parameters{};
  // The failure is spent on one call: MakePool below uses the same operation and succeeds.
  factory->failures()[ThreadPoolFactory::Operation::kCreateThreadPool].FailNth(1, 0x8000006c);
  EXPECT_EQ(factory->CreateThreadPool(&parameters, nullptr, &none), 0x8000006cu);
  EXPECT_EQ(none, nullptr);
  auto pool = MakePool(*factory, 1);
  auto item = refhost::Make<Item>([] {});
  factory->failures()[ThreadPoolFactory::Operation::kAddTask].FailNth(1, 0x80000041);
  EXPECT_EQ(pool->AddTask(item.get(), 0), 0x80000041u);
  // A refused item must not leave a reference behind in the pool.
  EXPECT_EQ(item->RefCount(), 1u);
  factory->failures()[ThreadPoolFactory::Operation::kWaitForAllTasks].FailNth(1, 0x8000004b);
  EXPECT_EQ(pool->WaitForAllTasks(), 0x8000004bu);
  factory->failures()[ThreadPoolFactory::Operation::kCancelAllTasks].FailNth(1, 0x8000004b);
  EXPECT_EQ(pool->CancelAllTasks(), 0x8000004bu);
  // No failure is armed for AddTask any more, so this code is the pool's own answer to a null
  // item.
  EXPECT_EQ(pool->AddTask(nullptr, 0), 0x80000046u);
}

}  // namespace
