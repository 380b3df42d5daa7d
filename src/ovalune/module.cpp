#include "ovalune/module.h"

extern "C" yzo::result_t yzoGetObjectFactory(yzo::IServiceLocator*, yzo::clsid_t, yzo::IObjectFactory** out) {
  if (out) *out = nullptr;
  return yzo::eNotImplemented;
}

extern "C" yzo::result_t yzoCanUnloadModule() { return 0; }
