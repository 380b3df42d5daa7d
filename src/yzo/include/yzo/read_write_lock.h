#pragma once
// yzo::ReadWriteLock: a writer-preferring reader/writer lock over a critical section and two
// semaphores. Once a writer waits, new readers queue behind it; a release admits a waiting writer
// before waiting readers, and all waiting readers together.
#include <cstdint>

#include "yzo/result.h"
#include "yzo/sync.h"

namespace yzo {

class ReadWriteLock {
 public:
  // Throws CheckResultFailedException with the mapped last error when a semaphore cannot be made,
  // at the owner's site (source and line) where the owner gives one.
  ReadWriteLock();
  ReadWriteLock(const char* source, std::uint32_t line);
  ReadWriteLock(const ReadWriteLock&) = delete;
  ReadWriteLock& operator=(const ReadWriteLock&) = delete;
  ~ReadWriteLock();

  // Closes the semaphores; true when the lock was still held.
  bool Close() noexcept;

  class SharedGuard {
   public:
    // Throws ResultCodeException when the wait fails (0x80010106 when abandoned).
    explicit SharedGuard(ReadWriteLock& lock);
    SharedGuard(const SharedGuard&) = delete;
    SharedGuard& operator=(const SharedGuard&) = delete;
    ~SharedGuard() { m_lock.ReleaseShared(); }

   private:
    ReadWriteLock& m_lock;
  };

  class ExclusiveGuard {
   public:
    explicit ExclusiveGuard(ReadWriteLock& lock);
    ExclusiveGuard(const ExclusiveGuard&) = delete;
    ExclusiveGuard& operator=(const ExclusiveGuard&) = delete;
    ~ExclusiveGuard() { m_lock.ReleaseExclusive(); }

   private:
    ReadWriteLock& m_lock;
  };

 private:
  void AcquireShared();
  void AcquireExclusive();
  void ReleaseShared() noexcept;
  void ReleaseExclusive() noexcept;
  struct Admission {
    HANDLE semaphore;
    LONG count;
  };
  // With the critical section held and the lock free: whom to admit; released after leaving it.
  Admission AdmitWaiters() noexcept;
  // With the critical section held: gives up a share, or the writer's hold.
  Admission LeaveShared() noexcept;
  Admission LeaveExclusive() noexcept;
  // After a failed wait: takes back what the waiter was counted for.
  void GiveUpWait(bool exclusive) noexcept;
  static result_t Wait(HANDLE semaphore) noexcept;

  CriticalSection m_section;
  unique_handle m_readers;
  unique_handle m_writers;
  std::int32_t m_waitingReaders = 0;
  std::int32_t m_waitingWriters = 0;
  std::int32_t m_state = 0;  // n > 0: readers, -1: a writer, 0: free
  std::uint32_t m_owner = 0xffffffffu;
  bool m_closed = false;
};

}  // namespace yzo
