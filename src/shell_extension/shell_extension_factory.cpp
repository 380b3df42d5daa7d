/*
 * Maps three class ids to creators in a constant table, which one lookup function searches to give
 * the caller a factory for the asked class.
 */
#include "shell_extension/shell_extension_factory.h"

#include "shell_extension/dpe_response_impl.h"
#include "shell_extension/shell_extension_impl.h"
#include "shell_extension/shell_extension_operations_provider_impl.h"
#include "yzo/factory_table.h"

namespace product::facade::shell_extension {
namespace {

// Objects in a block of the locator's allocator.
template <class X>
constexpr yzo::FactoryCreator kLocatorObject =
    &yzo::GenericObjectFactory<X, yzo::LocatorObjectFactory, yzo::kConstructionContext>::Create;

// A new class needs its id in the header and a row here; a class without a row is refused as
// unknown even if its id is declared.
constexpr yzo::FactoryRow kClasses[] = {
    {kShellExtensionImplClsid, kLocatorObject<ShellExtensionImpl>},
    {kDPEResponseImplClsid, kLocatorObject<DPEResponseImpl>},
    {kShellExtensionOperationsProviderImplClsid, kLocatorObject<ShellExtensionOperationsProviderImpl>},
};

}  // namespace

yzo::result_t GetObjectFactory(yzo::IServiceLocator* locator, yzo::clsid_t clsid, yzo::IObjectFactory** out) {
  return yzo::GetSubFactory(kClasses, locator, clsid, out);
}

}  // namespace product::facade::shell_extension
