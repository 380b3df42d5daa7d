#pragma once
// Functions looked up by name in a loaded library.
#include <windows.h>

// The export of module by name as a function pointer of type F, or null when it has none.
template <class F>
F GetProcAddressAs(HMODULE module, const char* name) noexcept {
  // Through void(*)(): the one function pointer type that converts to any other without warning.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}
