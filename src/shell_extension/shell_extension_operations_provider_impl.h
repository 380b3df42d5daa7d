#pragma once
// product::facade::shell_extension::ShellExtensionOperationsProviderImpl: which context-menu
// commands the Explorer shell extension offers, from the product's settings, the reputation
// network's state and the file-encryption component.
#include "contracts/shell_extension.h"
#include "shell_extension/task_manager_provider_member.h"
#include "yzo/object.h"

namespace product::facade::shell_extension {

class ShellExtensionOperationsProviderImpl : public yzo::object::Ifaces<IShellExtensionOperationsProvider>,
                                             private yzo::ComponentServices,
                                             private TaskManagerProviderMember {
 public:
  explicit ShellExtensionOperationsProviderImpl(yzo::IServiceLocator* locator);
  // Takes the task manager provider.
  yzo::result_t Initialize();

  // [eContextScan], then eReputationCheck when the reputation network is in use, then
  // eFileEncryption when the product has the component and is not a file-server installation;
  // 0x8000006a with the list empty while the product's interface is hidden.
  yzo::result_t GetOperations(yzo::types::vector_t<std::uint32_t>& operations) override;
};

// Whether HKEY_CURRENT_USER's environment key names a file-server installation: "InstallType" is
// exactly "fs". Any failure to read it counts as another installation.
bool IsFsInstallType() noexcept;

}  // namespace product::facade::shell_extension
