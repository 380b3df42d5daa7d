#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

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
  bool& m_destroyed;
};

TEST(ModuleThread, RunsTheRunnableOnceOnItsOwnThreadAndReleasesIt) {
  std::atomic<DWORD> ranOn{0};
  bool destroyed = false;
  yzo::unique_handle thread;
  std::uint32_t threadId = 0;
  {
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
