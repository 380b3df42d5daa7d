#pragma once
// A Windows critical section as an owned object, with its scoped guard; the handle owners of
// unique_any.h come with it.
#include <windows.h>

#include "yzo/unique_any.h"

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

}  // namespace yzo
