#pragma once
#include "yzo/interfaces.h"

namespace product::facade::shell_extension {

constexpr yzo::clsid_t kShellExtensionImplClsid = 0x77886b30;
constexpr yzo::clsid_t kDPEResponseImplClsid = 0x3c1fd9cc;
constexpr yzo::clsid_t kShellExtensionOperationsProviderImplClsid = 0xb07ea7f1;

// The shell extension's factories; 0x80000043 with a null factory for a class that is not its own.
yzo::result_t GetObjectFactory(yzo::IServiceLocator* locator, yzo::clsid_t clsid, yzo::IObjectFactory** out);

}  // namespace product::facade::shell_extension
