#pragma once
// product::facade::shell_extension::ShellExtensionImpl: the Explorer shell extension's commands
// carried out in the product's service: an on-demand scan of the chosen objects made from the
// scan template, with its progress window; the tray's window that puts the chosen files into an
// encrypted archive; the reputation of one file.
#include "common/scan_object_records.h"
#include "contracts/shell_extension.h"
#include "shell_extension/task_manager_provider_member.h"
#include "yzo/object.h"

namespace product::facade::shell_extension {

class ShellExtensionImpl : public yzo::object::Ifaces<IShellExtension>,
                           private yzo::ComponentServices,
                           private TaskManagerProviderMember {
 public:
  explicit ShellExtensionImpl(yzo::IServiceLocator* locator);
  // Takes the task manager provider.
  yzo::result_t Initialize();

  // Both return the failure of the processing as well as that of building the object list.
  yzo::result_t StartContextScan(std::uint32_t processId, std::uint32_t clientValue,
                                 const ShellExtensionItems& items) override;
  yzo::result_t StartFileEncryption(std::uint32_t processId, std::uint32_t clientValue,
                                    const ShellExtensionItems& items) override;
  yzo::result_t CheckReputation(std::uint32_t processId, const yzo::types::basic_string_t<char16_t>& path) override;

 private:
  // The items as scan objects, in order; a failure throws with the caller's line.
  void BuildObjectList(cVector<cScanObject>& objects, const ShellExtensionItems& items, std::uint32_t line) const;
  yzo::result_t ProcessContextScan(std::uint32_t processId, std::uint32_t clientValue,
                                   const cVector<cScanObject>& objects);
  yzo::result_t ProcessFileEncryption(const cVector<cScanObject>& objects);
};

// The path as the legacy runtime converts it, or a copy of it when the runtime has no conversion
// or does not answer 1. Throws std::bad_alloc when no copy can be made.
void ConvertShellPath(const yzo::types::basic_string_t<char16_t>& path, cWideStr& converted);

}  // namespace product::facade::shell_extension
