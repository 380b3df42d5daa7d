#pragma once
// The module's locks over Windows primitives (the module is built without the C++ library's
// thread support): a critical section (recursive) with its scoped guard, a slim exclusive lock and
// a condition variable over it, both usable with std::lock_guard and std::unique_lock; the handle
// owners of unique_any.h come with them.
#include <windows.h>

#include <chrono>
#include <mutex>

#include "yzo/unique_any.h"

namespace yzo {

// An exclusive, non-recursive lock (SRWLOCK); needs no clean-up.
class Mutex {
 public:
  Mutex() noexcept = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() noexcept { ::AcquireSRWLockExclusive(&m_lock); }
  bool try_lock() noexcept { return ::TryAcquireSRWLockExclusive(&m_lock) != FALSE; }
  void unlock() noexcept { ::ReleaseSRWLockExclusive(&m_lock); }

 private:
  friend class ConditionVariable;
  SRWLOCK m_lock = SRWLOCK_INIT;
};

// A condition variable over a Mutex held by a std::unique_lock.
class ConditionVariable {
 public:
  ConditionVariable() noexcept = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  void notify_one() noexcept { ::WakeConditionVariable(&m_condition); }
  void notify_all() noexcept { ::WakeAllConditionVariable(&m_condition); }

  // Waits until woken (or spuriously); the lock is held again on return.
  void wait(std::unique_lock<Mutex>& lock) noexcept {
    ::SleepConditionVariableSRW(&m_condition, &lock.mutex()->m_lock, INFINITE, 0);
  }
  template <class Predicate>
  void wait(std::unique_lock<Mutex>& lock, Predicate ready) {
    while (!ready()) wait(lock);
  }
  // Waits until ready() holds or the timeout (whole milliseconds) has passed; answers ready().
  template <class Rep, class Period, class Predicate>
  bool wait_for(std::unique_lock<Mutex>& lock, const std::chrono::duration<Rep, Period>& timeout, Predicate ready) {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(milliseconds > 0 ? milliseconds : 0);
    while (!ready()) {
      const ULONGLONG now = ::GetTickCount64();
      if (now >= deadline) return ready();
      ::SleepConditionVariableSRW(&m_condition, &lock.mutex()->m_lock, static_cast<DWORD>(deadline - now), 0);
    }
    return true;
  }

 private:
  CONDITION_VARIABLE m_condition = CONDITION_VARIABLE_INIT;
};

class CriticalSection {
 public:
  CriticalSection() noexcept { ::InitializeCriticalSection(&m_section); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  ~CriticalSection() { ::DeleteCriticalSection(&m_section); }

  void Enter() noexcept { ::EnterCriticalSection(&m_section); }
  void Leave() noexcept { ::LeaveCriticalSection(&m_section); }

 private:
  CRITICAL_SECTION m_section;
};

class CriticalSectionGuard {
 public:
  explicit CriticalSectionGuard(CriticalSection& section) noexcept : m_section(section) { m_section.Enter(); }
  CriticalSectionGuard(const CriticalSectionGuard&) = delete;
  CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;
  ~CriticalSectionGuard() { m_section.Leave(); }

 private:
  CriticalSection& m_section;
};

}  // namespace yzo
