#pragma once
// Waiting on several Windows handles at once.
#include <windows.h>

#include <cstdint>
#include <span>

namespace windows_helpers {

// Waits without a time limit until one of handles is signalled and gives its index (the first
// one when several are). An empty list throws yzo::ResultCodeException 0x80000046, an abandoned
// handle 0x80010106, a failed wait a WindowsErrorException of the last error.
std::uint32_t WaitForAny(std::span<const HANDLE> handles);

}  // namespace windows_helpers
