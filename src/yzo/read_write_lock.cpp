#include "yzo/read_write_lock.h"

#include <utility>

#include "yzo/check.h"
#include "yzo/exception.h"
#include "yzo/windows_error.h"

namespace yzo {
namespace {

// The lock's own sites, for owners that give none and for the waits.
constexpr char kSource[] = "read_write_lock";
constexpr std::uint32_t kCreateLine = 14;
constexpr std::uint32_t kSharedWaitLine = 55;
constexpr std::uint32_t kExclusiveWaitLine = 71;

HANDLE CreateLockSemaphore(const char* source, std::uint32_t line) {
  HANDLE h = ::CreateSemaphoreW(nullptr, 0, 0x7fffffff, nullptr);
  if (!h) throw CheckResultFailedException(source, line, windows_helpers::LastErrorFailureResult());
  return h;
}

}  // namespace

ReadWriteLock::ReadWriteLock() : ReadWriteLock(kSource, kCreateLine) {}

ReadWriteLock::ReadWriteLock(const char* source, std::uint32_t line)
    : m_readers(CreateLockSemaphore(source, line)), m_writers(CreateLockSemaphore(source, line)) {}

ReadWriteLock::~ReadWriteLock() {
  if (!m_closed) Close();
}

bool ReadWriteLock::Close() noexcept {
  bool held;
  {
    CriticalSectionGuard guard(m_section);
    held = m_state != 0 || m_waitingReaders != 0 || m_waitingWriters != 0;
    m_closed = true;
  }
  m_readers.reset();
  m_writers.reset();
  return held;
}

result_t ReadWriteLock::Wait(HANDLE semaphore) noexcept {
  const DWORD w = ::WaitForSingleObject(semaphore, INFINITE);
  if (w == WAIT_OBJECT_0) return eOk;
  return w == WAIT_ABANDONED ? eWaitAbandoned : windows_helpers::LastErrorFailureResult();
}

void ReadWriteLock::AcquireShared() {
  {
    CriticalSectionGuard guard(m_section);
    if (m_state >= 0 && m_waitingWriters == 0) {
      ++m_state;
      return;
    }
    ++m_waitingReaders;
  }
  if (const result_t r = Wait(m_readers.get()); r != eOk) {
    GiveUpWait(false);
    throw ResultCodeException(kSource, kSharedWaitLine, r, u"");
  }
}

void ReadWriteLock::AcquireExclusive() {
  {
    CriticalSectionGuard guard(m_section);
    if (m_state == 0) {
      m_state = -1;
      m_owner = ::GetCurrentThreadId();
      return;
    }
    ++m_waitingWriters;
  }
  if (const result_t r = Wait(m_writers.get()); r != eOk) {
    GiveUpWait(true);
    throw ResultCodeException(kSource, kExclusiveWaitLine, r, u"");
  }
  CriticalSectionGuard guard(m_section);
  m_owner = ::GetCurrentThreadId();
}

// The units of a semaphore belong to no thread in particular: whoever waits takes the next one.
// So while others of the same kind wait, the failed waiter just leaves their number, and one of
// them takes any unit released for it. When none waits any more, an admission has counted the
// failed waiter in the state already: it takes its unit back and gives up its share as a release
// does. The release puts the unit out after leaving the critical section, so it may not be there
// yet: the waiter waits for it, outside the section, rather than leave it for a later waiter to
// find while the lock is held the other way.
void ReadWriteLock::GiveUpWait(bool exclusive) noexcept {
  const HANDLE semaphore = exclusive ? m_writers.get() : m_readers.get();
  {
    CriticalSectionGuard guard(m_section);
    std::int32_t& waiting = exclusive ? m_waitingWriters : m_waitingReaders;
    if (waiting > 0) {
      --waiting;
      return;
    }
  }
  // Counted in the state, the waiter holds the lock meanwhile, as its admission meant.
  static_cast<void>(Wait(semaphore));
  Admission admit{nullptr, 0};
  {
    CriticalSectionGuard guard(m_section);
    admit = exclusive ? LeaveExclusive() : LeaveShared();
  }
  if (admit.semaphore) ::ReleaseSemaphore(admit.semaphore, admit.count, nullptr);
}

ReadWriteLock::Admission ReadWriteLock::AdmitWaiters() noexcept {
  if (m_waitingWriters > 0) {
    m_state = -1;
    --m_waitingWriters;
    return {m_writers.get(), 1};
  }
  if (m_waitingReaders > 0) {
    m_state = std::exchange(m_waitingReaders, 0);
    return {m_readers.get(), m_state};
  }
  return {nullptr, 0};
}

ReadWriteLock::Admission ReadWriteLock::LeaveShared() noexcept {
  return --m_state == 0 ? AdmitWaiters() : Admission{nullptr, 0};
}

ReadWriteLock::Admission ReadWriteLock::LeaveExclusive() noexcept {
  m_state = 0;
  m_owner = 0xffffffffu;
  return AdmitWaiters();
}

void ReadWriteLock::ReleaseShared() noexcept {
  Admission admit;
  {
    CriticalSectionGuard guard(m_section);
    admit = LeaveShared();
  }
  if (admit.semaphore) ::ReleaseSemaphore(admit.semaphore, admit.count, nullptr);
}

void ReadWriteLock::ReleaseExclusive() noexcept {
  Admission admit;
  {
    CriticalSectionGuard guard(m_section);
    admit = LeaveExclusive();
  }
  if (admit.semaphore) ::ReleaseSemaphore(admit.semaphore, admit.count, nullptr);
}

ReadWriteLock::SharedGuard::SharedGuard(ReadWriteLock& lock) : m_lock(lock) { m_lock.AcquireShared(); }

ReadWriteLock::ExclusiveGuard::ExclusiveGuard(ReadWriteLock& lock) : m_lock(lock) { m_lock.AcquireExclusive(); }

}  // namespace yzo
