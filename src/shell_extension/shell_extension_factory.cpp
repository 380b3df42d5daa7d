#include "shell_extension/shell_extension_factory.h"

#include "yzo/factory_table.h"

namespace product::facade::shell_extension {
namespace {

constexpr yzo::FactoryRow kClasses[] = {
    {kShellExtensionImplClsid, nullptr},
    {kDPEResponseImplClsid, nullptr},
    {kShellExtensionOperationsProviderImplClsid, nullptr},
};

}  // namespace

yzo::result_t GetObjectFactory(yzo::IServiceLocator* locator, yzo::clsid_t clsid, yzo::IObjectFactory** out) {
  return yzo::GetSubFactory(kClasses, locator, clsid, out);
}

}  // namespace product::facade::shell_extension
