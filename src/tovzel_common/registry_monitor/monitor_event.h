#pragma once
// The unnamed events of the monitor and its observers.
#include <windows.h>

#include <cstdint>

#include "yzo/exception.h"
#include "yzo/unique_any.h"
#include "yzo/windows_error.h"

namespace registry_monitor::detail {

// A new unsignalled event; a failure throws yzo::CheckResultFailedException (source, line) with the
// mapped last error.
inline yzo::unique_handle CreateMonitorEvent(bool manualReset, const char* source, std::uint32_t line) {
  yzo::unique_handle event(::CreateEventA(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr));
  if (!event) throw yzo::CheckResultFailedException(source, line, windows_helpers::LastErrorFailureResult());
  return event;
}

}  // namespace registry_monitor::detail
