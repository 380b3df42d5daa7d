#include "yzo/read_write_lock.h"

#include <utility>

#include "yzo/check.h"
#include "yzo/exception.h"
#include "yzo/windows_error.h"

namespace yzo {
namespace {

HANDLE CreateLockSemaphore() {
  HANDLE h = ::CreateSemaphoreW(nullptr, 0, 0x7fffffff, nullptr);
  if (!h) throw CheckResultFailedException(__FILE__, __LINE__, windows_helpers::LastErrorFailureResult());
  return h;
}

}  // namespace

ReadWriteLock::ReadWriteLock() : m_readers(CreateLockSemaphore()), m_writers(CreateLockSemaphore()) {}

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

void ReadWriteLock::Wait(HANDLE semaphore) {
  const DWORD w = ::WaitForSingleObject(semaphore, INFINITE);
  if (w == WAIT_OBJECT_0) return;
  const result_t r = w == WAIT_ABANDONED ? eWaitAbandoned : windows_helpers::LastErrorFailureResult();
  throw ResultCodeException(__FILE__, __LINE__, r, u"");
}

void ReadWriteLock::AcquireShared() {
  HANDLE wait = nullptr;
  {
    CriticalSectionGuard guard(m_section);
    if (m_state < 0 || m_waitingWriters > 0) {
      ++m_waitingReaders;
      wait = m_readers.get();
    } else {
      ++m_state;
    }
  }
  if (wait) Wait(wait);
}

void ReadWriteLock::AcquireExclusive() {
  HANDLE wait = nullptr;
  {
    CriticalSectionGuard guard(m_section);
    if (m_state == 0) {
      m_state = -1;
      m_owner = ::GetCurrentThreadId();
      return;
    }
    ++m_waitingWriters;
    wait = m_writers.get();
  }
  Wait(wait);
  CriticalSectionGuard guard(m_section);
  m_owner = ::GetCurrentThreadId();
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

void ReadWriteLock::ReleaseShared() noexcept {
  Admission admit{nullptr, 0};
  {
    CriticalSectionGuard guard(m_section);
    if (--m_state == 0) admit = AdmitWaiters();
  }
  if (admit.semaphore) ::ReleaseSemaphore(admit.semaphore, admit.count, nullptr);
}

void ReadWriteLock::ReleaseExclusive() noexcept {
  Admission admit;
  {
    CriticalSectionGuard guard(m_section);
    m_state = 0;
    m_owner = 0xffffffffu;
    admit = AdmitWaiters();
  }
  if (admit.semaphore) ::ReleaseSemaphore(admit.semaphore, admit.count, nullptr);
}

ReadWriteLock::SharedGuard::SharedGuard(ReadWriteLock& lock) : m_lock(lock) { m_lock.AcquireShared(); }

ReadWriteLock::ExclusiveGuard::ExclusiveGuard(ReadWriteLock& lock) : m_lock(lock) { m_lock.AcquireExclusive(); }

}  // namespace yzo
