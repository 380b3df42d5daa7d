#pragma once
// The host's answer whether the reputation network is in use. Its name is ours.
#include <cstdint>

#include "yzo/interfaces.h"

namespace product::facade {

struct IZunNetworkState : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xd233d20e;
  // reserved is 0. 0: the network is in use, 1: it is not; negative on failure.
  virtual yzo::result_t IsInUse(std::uint32_t reserved) = 0;
};

}  // namespace product::facade
