#pragma once
// A fixed clock for the module: its import of GetSystemTimeAsFileTime is pointed at a fake that
// answers the time a test set, or the real time while none is set.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "host/windows/import_patch.h"

namespace refhost::clock {

// While it lives, the module reads the time it was given (FILETIME ticks); Set moves it. Nested
// guards restore the outer time when they end.
class FixedTime {
 public:
  explicit FixedTime(std::uint64_t ticks) noexcept;
  FixedTime(const FixedTime&) = delete;
  FixedTime& operator=(const FixedTime&) = delete;
  ~FixedTime();

  void Set(std::uint64_t ticks) noexcept;

 private:
  std::uint64_t m_previous;
};

void WINAPI FakeGetSystemTimeAsFileTime(FILETIME* time);

// Points the module's import of KERNEL32!GetSystemTimeAsFileTime at the fake; nothing when the
// module does not import it.
std::vector<ImportPatch> PatchModule(HMODULE module);

}  // namespace refhost::clock
