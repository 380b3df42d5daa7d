#include "contracts/module_exports.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <span>

#include "ovalune_lib/facade_service_classes.h"
#include "platform/varnel_root.h"
#include "product_connector_facade/connector_factory.h"
#include "product_tray_facade_lib/tray_facade_classes.h"
#include "shell_extension/shell_extension_factory.h"
#include "yzo/check.h"
#include "yzo/factory_table.h"
#include "yzo/object.h"
#include "yzo/sync.h"
#include "yzo/trace.h"

namespace {

// The module's own classes, by the library that holds them, in lookup order. A row without a
// creator is a class the module does not offer yet; it answers like an unknown id.
constexpr const std::span<const yzo::FactoryRow>* kOwnClasses[] = {
    &product::facade::tray::kTrayFacadeClassRows,
    &product::facade::kFacadeServiceClassRows,
};

const yzo::FactoryRow* FindOwnClass(yzo::clsid_t clsid) noexcept {
  for (const std::span<const yzo::FactoryRow>* rows : kOwnClasses)
    if (const yzo::FactoryRow* row = yzo::FindFactoryRow(*rows, clsid)) return row;
  return nullptr;
}

// Reserved id that ends the process: the host's deliberate crash trigger.
constexpr yzo::clsid_t kCrashClsid = 0xbad1bad1;

constexpr char kRootSetupName[] = "`anonymous-namespace'::VarnelGRootInitialization";

// Set once a set-up has written g_root and asked it to resolve the imports: later calls skip the
// lock. The lock makes a racing first call wait until the set-up is complete.
std::atomic<bool> g_rootSetUp{false};
yzo::Mutex g_rootSetupLock;

void SetUpRoot(yzo::IServiceLocator* locator) {
  const yzo::intrusive_ptr<yzo::ITracer> tracer = yzo::GetInterface<yzo::ITracer>(locator);
  YZO_TRACE(tracer, yzo::eTraceInfo) << kRootSetupName << " get yzo::IGRootProvider...";
  {
    const yzo::intrusive_ptr<yzo::IGRootProvider> provider = yzo::GetInterface<yzo::IGRootProvider>(locator);
    YZO_CHECK_RESULT_AT("obj_factory", 30, provider->GetRoot(&g_root));
  }
  // A provider that answers success without a root has handed out nothing to resolve with.
  YZO_CHECK_AT("obj_factory", 30, g_root != nullptr);
  YZO_TRACE(tracer, yzo::eTraceInfo) << kRootSetupName << " ResolveImportTable...";
  YZO_CHECK_LEGACY_AT("obj_factory", 32, varnel::RootOps().ResolveImportTable(g_root, 0, varnel::ImportTable(), 0));
  YZO_TRACE(tracer, yzo::eTraceInfo) << kRootSetupName << " g_root was initialized successfully.";
}

// Fetches the legacy root and resolves the module's imports while g_root is unset. A failure is
// traced with the context "ovalune" and leaves the factory call unaffected; an unset root is
// tried again on the next call.
void VarnelGRootInitialization(yzo::IServiceLocator* locator) noexcept {
  if (g_rootSetUp.load(std::memory_order_acquire)) return;
  const std::lock_guard<yzo::Mutex> lock(g_rootSetupLock);
  if (g_root) return;
  static_cast<void>(yzo::CallWithLocatorBoundary(locator, "ovalune", [&] { SetUpRoot(locator); }));
  if (g_root) g_rootSetUp.store(true, std::memory_order_release);
}

}  // namespace

extern "C" yzo::result_t yzoGetObjectFactory(yzo::IServiceLocator* locator, yzo::clsid_t clsid,
                                             yzo::IObjectFactory** out) {
  if (!out) return yzo::eInvalidArgument;
  VarnelGRootInitialization(locator);
  yzo::result_t r = product::facade::shell_extension::GetObjectFactory(locator, clsid, out);
  if (r != yzo::eNotImplemented) return r;
  r = product_connector_facade::GetObjectFactory(locator, clsid, out);
  if (r != yzo::eNotImplemented) return r;

  if (const yzo::FactoryRow* row = FindOwnClass(clsid)) {
    *out = row->create();
    return *out ? yzo::eOk : yzo::eOutOfMemory;
  }
  if (clsid == kCrashClsid) std::terminate();
  *out = nullptr;
  return yzo::eNotImplemented;
}

extern "C" yzo::result_t yzoCanUnloadModule() { return g_moduleLockCount.load() == 0 ? yzo::eOk : yzo::eFalse; }
