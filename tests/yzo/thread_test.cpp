/*
 * Runs small runnables through StartModuleThread and ModuleThread and checks which thread they ran
 * on, when they were destroyed and what happens to g_moduleLockCount. Work leaves two traces, the
 * id of the thread that ran it and a flag set by its destructor, and the tests read them once the
 * worker has ended. The last test lets a runnable destroy the ModuleThread it runs on, so it
 * cannot join and follows the end of the thread through an event and the module count.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

#include <memory>

#include "fixtures/poll.h"
#include "fixtures/wait_probe.h"
#include "yzo/object.h"
#include "yzo/thread.h"

namespace {

class Work final : public yzo::SimpleObjectBase<yzo::IRunnable> {
 public:
  Work(std::atomic<DWORD>& ranOn, bool& destroyed) noexcept : m_ranOn(ranOn), m_destroyed(destroyed) {}
  ~Work() override { m_destroyed = true; }
  yzo::result_t Run() override {
    m_ranOn = ::GetCurrentThreadId();
    return yzo::eOk;
  }

 private:
  std::atomic<DWORD>& m_ranOn;
  // Written by whichever thread drops the last reference. The tests read it after waiting for the
  // worker's end, which orders the two accesses, so a plain bool is enough.
  bool& m_destroyed;
};

TEST(ModuleThread, RunsTheRunnableOnceOnItsOwnThreadAndReleasesIt) {
  std::atomic<DWORD> ranOn{0};
  bool destroyed = false;
  yzo::unique_handle thread;
  std::uint32_t threadId = 0;
  {
    // The block ends this reference before the wait, which leaves the thread's own reference to
    // decide when Work is destroyed.
    const auto work = yzo::MakeSimpleObject<Work>(ranOn, destroyed);
    ASSERT_EQ(yzo::StartModuleThread(work.get(), thread, &threadId), yzo::eOk);
  }
  ASSERT_TRUE(thread);
  ASSERT_EQ(::WaitForSingleObject(thread.get(), 10000), WAIT_OBJECT_0);
  EXPECT_EQ(ranOn.load(), threadId);
  EXPECT_NE(threadId, ::GetCurrentThreadId());
  EXPECT_TRUE(destroyed);  // the thread's reference was the last one
}

TEST(ModuleThread, StartsNothingWithoutARunnable) {
  yzo::unique_handle thread;
  EXPECT_EQ(yzo::StartModuleThread(nullptr, thread), yzo::eInvalidArgument);
  EXPECT_FALSE(thread);
}

}  // namespace

// A worker holds one module count from before it runs to after it has let its runnable go.
TEST(ModuleThread, HoldsTheModuleCountUntilItHasLeft) {
  const std::uint32_t before = g_moduleLockCount.load();
  std::atomic<DWORD> ranOn{0};
  bool destroyed = false;
  yzo::ModuleThread thread;
  ASSERT_EQ(thread.Start(yzo::MakeSimpleObject<Work>(ranOn, destroyed).get()), yzo::eOk);
  // A ModuleThread that has been started refuses a second runnable until it is joined.
  EXPECT_EQ(thread.Start(yzo::MakeSimpleObject<Work>(ranOn, destroyed).get()), yzo::eInvalidState);
  EXPECT_FALSE(thread.IsCurrent());
  thread.Join();
  EXPECT_FALSE(thread.Started());
  EXPECT_EQ(ranOn.load(), thread.Id());
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(g_moduleLockCount.load(), before);
}

// The owner of a worker released on the worker itself: its join only detaches, and the thread
// leaves afterwards with the module count it held.
TEST(ModuleThread, AStopFromItsOwnThreadDetaches) {
  struct Owner {
    yzo::ModuleThread thread;
  };
  class ReleasesItsOwner final : public yzo::SimpleObjectBase<yzo::IRunnable> {
   public:
    ReleasesItsOwner(std::unique_ptr<Owner>& owner, std::atomic<bool>& wasCurrent, HANDLE joined) noexcept
        : m_owner(owner), m_wasCurrent(wasCurrent), m_joined(joined) {}
    yzo::result_t Run() override {
      // Moving the pointer into a local makes the reset below destroy the Owner, and its
      // ModuleThread, while Run is still on that thread.
      std::unique_ptr<Owner> owner = std::move(m_owner);
      m_wasCurrent = owner->thread.IsCurrent();
      owner.reset();  // joins: a wait here would never end
      ::SetEvent(m_joined);
      return yzo::eOk;
    }

   private:
    std::unique_ptr<Owner>& m_owner;
    std::atomic<bool>& m_wasCurrent;
    HANDLE m_joined;
  };
  std::atomic<bool> wasCurrent{false};
  fixtures::Event joined;
  auto owner = std::make_unique<Owner>();
  Owner* started = owner.get();
  const auto work = yzo::MakeSimpleObject<ReleasesItsOwner>(owner, wasCurrent, joined.get());
  const std::uint32_t before = g_moduleLockCount.load();
  ASSERT_EQ(started->thread.Start(work.get()), yzo::eOk);
  EXPECT_TRUE(joined.Wait());
  EXPECT_TRUE(wasCurrent.load());
  // The event is set inside Run, before the worker gives its module count back, so the count has
  // to be polled.
  EXPECT_TRUE(fixtures::PollUntil([&] { return g_moduleLockCount.load() == before; }));
}
