/*
 * Loads the library, finds its two exports and redirects its imports to the host's simulations;
 * the factory calls then pass straight through the exports. The destructor asks the library
 * whether it may go, and either undoes the loading or leaves library and patches in place for
 * good.
 */
#include "host/module.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "host/windows/boot_simulation.h"
#include "host/windows/clock_simulation.h"
#include "host/windows/event_log_simulation.h"
#include "host/windows/rpc_simulation.h"

namespace refhost {
namespace {

std::runtime_error LoadError(const std::string& what) {
  return std::runtime_error(what + " (error " + std::to_string(::GetLastError()) + ")");
}

}  // namespace

std::filesystem::path Module::DefaultPath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) throw LoadError("GetModuleFileNameW failed");
    // On truncation the call returns the full buffer size, so only a smaller result is a complete
    // path. Otherwise the buffer doubles, from 260 to 520 and so on.
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::filesystem::path(buffer).parent_path() / L"ovalune.dll";
}

Module::Module() : Module(DefaultPath()) {}

Module::Module(const std::filesystem::path& path) {
  m_module.reset(::LoadLibraryW(path.c_str()));
  if (!m_module) throw LoadError("cannot load " + path.string());
  m_getObjectFactory = reinterpret_cast<decltype(m_getObjectFactory)>(
      reinterpret_cast<void*>(::GetProcAddress(m_module.get(), "yzoGetObjectFactory")));
  m_canUnloadModule = reinterpret_cast<decltype(m_canUnloadModule)>(
      reinterpret_cast<void*>(::GetProcAddress(m_module.get(), "yzoCanUnloadModule")));
  // The library is freed as the exception leaves, after the text has taken the last error.
  if (!m_getObjectFactory || !m_canUnloadModule)
    throw LoadError(path.string() + " lacks yzoGetObjectFactory or yzoCanUnloadModule");
  // Patching starts only once both exports are found, so a failed load has no patches to undo.
  m_patches = rpc::PatchModule(m_module.get());
  for (ImportPatch& patch : boot::PatchModule(m_module.get())) m_patches.push_back(std::move(patch));
  for (ImportPatch& patch : eventlog::PatchModule(m_module.get())) m_patches.push_back(std::move(patch));
  for (ImportPatch& patch : clock::PatchModule(m_module.get())) m_patches.push_back(std::move(patch));
}

Module::~Module() {
  if (m_canUnloadModule() == yzo::eOk) {
    // Patches go first, so that their destructors run while the library is still mapped.
    m_patches.clear();
    m_module.reset();
    return;
  }
  // Live objects may still ask for their caller's session: the simulation stays as well.
  for (ImportPatch& patch : m_patches) patch.Keep();
  // Gives up the handle without freeing it; otherwise destroying m_module would unload code that
  // live objects need.
  static_cast<void>(m_module.release());
  std::fputs("refhost::Module: objects of the module are still alive; the library stays loaded\n", stderr);
}

yzo::result_t Module::GetObjectFactory(yzo::IServiceLocator* locator, yzo::clsid_t clsid,
                                       yzo::IObjectFactory** out) const {
  return m_getObjectFactory(locator, clsid, out);
}

Module::FactoryAnswer Module::GetFactory(yzo::IServiceLocator* locator, yzo::clsid_t clsid) const {
  // Starts as null, so a failing call that writes nothing yields an empty factory.
  yzo::IObjectFactory* factory = nullptr;
  const yzo::result_t result = m_getObjectFactory(locator, clsid, &factory);
  return {result, Ref<yzo::IObjectFactory>::attach(factory)};
}

yzo::result_t Module::CanUnload() const { return m_canUnloadModule(); }

}  // namespace refhost
