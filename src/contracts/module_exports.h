#pragma once
// The module's two exports.
#include "yzo/interfaces.h"

extern "C" {
// Factory of a component class by class id; the factory comes with one reference for the caller.
yzo::result_t yzoGetObjectFactory(yzo::IServiceLocator* locator, yzo::clsid_t clsid, yzo::IObjectFactory** out);
// 0 when no factory or object of the module is alive, 1 otherwise.
yzo::result_t yzoCanUnloadModule();
}
