/*
 * Holds one process-wide time that FixedTime guards swap in and out and that the patched import
 * reads on each call, from whatever thread.
 */
#include "host/windows/clock_simulation.h"

#include <atomic>

namespace refhost::clock {
namespace {
// 0: the real clock (no test fixes the time at the very start of 1601).
std::atomic<std::uint64_t> g_fixed{0};
}  // namespace

// Guards must end in reverse order, because each puts back the value it found; 0 selects the real
// clock even inside an outer guard.
FixedTime::FixedTime(std::uint64_t ticks) noexcept : m_previous(g_fixed.exchange(ticks)) {}

FixedTime::~FixedTime() { g_fixed = m_previous; }

void FixedTime::Set(std::uint64_t ticks) noexcept { g_fixed = ticks; }

void WINAPI FakeGetSystemTimeAsFileTime(FILETIME* time) {
  // Read once, so both halves come from one value: 0x500000007 gives low 7 and high 5.
  const std::uint64_t ticks = g_fixed;
  if (ticks == 0) {
    ::GetSystemTimeAsFileTime(time);
    return;
  }
  time->dwLowDateTime = static_cast<DWORD>(ticks);
  time->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

std::vector<ImportPatch> PatchModule(HMODULE module) {
  std::vector<ImportPatch> patches;
  if (auto p = ImportPatch::Apply(module, "kernel32.dll", "GetSystemTimeAsFileTime",
                                  reinterpret_cast<void*>(&FakeGetSystemTimeAsFileTime)))
    patches.push_back(std::move(*p));
  return patches;
}

}  // namespace refhost::clock
