/*
 * Builds the host's services and publishes them by interface id through one locator. The
 * constructor creates the objects, fills in default variables and a session, registers everything,
 * and only then gives the locator to the legacy runtime. The destructor empties the locator and
 * withdraws it from the runtime while the members still exist. Services with several interfaces
 * are registered once per id, each time with the same object behind it.
 */
#include "host/host.h"

#include <windows.h>

#include <system_error>

#include "contracts/offline_report_record.h"
#include "contracts/trace_category_filter.h"
#include "contracts/varnel_events.h"
#include "host/module.h"
#include "host/product/team_records.h"

namespace refhost {

// Lies beside the module's default path, so it does not depend on the current directory.
std::filesystem::path Host::DefaultDataRoot() { return Module::DefaultPath().parent_path() / L"hostdata"; }

// The constructor reads localization from here whatever data root it is given, so a host with its
// own data root still shares these files.
std::filesystem::path Host::DefaultLocalizationRoot() { return Module::DefaultPath().parent_path() / L"localization"; }

// The values are all text, the numeric ones included. Path values follow dataRoot: with D:\data,
// quarantine becomes D:\data\quarantine. Nothing is created on disk here.
std::vector<std::pair<std::u16string, std::u16string>> Host::DefaultVariables(const std::filesystem::path& dataRoot) {
  const auto folder = [&dataRoot](const wchar_t* name) { return (dataRoot / name).u16string(); };
  return {
      {u"Localization", u"en"},
      {u"Skin", folder(L"skin")},
      {u"ProductDisplayVersion", u"1.0.0.0"},
      {u"quarantine", folder(L"quarantine")},
      {u"ConnectorReportOfflineDb", (dataRoot / L"connector" / L"report_offline.db").u16string()},
      {u"TracingFilterMask", u"0"},
      {u"UseNewDcCrEncryptionScheme", u"1"},
  };
}

Host::Host() : Host(DefaultDataRoot()) {}

// Members are initialised in the order the class declares them, not the order written here.
// m_legacy must therefore be declared before m_productServices, m_rootProvider and
// m_taskManagerProvider, which are built from it. In the body, the trace category filter is the
// one id given a failure instead of an object: unregistered, it would answer kNotRegistered rather
// than eNoInterface. Registering a filter later ends that failure, since Register puts an id back
// to normal answering.
Host::Host(const std::filesystem::path& dataRoot)
    : m_legacy(legacy::Runtime::Acquire()),
      m_productServices(std::make_unique<legacy::ProductServices>(*m_legacy)),
      m_locator(Make<ServiceLocator>()),
      m_tracer(Make<Tracer>()),
      m_allocator(Make<Allocator>()),
      m_environment(Make<Environment>()),
      m_sessions(Make<SessionService>()),
      m_serializers(Make<SerializerServices>()),
      m_records(Make<RecordSerializationServices>()),
      m_localizationSource(Make<localization::LocalizationSource>(DefaultLocalizationRoot())),
      m_localizationFactory(Make<localization::LocalizationFactory>()),
      m_connectionEvents(Make<ConnectionEvents>()),
      m_rootProvider(Make<legacy::GRootProvider>(m_legacy)),
      m_taskManagerProvider(Make<legacy::TaskManagerProvider>(m_legacy)),
      m_basesInfo(Make<BasesInfoProvider>()),
      m_reports(Make<ReportStore>()),
      m_productSettingsProvider(Make<ProductSettingsProvider>()),
      m_settings(Make<SettingsStore>()),
      m_administrationStatistics(Make<AdministrationStatistics>()),
      m_performanceMonitor(Make<PerformanceMonitor>()),
      m_serviceManager(Make<ServiceManager>()),
      m_authorization(Make<AuthorizationService>()),
      m_objectSkip(Make<ObjectSkipService>()),
      m_activeSessionObjects(Make<ActiveSessionObjects>()) {
  // Set before anything is registered, so no caller can reach the environment through the locator
  // without its defaults.
  for (const auto& [name, value] : DefaultVariables(dataRoot)) m_environment->Set(name, value);
  // The folder of the connector's offline store, as an installation of the product has it.
  std::error_code ignored;
  // The same folder that the ConnectorReportOfflineDb default points into. The error_code form
  // keeps a file system error from throwing, so the host still starts when the folder cannot be
  // made; a folder that already exists is no error.
  std::filesystem::create_directories(dataRoot / L"connector", ignored);
  // The host's own session is the one unlocked session until a test describes others.
  DWORD own = 0;
  // If the system does not tell the session, 1 is used so that the list still has an entry.
  if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &own)) own = 1;
  // No console session is set, so GetConsoleSession answers this one too, as the first in the
  // list.
  m_sessions->SetSessions({{own, u"User", false}});

  // The cast picks the interface whose IObject base is passed on. An object with several
  // interfaces can have several such bases, and the cast settles which one is meant. The locator
  // takes its own reference besides the one the member holds, so replacing a registration does not
  // destroy the host's object.
  m_locator->Register(yzo::ITracer::iid, static_cast<yzo::ITracer*>(m_tracer.get()));
  m_locator->Register(yzo::IAllocator::iid, static_cast<yzo::IAllocator*>(m_allocator.get()));
  m_locator->Register(IEnvironmentService::iid, static_cast<IEnvironmentService*>(m_environment.get()));
  // The session list and the change subscription are one object, so SetLocked on m_sessions both
  // alters what queries answer and reaches those who subscribed through the other id.
  m_locator->Register(ISessionService::iid, static_cast<ISessionService*>(m_sessions.get()));
  m_locator->Register(product::ISessionChangesEventsSubscription::iid,
                      static_cast<product::ISessionChangesEventsSubscription*>(m_sessions.get()));
  // One object serves the binary serializer, the XML storage factory and the XML serializer.
  m_locator->Register(emergency_container::IBinarySerializer::iid,
                      static_cast<emergency_container::IBinarySerializer*>(m_serializers.get()));
  m_locator->Register(emergency_container::IXmlStorageFactory::iid,
                      static_cast<emergency_container::IXmlStorageFactory*>(m_serializers.get()));
  m_locator->Register(emergency_container::IXmlSerializer::iid,
                      static_cast<emergency_container::IXmlSerializer*>(m_serializers.get()));
  using namespace yzo::serialization;
  // These are the record descriptors the host supplies. They go to the record services themselves,
  // not to the locator, which offers those services under the three ids that follow.
  m_records->Register(&product_connector_facade::kOfflineReportRecordDescriptor);
  m_records->Register(&product_connector_facade::kVarnelMessageRecordDescriptor);
  m_records->Register(&TeamGroupsDescriptor());
  m_locator->Register(IStorageService::iid, static_cast<IStorageService*>(m_records.get()));
  m_locator->Register(IStructureSerializer::iid, static_cast<IStructureSerializer*>(m_records.get()));
  m_locator->Register(IMetaInformationProvider::iid, static_cast<IMetaInformationProvider*>(m_records.get()));
  m_locator->Register(ILocalizationSource::iid, static_cast<ILocalizationSource*>(m_localizationSource.get()));
  m_locator->Register(ILocalizationFactory::iid, static_cast<ILocalizationFactory*>(m_localizationFactory.get()));
  m_locator->Register(product::facade::IConnectionEventsSubscription::iid,
                      static_cast<product::facade::IConnectionEventsSubscription*>(m_connectionEvents.get()));
  m_locator->Register(yzo::IGRootProvider::iid, static_cast<yzo::IGRootProvider*>(m_rootProvider.get()));
  m_locator->Register(IVarnelTaskManagerProvider::iid,
                      static_cast<IVarnelTaskManagerProvider*>(m_taskManagerProvider.get()));
  m_locator->Register(antimalware::IAVBasesInfoProvider::iid,
                      static_cast<antimalware::IAVBasesInfoProvider*>(m_basesInfo.get()));
  // Queries and cursors come from the same report store, so replacing one of these two
  // registrations would split them across different objects.
  m_locator->Register(IReportQueryService::iid, static_cast<IReportQueryService*>(m_reports.get()));
  m_locator->Register(IReportCursorFactory::iid, static_cast<IReportCursorFactory*>(m_reports.get()));
  m_locator->Register(IProductSettingsProvider::iid,
                      static_cast<IProductSettingsProvider*>(m_productSettingsProvider.get()));
  // These three are members held by value that register their own services; they take the locator
  // by reference and need it to exist already.
  m_devices.RegisterWith(*m_locator);
  m_pauseServices.RegisterWith(*m_locator);
  m_sendToVendor.RegisterWith(*m_locator);
  m_locator->Register(app_core::process::IProcessManager::iid,
                      static_cast<app_core::process::IProcessManager*>(m_processes.get()));
  m_locator->Register(app_core::process::IProcessInventory::iid,
                      static_cast<app_core::process::IProcessInventory*>(m_processes.get()));
  // The host offers no trace category filter, and says so as a host without one does.
  m_locator->failures()[yzo::ITracerCategoryFilter::iid].FailAll(yzo::eNoInterface);
  // A separate object from m_productSettingsProvider above, registered under a different id.
  m_locator->Register(IProductSettingsService::iid, static_cast<IProductSettingsService*>(m_settings.get()));
  m_locator->Register(IBlStatisticsProvider::iid,
                      static_cast<IBlStatisticsProvider*>(m_administrationStatistics.get()));
  m_locator->Register(IPerformanceMonitor::iid, static_cast<IPerformanceMonitor*>(m_performanceMonitor.get()));
  m_locator->Register(IServiceManager::iid, static_cast<IServiceManager*>(m_serviceManager.get()));
  // The token service, the checker and the protected mode provider are one object. A test that
  // swaps in its own for one id leaves the other two with the host's.
  m_locator->Register(IAuthorizationTokenService::iid, static_cast<IAuthorizationTokenService*>(m_authorization.get()));
  m_locator->Register(IAuthorizationChecker::iid, static_cast<IAuthorizationChecker*>(m_authorization.get()));
  m_locator->Register(IProtectedModeProvider::iid, static_cast<IProtectedModeProvider*>(m_authorization.get()));
  m_locator->Register(IObjectSkipService::iid, static_cast<IObjectSkipService*>(m_objectSkip.get()));
  m_locator->Register(IActiveSessionObjectProvider::iid,
                      static_cast<IActiveSessionObjectProvider*>(m_activeSessionObjects.get()));
  m_locator->Register(IGuiLauncher::iid, static_cast<IGuiLauncher*>(m_guiLauncher.get()));
  // Done last, so the legacy runtime gets a locator with every registration in place.
  m_legacy->SetRootLocator(m_locator.get());
}

Host::~Host() {
  // Registered objects may hold the locator, and the locator holds them; emptying it breaks that
  // circle, which would otherwise keep both alive. The host's members still hold their own
  // references, so its services live on until the members are destroyed.
  m_locator->Clear();
  // Has to happen here, while m_locator still holds the object. If the runtime outlives this host,
  // it must not keep this host's locator as its root.
  m_legacy->ForgetRootLocator(m_locator.get());
}

}  // namespace refhost
