/*
 * Builds the list of menu commands from fresh lookups on each call, so a changed setting shows in
 * the next answer. The product settings, when readable, decide first: a hidden interface ends the
 * call, otherwise the reputation check is considered. The encryption command depends on a second
 * profile and on a registry value. Initialize must have succeeded before the list is asked for.
 */
#include "shell_extension/shell_extension_operations_provider_impl.h"

#include <windows.h>

#include "common/product_settings_records.h"
#include "common/registry.h"
#include "common/specialname.h"
#include "common/task_profile_records.h"
#include "common/zun_helper.h"
#include "yzo/boundary.h"
#include "yzo/unique_any.h"

namespace product::facade::shell_extension {
namespace {

constexpr char kSource[] = "shell_extension_op_provider_impl";
constexpr std::uint32_t kLineInit = 90;
constexpr std::uint32_t kLineTaskManager = 98;
constexpr char kProductProfile[] = "Product";
constexpr char kFileEncryptionProfile[] = "FileEncryption";
constexpr char16_t kInstallType[] = u"InstallType";
constexpr std::u16string_view kFileServerInstallation = u"fs";

}  // namespace

bool IsFsInstallType() noexcept {
  yzo::unique_hkey key;
  try {
    const auto path = GetEnvironmentKeyPath({});
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t*>(path.c_str()), 0, KEY_READ, key.put()) !=
        ERROR_SUCCESS)
      return false;
    // The comparison is exact, so "FS" or "fs1" is not a match.
    return win32_utils::QueryStringValue(key.get(), kInstallType).view() == kFileServerInstallation;
  } catch (...) {
    // A value that is missing, of another type or unreadable: another kind of installation.
    return false;
  }
}

ShellExtensionOperationsProviderImpl::ShellExtensionOperationsProviderImpl(yzo::IServiceLocator* locator)
    : yzo::ComponentServices(locator) {}

yzo::result_t ShellExtensionOperationsProviderImpl::Initialize() {
  return yzo::CallWithLocatorBoundary(GetLocator(), "",
                                      [&] { TakeTaskManagerProvider(GetLocator(), kSource, kLineInit); });
}

yzo::result_t ShellExtensionOperationsProviderImpl::GetOperations(yzo::types::vector_t<std::uint32_t>& operations) {
  return yzo::CallWithLocatorBoundary(GetLocator(), "", [&]() -> yzo::result_t {
    const VarnelObject tm = GetTaskManager(kSource, kLineTaskManager);
    const varnel::TaskManagerTable& ops = varnel::TaskManagerOps(tm);
    // Cleared only after the task manager was obtained: if that fails, the caller's list keeps its
    // old contents.
    operations.clear();
    bool zun = false;
    cBLSettings settings;
    // Unreadable product settings are no error: zun stays false and the scan is still offered,
    // without the reputation check.
    if (!varnel::Failed(ops.GetProfileInfo(tm, kProductProfile, &settings))) {
      if (settings.InterfaceDisplayed() == 0) return yzo::eInvalidState;
      zun = IsZunEnabled(GetLocator());
    }
    operations.push_back(eContextScan);
    if (zun) operations.push_back(eReputationCheck);
    cProfileBase encryption;
    // The profile is read only to see whether it can be had; its contents are not used. The
    // registry is asked only when that read succeeds.
    if (!varnel::Failed(ops.GetProfileInfo(tm, kFileEncryptionProfile, &encryption)) && !IsFsInstallType())
      operations.push_back(eFileEncryption);
    return yzo::eOk;
  });
}

}  // namespace product::facade::shell_extension
