#pragma once
// The Windows session of the client whose inter-process call is being served.
#include <cstdint>
#include <optional>

#include "yzo/interfaces.h"

namespace product::facade::tray {

struct SessionInfoUtils {
  // The process of the calling client, or this process when no call is being served; a failed
  // query throws windows_helpers::WindowsErrorException.
  static std::uint32_t GetClientProcessId();
  // The session of the calling client, or of this process when no call is being served.
  static std::uint32_t GetClientSessionId();
  // The session of this process.
  static std::uint32_t GetCurrentSessionId();
  // The first session the host's session service lists, if any.
  static std::optional<std::uint32_t> GetFirstSessionId(yzo::IServiceLocator* locator);
};

}  // namespace product::facade::tray
