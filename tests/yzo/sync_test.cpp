/*
 * Checks the mutex and condition variable with real threads: exclusion, a two-way hand-over
 * through a shared stage number, and a timed wait that runs out. The stage is read and written
 * only under the mutex.
 */
#include "yzo/sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(Sync, AMutexExcludesAndTryLockSeesItHeld) {
  yzo::Mutex mutex;
  std::unique_lock<yzo::Mutex> lock(mutex);
  bool taken = true;
  std::thread other([&] { taken = mutex.try_lock(); });
  other.join();
  EXPECT_FALSE(taken);
  lock.unlock();
  ASSERT_TRUE(mutex.try_lock());
  mutex.unlock();
}

TEST(Sync, AWaiterWakesWhenItsConditionIsMadeTrue) {
  yzo::Mutex mutex;
  yzo::ConditionVariable changed;
  int stage = 0;
  std::thread other([&] {
    std::unique_lock<yzo::Mutex> lock(mutex);
    // The condition is tested before sleeping, so a notification sent before this thread gets here
    // is not missed.
    changed.wait(lock, [&] { return stage == 1; });
    stage = 2;
    changed.notify_all();
  });
  {
    const std::lock_guard<yzo::Mutex> lock(mutex);
    stage = 1;
  }
  changed.notify_all();
  std::unique_lock<yzo::Mutex> lock(mutex);
  EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return stage == 2; }));
  // Joining with the mutex held could hang if the other thread still needed it to finish.
  lock.unlock();
  other.join();
}

TEST(Sync, ATimedWaitEndsWithTheConditionStillFalse) {
  yzo::Mutex mutex;
  yzo::ConditionVariable never;
  std::unique_lock<yzo::Mutex> lock(mutex);
  EXPECT_FALSE(never.wait_for(lock, std::chrono::milliseconds(30), [] { return false; }));
  EXPECT_TRUE(lock.owns_lock());
}

}  // namespace
