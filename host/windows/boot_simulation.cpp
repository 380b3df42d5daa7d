/*
 * Keeps one process-wide boot mode and swaps a module's metrics import for a fake that reads it.
 */
#include "host/windows/boot_simulation.h"

#include <atomic>

namespace refhost::boot {
namespace {
std::atomic<int> g_cleanBoot{0};
}

void SetCleanBoot(int mode) noexcept { g_cleanBoot = mode; }

int WINAPI FakeGetSystemMetrics(int index) {
  if (index == SM_CLEANBOOT) return g_cleanBoot;
  return ::GetSystemMetrics(index);
}

// The import stays redirected only while the returned patch lives, since destroying it undoes the
// change.
std::vector<ImportPatch> PatchModule(HMODULE module) {
  std::vector<ImportPatch> patches;
  if (auto p =
          ImportPatch::Apply(module, "user32.dll", "GetSystemMetrics", reinterpret_cast<void*>(&FakeGetSystemMetrics)))
    patches.push_back(std::move(*p));
  return patches;
}

}  // namespace refhost::boot
