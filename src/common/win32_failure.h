#pragma once
// Results of Windows calls that are known to have failed.
#include <windows.h>

#include <cstdint>

#include "yzo/result.h"

// yzo::Win32ErrorToResult of the error, or 0x80010100 when that would read as success (an error
// code of 0, or one the mapping does not know), so that a failed call never reports success.
inline yzo::result_t Win32FailureToResult(std::uint32_t error) noexcept {
  const yzo::result_t result = yzo::Win32ErrorToResult(error);
  return yzo::Failed(result) ? result : yzo::ePlatformUnspecified;
}

// Win32FailureToResult of the thread's last error.
inline yzo::result_t LastErrorFailureResult() noexcept { return Win32FailureToResult(::GetLastError()); }
