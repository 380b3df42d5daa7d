#pragma once
// The product-wide commands of the tray menu and the main window, and the host's launcher of the
// product's main window that one of them calls.
//
// Slots are counted from AddRef (0), so the first own operation is slot 3.
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace product::facade::tray {

struct IProductManager : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x669df588;
  // The main window in the Windows session of the calling client.
  virtual yzo::result_t StartZelGUI() = 0;
  virtual yzo::result_t ExitProduct() = 0;
  virtual yzo::result_t RestartOS() = 0;
  // request (an enTaskRequest) for each named profile in order; the first failure stops there.
  virtual yzo::result_t ChangeProfilesState(const yzo::types::vector_t<yzo::types::basic_string_t<char>>& profiles,
                                            std::uint32_t request) = 0;
  virtual yzo::result_t TurnOnSelfDefense() = 0;
  virtual yzo::result_t TurnOnStartup() = 0;
  virtual yzo::result_t TurnOnAutoUpdates() = 0;
  virtual yzo::result_t TurnOnProtection() = 0;
};

}  // namespace product::facade::tray

struct IGuiLauncher : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x63183d54;
  // slot 3: not called by the module.
  virtual yzo::result_t Reserved3() = 0;
  // slot 4: starts the product's main window process in the Windows session with arguments.
  virtual yzo::result_t StartGui(std::uint32_t sessionId,
                                 const yzo::types::vector_t<yzo::types::basic_string_t<char16_t>>& arguments) = 0;
};
