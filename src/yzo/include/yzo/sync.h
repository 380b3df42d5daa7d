#pragma once
// A Windows critical section as an owned object, with its scoped guard.
#include <windows.h>

namespace yzo {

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

// An owned Windows handle, closed at the end of its life.
class unique_handle {
 public:
  unique_handle() noexcept = default;
  explicit unique_handle(HANDLE h) noexcept : m_handle(h) {}
  unique_handle(unique_handle&& other) noexcept : m_handle(other.release()) {}
  unique_handle& operator=(unique_handle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~unique_handle() { reset(); }

  HANDLE get() const noexcept { return m_handle; }
  HANDLE release() noexcept {
    HANDLE h = m_handle;
    m_handle = nullptr;
    return h;
  }
  void reset(HANDLE h = nullptr) noexcept {
    if (m_handle && m_handle != INVALID_HANDLE_VALUE) ::CloseHandle(m_handle);
    m_handle = h;
  }
  explicit operator bool() const noexcept { return m_handle && m_handle != INVALID_HANDLE_VALUE; }

 private:
  HANDLE m_handle = nullptr;
};

}  // namespace yzo
