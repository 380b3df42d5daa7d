#include "contracts/module_exports.h"

#include <atomic>
#include <exception>
#include <mutex>

#include "ovalune_lib/tracer_category_filter.h"
#include "platform/varnel_root.h"
#include "product_connector_facade/connector_factory.h"
#include "shell_extension/shell_extension_factory.h"
#include "yzo/check.h"
#include "yzo/factory_table.h"
#include "yzo/object.h"
#include "yzo/trace.h"

namespace {

// The module's own classes. A row without a creator is a class the module does not offer yet; it
// answers like an unknown id.
constexpr yzo::FactoryRow kClasses[] = {
    {0x9554d876, nullptr},  // product::facade::ProductStateSynchronizerImpl
    {0x82fd21f7, nullptr},  // product::facade::UiWarmerImpl
    {0x0f8a3834, nullptr},  // product::facade::tray::CryptoArchiveEventsDispatcher
    {0x6a50f69c, nullptr},  // product::facade::tray::DeviceControlWindowsManagerImpl
    {0x9638b2d2, nullptr},  // product::facade::device_control::DeviceControlFacadeImpl
    {0x313a0f49, nullptr},  // product::facade::tray::TrayStateImpl
    {0x672d09b4, nullptr},  // product::facade::tray::TrayReportsFacade
    {0x684cfe63, nullptr},  // product::facade::tray::TrayProductActionsManagerImpl
    {0x4fc98dc6, nullptr},  // product::facade::tray::TrayAccessPointAuthorizerImpl
    {0xaceaec7d, nullptr},  // product::facade::tray::TraceSettingsManager
    {0xdc0b9537, nullptr},  // product::facade::tray::TeamProvider
    {0xb5a556e5, nullptr},  // product::facade::tray::TasksStatisticsImpl
    {0xd8b1734a, nullptr},  // product::facade::tray::TasksMonitor
    {0xeea93e6a, nullptr},  // product::facade::tray::TasksManageAllowedProvider
    {0x8251e48b, nullptr},  // product::facade::tray::SupportWindowManagerImpl
    {0xe7b3f838, nullptr},  // product::facade::tray::SelectPrincipalWindowManager
    {0x2f9236dd, nullptr},  // product::facade::tray::ReportsWindowManagerImpl
    {0x30f6d246, nullptr},  // product::facade::tray::ProtectionManager
    {0xf80f4574, nullptr},  // product::facade::tray::ProductStopEventsProvider
    {0x05ef9cba, nullptr},  // product::facade::tray::ProductInformationManager
    {0x84aabe7f, nullptr},  // product::facade::tray::PerformanceSettingsManager
    {0x0c5cc735, nullptr},  // product::facade::tray::PasswordProtectionStateImpl
    {0xef6c741b, nullptr},  // product::facade::tray::PasswordChecker
    {0x3f8856c2, nullptr},  // product::facade::tray::OdsRuntimeParamsManager
    {0x02856877, nullptr},  // product::facade::tray::ObjectSkipper
    {0xbb0cad19, nullptr},  // product::facade::tray::MessageBoxProvider
    {0xb0d5b93b, nullptr},  // product::facade::tray::ZunReputationDispatcher
    {0x8c57c2ee, nullptr},  // product::facade::tray::ZunAgreementEventsController
    {0xe9da34ca, nullptr},  // product::facade::tray::DebugInformationImpl
    {0xbfb52177, nullptr},  // product::facade::tray::ComponentsStatisticsController
    {0x41d0c6c3, nullptr},  // product::facade::tray::ComplainEventPublisher
    {0xfd2ebf27, nullptr},  // product::facade::tray::AdvancedDisinfectionRequester
    {0x548ddb08, nullptr},  // product::facade::EventLogNotifier
    {0x729f247e, nullptr},  // product::facade::ZunAgreementManager
    {0xc28643b7, nullptr},  // product::facade::InterfaceDisplayModeProvider
    {0x34b6fdd8, nullptr},  // product::facade::SystemIdleStateEventsDispatcher
    {0x87be5df3, nullptr},  // product::facade::ScreenSaverStateDispatcher
    {0x5ec5f6c1, nullptr},  // product::facade::TemporaryPasswordSettings
    {0xd1400207, nullptr},  // product::facade::BadUsbStateProvider
    {0x2d36bbb0, nullptr},  // product::facade::ProductStateReaderImpl
    {0x0f978c0a, nullptr},  // product::facade::ProfileStatisticsMonitor
    {0xe154b5b6, nullptr},  // product::facade::component_status_provider::ComponentStatusChangeEventsImpl
    {0x022f6abb, nullptr},  // product::facade::component_status_provider::ComponentStatusProviderImpl
    {0xeb347eb7, nullptr},  // product::facade::component_info::ComponentInfoProviderImpl
    {0xa6b97d6b, nullptr},  // product::facade::DeviceMonitorEventsDispatcher
    {0x7de8c60b, nullptr},  // product::facade::OnDemandTaskStatisticsMonitor
    {product::facade::kTracerCategoryFilterClsid,
     &yzo::GenericObject2Factory<product::facade::TracerCategoryFilter>::Create},
};
static_assert(std::size(kClasses) == 47);
static_assert(sizeof(yzo::GenericObject2Factory<product::facade::TracerCategoryFilter>) == 12);

// Reserved id that ends the process: the host's deliberate crash trigger.
constexpr yzo::clsid_t kCrashClsid = 0xbad1bad1;

constexpr char kRootSetupName[] = "`anonymous-namespace'::VarnelGRootInitialization";

// Set once a set-up has written g_root and asked it to resolve the imports: later calls skip the
// lock. The lock makes a racing first call wait until the set-up is complete.
std::atomic<bool> g_rootSetUp{false};
std::mutex g_rootSetupLock;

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
  YZO_CHECK_RESULT_AT(
      "obj_factory", 32,
      vn_yzo::VarnelErrorToYzoResult(varnel::RootOps().ResolveImportTable(g_root, 0, varnel::ImportTable(), 0)));
  YZO_TRACE(tracer, yzo::eTraceInfo) << kRootSetupName << " g_root was initialized successfully.";
}

// Fetches the legacy root and resolves the module's imports while g_root is unset. A failure is
// traced with the context "ovalune" and leaves the factory call unaffected; an unset root is
// tried again on the next call.
void VarnelGRootInitialization(yzo::IServiceLocator* locator) noexcept {
  if (g_rootSetUp.load(std::memory_order_acquire)) return;
  const std::lock_guard<std::mutex> lock(g_rootSetupLock);
  if (g_root) return;
  try {
    SetUpRoot(locator);
  } catch (...) {
    yzo::ExceptionToResultWithLocator(locator, "ovalune");
  }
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

  if (const yzo::FactoryRow* row = yzo::FindFactoryRow(kClasses, clsid)) {
    *out = row->create();
    return *out ? yzo::eOk : yzo::eOutOfMemory;
  }
  if (clsid == kCrashClsid) std::terminate();
  *out = nullptr;
  return yzo::eNotImplemented;
}

extern "C" yzo::result_t yzoCanUnloadModule() { return g_moduleLockCount.load() == 0 ? yzo::eOk : yzo::eFalse; }
