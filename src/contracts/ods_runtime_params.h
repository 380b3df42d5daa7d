#pragma once
// The tray's run-time parameters of on-demand scan tasks (offered by the module).
//
// Slots are counted from AddRef (0), so the first own operation is slot 3.
#include <cstdint>

#include "yzo/interfaces.h"

namespace product::facade::tray {

struct IOdsRuntimeParamsManager : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xd47a917c;
  // slot 3: mode 0 switches the task's run-time parameters off.
  virtual yzo::result_t SetRuntimeParams(std::uint32_t taskId, std::uint32_t mode) = 0;
  // slot 4: the outputs are written only when the task manager answers success.
  virtual yzo::result_t GetRuntimeParams(std::uint32_t taskId, bool* enabled, std::uint32_t* mode) = 0;
};

}  // namespace product::facade::tray
