#pragma once
// product::facade::tray::TrayProductActionsManagerImpl: the product-wide commands of the tray
// menu and the main window, each a short sequence of calls to a host service or to the legacy
// task manager. It keeps no state between calls.
#include <cstdint>

#include "contracts/product_actions.h"
#include "contracts/product_settings_service.h"
#include "contracts/varnel_abi.h"
#include "yzo/object.h"

namespace product::facade::tray {

class TrayProductActionsManagerImpl : public yzo::object::Ifaces<IProductManager> {
 public:
  // Takes the task-manager provider, the settings service, the GUI launcher and the tracer (a
  // missing one throws yzo::GetInterfaceException), then the task manager from the provider,
  // which is not kept.
  explicit TrayProductActionsManagerImpl(yzo::IServiceLocator* locator);

  yzo::result_t StartZelGUI() override;
  yzo::result_t ExitProduct() override;
  yzo::result_t RestartOS() override;
  yzo::result_t ChangeProfilesState(const yzo::types::vector_t<yzo::types::basic_string_t<char>>& profiles,
                                    std::uint32_t request) override;
  yzo::result_t TurnOnSelfDefense() override;
  yzo::result_t TurnOnStartup() override;
  yzo::result_t TurnOnAutoUpdates() override;
  yzo::result_t TurnOnProtection() override;

 private:
  // Sets one flag of the application settings record and writes the record back.
  void TurnOnApplicationFlag(std::uint8_t ApplicationSettings::*flag) const;

  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  // Owned by the legacy runtime: neither counted nor released.
  VarnelObject m_taskManager = nullptr;
  yzo::intrusive_ptr<IGuiLauncher> m_guiLauncher;
  yzo::intrusive_ptr<IProductSettingsService> m_settings;
};

}  // namespace product::facade::tray
