#pragma once
// ovalune.dll loaded into the reference host: its two exports, with the module's imports of the
// inter-process call attributes, of process sessions, of the safe-mode metric and of the system
// time pointed at the host's simulations, and those of the Windows event log at the recording
// event log.
#include <windows.h>

#include <filesystem>
#include <vector>

#include "contracts/module_exports.h"
#include "host/framework/host_object.h"
#include "host/windows/import_patch.h"
#include "yzo/unique_any.h"

namespace refhost {

class Module {
 public:
  // Loads ovalune.dll from the folder of the running program; throws std::runtime_error when
  // the library or one of its exports cannot be had.
  Module();
  explicit Module(const std::filesystem::path& path);
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  // Unloads the library only when it answers that it can be unloaded: code of objects still
  // alive must stay mapped.
  ~Module();

  struct FactoryAnswer {
    yzo::result_t result;
    Ref<yzo::IObjectFactory> factory;
  };
  FactoryAnswer GetFactory(yzo::IServiceLocator* locator, yzo::clsid_t clsid) const;
  // yzoGetObjectFactory as the module exports it.
  yzo::result_t GetObjectFactory(yzo::IServiceLocator* locator, yzo::clsid_t clsid, yzo::IObjectFactory** out) const;
  yzo::result_t CanUnload() const;

  HMODULE handle() const noexcept { return m_module.get(); }
  static std::filesystem::path DefaultPath();

 private:
  yzo::unique_hmodule m_module;
  std::vector<ImportPatch> m_patches;
  decltype(&::yzoGetObjectFactory) m_getObjectFactory = nullptr;
  decltype(&::yzoCanUnloadModule) m_canUnloadModule = nullptr;
};

}  // namespace refhost
