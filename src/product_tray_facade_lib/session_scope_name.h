#pragma once
// The trace scope name of an operation that targets one Windows session: the operation's prefix
// directly followed by "user session:" and the session id in decimal.
#include <cstdint>
#include <string>

#include "yzo/text.h"

namespace product::facade::tray {

inline std::u16string SessionScopeName(const char* prefix, std::uint32_t sessionId) {
  return yzo::text::WidenCString((std::string(prefix) + "user session:" + std::to_string(sessionId)).c_str());
}

}  // namespace product::facade::tray
