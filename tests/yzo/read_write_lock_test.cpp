#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "fixtures/wait_probe.h"
#include "host/windows/import_patch.h"
#include "yzo/exception.h"
#include "yzo/read_write_lock.h"

namespace {

using fixtures::Event;
using fixtures::FinishesInTime;
using yzo::ReadWriteLock;

class ReadWriteLockTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_probe.Applied()); }

  fixtures::WaitProbe m_probe;
};

TEST_F(ReadWriteLockTest, ReadersHoldItTogether) {
  auto lock = std::make_shared<ReadWriteLock>();
  auto firstIn = std::make_shared<Event>(), secondIn = std::make_shared<Event>();
  auto together = std::make_shared<std::atomic<int>>(0);
  EXPECT_TRUE(FinishesInTime([=] {
    std::thread second([=] {
      ReadWriteLock::SharedGuard guard(*lock);
      secondIn->Set();
      if (firstIn->Wait()) ++*together;
    });
    {
      ReadWriteLock::SharedGuard guard(*lock);
      firstIn->Set();
      if (secondIn->Wait()) ++*together;
    }
    second.join();
  }));
  EXPECT_EQ(*together, 2);
  EXPECT_FALSE(lock->Close());  // nobody holds it
}

// A reader holds the lock; a writer comes, then two readers. The new readers queue behind the
// writer, the writer goes first at the release, and then both readers are admitted together.
TEST_F(ReadWriteLockTest, AWaitingWriterGoesBeforeLaterReaders) {
  auto lock = std::make_shared<ReadWriteLock>();
  std::optional<ReadWriteLock::SharedGuard> holder(std::in_place, *lock);
  std::atomic<int> readersIn{0};
  std::atomic<int> readersInWhenWriterEntered{-1};
  std::atomic<bool> writerDone{false};
  Event bothReadersIn;
  std::atomic<int> readersSawEachOther{0};

  std::thread writer, reader1, reader2;
  ASSERT_TRUE(m_probe.StartWaiting(writer, [&] {
    ReadWriteLock::ExclusiveGuard guard(*lock);
    readersInWhenWriterEntered = readersIn.load();
    writerDone = true;
  }));
  auto reader = [&] {
    ReadWriteLock::SharedGuard guard(*lock);
    if (!writerDone) return;
    if (++readersIn == 2) bothReadersIn.Set();
    if (bothReadersIn.Wait()) ++readersSawEachOther;
  };
  EXPECT_TRUE(m_probe.StartWaiting(reader1, reader)) << "a reader came in past a waiting writer";
  EXPECT_TRUE(m_probe.StartWaiting(reader2, reader)) << "a reader came in past a waiting writer";
  holder.reset();
  writer.join();
  reader1.join();
  reader2.join();
  EXPECT_EQ(readersInWhenWriterEntered, 0);
  EXPECT_EQ(readersSawEachOther, 2);
}

struct FailedWait {
  const char* name;
  bool exclusive;    // the waiter that fails wants the lock exclusively (else shared)
  DWORD waitResult;  // what its wait returns
  DWORD lastError;
  bool afterAdmission;  // the wait fails only after the release has admitted the waiter
  yzo::result_t expected;
};
void PrintTo(const FailedWait& c, std::ostream* out) { *out << c.name; }

class ReadWriteLockFailedWait : public ReadWriteLockTest, public ::testing::WithParamInterface<FailedWait> {};

// The failing waiter waits while the lock is held the other way; after its failure and the
// holder's release, the lock must be free for both kinds of guards.
TEST_P(ReadWriteLockFailedWait, GivesBackWhatTheWaiterWasCountedFor) {
  const FailedWait c = GetParam();
  auto lock = std::make_shared<ReadWriteLock>();
  using Holder = std::variant<std::monostate, ReadWriteLock::SharedGuard, ReadWriteLock::ExclusiveGuard>;
  Holder holder;
  if (c.exclusive) {
    holder.emplace<ReadWriteLock::SharedGuard>(*lock);
  } else {
    holder.emplace<ReadWriteLock::ExclusiveGuard>(*lock);
  }
  Event admitted;
  std::atomic<yzo::result_t> thrown{0};
  std::string site;
  std::thread waiter;
  ASSERT_TRUE(m_probe.StartWaiting(waiter, [&] {
    m_probe.FailNextWait(c.waitResult, c.lastError, c.afterAdmission ? admitted.get() : nullptr);
    try {
      if (c.exclusive) {
        ReadWriteLock::ExclusiveGuard guard(*lock);
      } else {
        ReadWriteLock::SharedGuard guard(*lock);
      }
    } catch (const yzo::ResultCodeException& e) {
      thrown = e.GetResult();
      site = std::string(e.GetFile()) + "(" + std::to_string(e.GetLine()) + ")";
    }
  }));
  if (!c.afterAdmission) {
    waiter.join();
    holder = std::monostate{};
  } else {
    holder = std::monostate{};
    admitted.Set();
    waiter.join();
  }
  EXPECT_EQ(thrown, c.expected);
  EXPECT_EQ(site, c.exclusive ? "read_write_lock(71)" : "read_write_lock(55)");
  EXPECT_TRUE(FinishesInTime([lock] {
    { ReadWriteLock::ExclusiveGuard guard(*lock); }
    { ReadWriteLock::SharedGuard guard(*lock); }
  })) << "the lock stayed held after the failed wait";
  EXPECT_FALSE(lock->Close());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadWriteLockFailedWait,
    ::testing::Values(FailedWait{"SharedAbandoned", false, WAIT_ABANDONED, 0, false, yzo::eWaitAbandoned},
                      FailedWait{"SharedFailed", false, WAIT_FAILED, ERROR_INVALID_HANDLE, false, 0x80010101},
                      FailedWait{"SharedFailedWhenAdmitted", false, WAIT_FAILED, ERROR_INVALID_HANDLE, true,
                                 0x80010101},
                      FailedWait{"ExclusiveAbandoned", true, WAIT_ABANDONED, 0, false, yzo::eWaitAbandoned},
                      FailedWait{"ExclusiveFailed", true, WAIT_FAILED, ERROR_INVALID_HANDLE, false, 0x80010101},
                      FailedWait{"ExclusiveFailedWhenAdmitted", true, WAIT_ABANDONED, 0, true, yzo::eWaitAbandoned}),
    [](const ::testing::TestParamInfo<FailedWait>& info) { return std::string(info.param.name); });

// Holds the watched thread's next ReleaseSemaphore: it signals InWindow() and waits for
// Proceed() before releasing; the semaphore it released is kept.
class ReleaseProbe {
 public:
  ReleaseProbe() {
    m_patch = refhost::ImportPatch::Apply(::GetModuleHandleW(nullptr), "kernel32.dll", "ReleaseSemaphore",
                                          reinterpret_cast<void*>(&Probe));
    if (m_patch) s_original = reinterpret_cast<decltype(&::ReleaseSemaphore)>(m_patch->original());
  }
  ~ReleaseProbe() { s_watched = 0; }
  bool Applied() const noexcept { return m_patch.has_value(); }
  void WatchCurrentThread() noexcept { s_watched = ::GetCurrentThreadId(); }
  Event& InWindow() noexcept { return s_inWindow; }
  Event& Proceed() noexcept { return s_proceed; }
  HANDLE Released() const noexcept { return s_released; }

 private:
  static BOOL WINAPI Probe(HANDLE semaphore, LONG count, LONG* previous) {
    if (s_watched.exchange(0) == ::GetCurrentThreadId()) {
      s_released = semaphore;
      s_inWindow.Set();
      s_proceed.Wait();
    }
    return s_original(semaphore, count, previous);
  }

  static inline std::atomic<DWORD> s_watched{0};
  static inline Event s_inWindow, s_proceed;
  static inline HANDLE s_released = nullptr;
  static inline decltype(&::ReleaseSemaphore) s_original = nullptr;
  std::optional<refhost::ImportPatch> m_patch;
};

// A reader's wait fails after the writer's release has admitted it but before that release has
// put out the reader's unit. The reader takes that unit back: none is left for a later reader
// to pass a later writer with.
TEST_F(ReadWriteLockTest, AWaitThatFailsBeforeItsUnitIsOutLeavesNoStrayUnit) {
  ReleaseProbe release;
  ASSERT_TRUE(release.Applied());
  auto lock = std::make_shared<ReadWriteLock>();
  std::optional<ReadWriteLock::ExclusiveGuard> writer(std::in_place, *lock);
  Event admitted;
  std::atomic<yzo::result_t> thrown{0};
  std::thread reader;
  ASSERT_TRUE(m_probe.StartWaiting(reader, [&] {
    m_probe.FailNextWait(WAIT_FAILED, ERROR_INVALID_HANDLE, admitted.get());
    try {
      ReadWriteLock::SharedGuard guard(*lock);
    } catch (const yzo::ResultCodeException& e) {
      thrown = e.GetResult();
    }
  }));
  std::thread releaser([&] {
    release.WatchCurrentThread();
    writer.reset();
  });
  ASSERT_TRUE(release.InWindow().Wait());
  ::ResetEvent(m_probe.WaitBegan());
  admitted.Set();  // the reader's wait fails now, its unit not out yet
  // The reader gives up: it looks for its unit (its next wait) before the release puts it out.
  ASSERT_TRUE(fixtures::WaitFor(m_probe.WaitBegan()));
  if (m_probe.LastWaitMs() != INFINITE) {
    // A look without waiting finds nothing yet; the release comes after it.
    reader.join();
    release.Proceed().Set();
  } else {
    release.Proceed().Set();
    reader.join();
  }
  releaser.join();
  EXPECT_EQ(thrown, 0x80010101u);
  ASSERT_NE(release.Released(), nullptr);
  EXPECT_EQ(::WaitForSingleObject(release.Released(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "a unit is left that lets a reader in while a writer holds the lock";
  EXPECT_TRUE(FinishesInTime([lock] {
    { ReadWriteLock::ExclusiveGuard guard(*lock); }
    { ReadWriteLock::SharedGuard guard(*lock); }
  }));
  EXPECT_FALSE(lock->Close());
}

TEST_F(ReadWriteLockTest, CloseTellsWhetherTheLockIsHeld) {
  ReadWriteLock held;
  ReadWriteLock::SharedGuard guard(held);
  EXPECT_TRUE(held.Close());
  ReadWriteLock free;
  { ReadWriteLock::ExclusiveGuard exclusive(free); }
  EXPECT_FALSE(free.Close());
}

HANDLE WINAPI RefusedSemaphore(LPSECURITY_ATTRIBUTES, LONG, LONG, LPCWSTR) {
  ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

TEST(ReadWriteLockCreation, AFailureIsReportedAtTheOwnersSite) {
  auto patch = refhost::ImportPatch::Apply(::GetModuleHandleW(nullptr), "kernel32.dll", "CreateSemaphoreW",
                                           reinterpret_cast<void*>(&RefusedSemaphore));
  ASSERT_TRUE(patch);
  const struct {
    std::function<void()> make;
    const char* site;
  } cases[] = {
      {[] { ReadWriteLock lock; }, "read_write_lock(14)"},
      {[] { ReadWriteLock lock("device_activation_history_provider", 27); }, "device_activation_history_provider(27)"},
  };
  for (const auto& c : cases) {
    try {
      c.make();
      ADD_FAILURE() << c.site << ": no exception";
    } catch (const yzo::CheckResultFailedException& e) {
      EXPECT_EQ(std::string(e.GetFile()) + "(" + std::to_string(e.GetLine()) + ")", c.site);
      EXPECT_EQ(e.GetResult(), yzo::Win32ErrorToResult(ERROR_NOT_ENOUGH_MEMORY));
    }
  }
}

}  // namespace
