#pragma once
// A simulated safe-mode boot: the module's import of GetSystemMetrics is pointed at a fake that
// answers SM_CLEANBOOT from the simulation (a normal boot unless a test says otherwise) and every
// other metric as Windows does.
#include <windows.h>

#include <vector>

#include "host/windows/import_patch.h"

namespace refhost::boot {

// 0: a normal boot; 1: safe mode; 2: safe mode with networking.
void SetCleanBoot(int mode) noexcept;

int WINAPI FakeGetSystemMetrics(int index);

// Points the module's import of USER32!GetSystemMetrics at the fake; nothing when the module
// does not import it.
std::vector<ImportPatch> PatchModule(HMODULE module);

}  // namespace refhost::boot
