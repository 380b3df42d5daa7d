#pragma once
// Skipping one object by its id: the tray's object skipper (offered by the module) and the
// host's skip service behind it.
//
// Slots are counted from AddRef (0), so the first own operation is slot 3.
#include <cstdint>

#include "yzo/interfaces.h"

struct IObjectSkipService : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x90913381;
  // slot 3: a failure means that the object was not skipped.
  virtual yzo::result_t SkipObject(std::uint32_t objectId) = 0;
};

namespace product::facade::tray {

struct IObjectSkipper : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xa9d8121f;
  // slot 3
  virtual yzo::result_t SkipObject(const std::uint32_t& objectId) = 0;
};

}  // namespace product::facade::tray
