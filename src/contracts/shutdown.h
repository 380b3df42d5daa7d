#pragma once
// The framework's shutdown notice: the host calls it on the components that implement it before it
// releases them.
#include "yzo/interfaces.h"

namespace yzo {

struct IShutdown : IObject {
  static constexpr iid_t iid = 0xfe614bf3;
  virtual result_t Shutdown() = 0;
};

}  // namespace yzo
