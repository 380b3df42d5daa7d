#pragma once
// The reference host as tests and the demo start it (without a trace category filter: its id
// answers 0x80000001 until one is registered): a service locator with the host's tracer,
// allocator, environment (the default variables), session service and localization services
// registered.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/framework/environment.h"
#include "host/framework/host_allocator.h"
#include "host/framework/record_serialization_services.h"
#include "host/framework/serializer_services.h"
#include "host/framework/service_locator.h"
#include "host/framework/sessions.h"
#include "host/framework/tracer.h"
#include "host/legacy/product_services.h"
#include "host/legacy/providers.h"
#include "host/localization/localization_services.h"
#include "host/product/active_session_objects.h"
#include "host/product/administration_statistics.h"
#include "host/product/authorization_service.h"
#include "host/product/bases_info_provider.h"
#include "host/product/connection_events_source.h"
#include "host/product/device_control_services.h"
#include "host/product/gui_launcher.h"
#include "host/product/object_skip_service.h"
#include "host/product/pause_services.h"
#include "host/product/performance.h"
#include "host/product/process_table.h"
#include "host/product/product_settings.h"
#include "host/product/report_store.h"
#include "host/product/send_to_vendor_services.h"
#include "host/product/settings_store.h"

namespace refhost {

class Host {
 public:
  // dataRoot is where the folder and file variables point; by default "hostdata" beside the program.
  Host();
  explicit Host(const std::filesystem::path& dataRoot);
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  // Drops the locator's registrations: objects of the module that the locator held are released.
  ~Host();

  ServiceLocator& locator() const noexcept { return *m_locator; }
  Tracer& tracer() const noexcept { return *m_tracer; }
  Allocator& allocator() const noexcept { return *m_allocator; }
  Environment& environment() const noexcept { return *m_environment; }
  SessionService& sessions() const noexcept { return *m_sessions; }
  // The binary serializer, the XML storage factory and the XML serializer.
  SerializerServices& serializers() const noexcept { return *m_serializers; }
  // The record text services (storages, structure serializer, meta-information provider); the
  // connector's offline report record and its legacy message record are registered.
  RecordSerializationServices& records() const noexcept { return *m_records; }
  localization::LocalizationSource& localizationSource() const noexcept { return *m_localizationSource; }
  // The administration connector's connection, as the connector reports it.
  ConnectionEvents& connectionEvents() const noexcept { return *m_connectionEvents; }
  localization::LocalizationFactory& localizationFactory() const noexcept { return *m_localizationFactory; }
  // The legacy runtime, reached through the root and task manager providers.
  legacy::Runtime& legacy() const noexcept { return *m_legacy; }
  // The legacy "ProductServices" service object of the runtime's task manager.
  legacy::ProductServices& productServices() const noexcept { return *m_productServices; }
  legacy::GRootProvider& rootProvider() const noexcept { return *m_rootProvider; }
  legacy::TaskManagerProvider& taskManagerProvider() const noexcept { return *m_taskManagerProvider; }
  BasesInfoProvider& basesInfo() const noexcept { return *m_basesInfo; }
  // The report storage: its query service and cursor factory.
  ReportStore& reports() const noexcept { return *m_reports; }
  ProductSettingsProvider& productSettingsProvider() const noexcept { return *m_productSettingsProvider; }
  // The device control, system info, emergency rules, container cryptography and history storage.
  const DeviceControlServices& devices() const noexcept { return m_devices; }
  // The pause permission, the password protection state and the secure desktop.
  const PauseServices& pauseServices() const noexcept { return m_pauseServices; }
  // The quarantine's objects and the modules that the send-to-vendor packer describes.
  const SendToVendorServices& sendToVendor() const noexcept { return m_sendToVendor; }
  // The process manager and inventory.
  const Ref<ProcessTable>& processes() const noexcept { return m_processes; }
  // The product settings service.
  SettingsStore& settings() const noexcept { return *m_settings; }
  AdministrationStatistics& administrationStatistics() const noexcept { return *m_administrationStatistics; }
  PerformanceMonitor& performanceMonitor() const noexcept { return *m_performanceMonitor; }
  ServiceManager& serviceManager() const noexcept { return *m_serviceManager; }
  // The token service, the authorization checker and the protected-mode provider.
  AuthorizationService& authorization() const noexcept { return *m_authorization; }
  ObjectSkipService& objectSkip() const noexcept { return *m_objectSkip; }
  ActiveSessionObjects& activeSessionObjects() const noexcept { return *m_activeSessionObjects; }
  // The launcher of the product's main window.
  GuiLauncher& guiLauncher() const noexcept { return *m_guiLauncher; }

  // The variables a new host's environment knows, names without their percent signs.
  static std::vector<std::pair<std::u16string, std::u16string>> DefaultVariables(const std::filesystem::path& dataRoot);
  static std::filesystem::path DefaultDataRoot();
  // The localization folders shipped beside the programs; "%Localization%" names the English one
  // ("en") under it.
  static std::filesystem::path DefaultLocalizationRoot();

 private:
  // First, so that it goes last: module objects released with the locator still use it.
  std::shared_ptr<legacy::Runtime> m_legacy;
  std::unique_ptr<legacy::ProductServices> m_productServices;
  Ref<ServiceLocator> m_locator;
  Ref<Tracer> m_tracer;
  Ref<Allocator> m_allocator;
  Ref<Environment> m_environment;
  Ref<SessionService> m_sessions;
  Ref<SerializerServices> m_serializers;
  Ref<RecordSerializationServices> m_records;
  Ref<localization::LocalizationSource> m_localizationSource;
  Ref<localization::LocalizationFactory> m_localizationFactory;
  Ref<ConnectionEvents> m_connectionEvents;
  Ref<legacy::GRootProvider> m_rootProvider;
  Ref<legacy::TaskManagerProvider> m_taskManagerProvider;
  Ref<BasesInfoProvider> m_basesInfo;
  Ref<ReportStore> m_reports;
  Ref<ProductSettingsProvider> m_productSettingsProvider;
  DeviceControlServices m_devices;
  PauseServices m_pauseServices;
  SendToVendorServices m_sendToVendor;
  Ref<ProcessTable> m_processes = Make<ProcessTable>();
  Ref<SettingsStore> m_settings;
  Ref<AdministrationStatistics> m_administrationStatistics;
  Ref<PerformanceMonitor> m_performanceMonitor;
  Ref<ServiceManager> m_serviceManager;
  Ref<AuthorizationService> m_authorization;
  Ref<ObjectSkipService> m_objectSkip;
  Ref<ActiveSessionObjects> m_activeSessionObjects;
  Ref<GuiLauncher> m_guiLauncher = Make<GuiLauncher>();
};

}  // namespace refhost
