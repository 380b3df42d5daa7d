#pragma once
// product::facade::tray::TrayAccessPointAuthorizerImpl: decides whether a client process may
// connect to the tray facade's access point. Self-defence off or a safe-mode boot admits every
// client; otherwise only a flagged, validly signed client started by the product or by a
// protected, trusted parent. Every failure blocks.
#include <cstdint>

#include "contracts/process_services.h"
#include "contracts/product_settings_provider.h"
#include "yzo/object.h"

namespace product::facade::tray {

class TrayAccessPointAuthorizerImpl : public yzo::object::Ifaces<app_core::service_manager::IAccessPointAuthorizer> {
 public:
  // Takes the product settings provider, the process manager, the process inventory and the
  // tracer; a missing one throws yzo::GetInterfaceException.
  explicit TrayAccessPointAuthorizerImpl(yzo::IServiceLocator* locator);

  // 0 to admit, 1 to block; never an error.
  yzo::result_t Authorize(std::uint32_t accessPointId, std::uint32_t clientPid) override;
  yzo::result_t Reserved2(std::uint32_t, std::uint32_t) override { return yzo::eFalse; }
  yzo::result_t Reserved3(std::uint32_t, std::uint32_t) override { return yzo::eFalse; }

 private:
  yzo::result_t Decide(std::uint32_t accessPointId, std::uint32_t clientPid);
  app_core::process::ProcessInfo Information(app_core::process::IProcessInformation& process, std::uint32_t pid) const;
  yzo::intrusive_ptr<app_core::process::IProcessInformation> Process(std::uint32_t pid) const;
  std::uint64_t Flags(app_core::process::IProcessInformation& process) const;
  bool HasValidSignature(std::uint64_t uniquePid) const;

  yzo::intrusive_ptr<IProductSettingsProvider> m_settings;
  yzo::intrusive_ptr<app_core::process::IProcessManager> m_processManager;
  yzo::intrusive_ptr<app_core::process::IProcessInventory> m_inventory;
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
};

}  // namespace product::facade::tray
