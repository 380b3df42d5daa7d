/*
 * Holds a fixed list of class ids with their names and offered flags, split into three tables, and
 * hands it out as one read-only view. The rows sit in constexpr arrays, kTables joins each array
 * to a label, and ClassCatalog returns a span over kTables. Nothing is built or changed at run
 * time, so callers need no lock and no set-up call, and the spans stay valid as long as the module
 * is loaded. The names are plain text beside the ids; the code here does not resolve them to
 * types.
 */
#include "host/class_catalog.h"

#include <iterator>

namespace refhost {
namespace {

// Rows fill ClassEntry by position, as clsid, name and offered, so a change to the order of the
// struct's fields has to be carried through the rows of all three tables.
constexpr ClassEntry kShellExtension[] = {
    {0x77886b30, "product::facade::shell_extension::ShellExtensionImpl", true},
    {0x3c1fd9cc, "product::facade::shell_extension::DPEResponseImpl", true},
    {0xb07ea7f1, "product::facade::shell_extension::ShellExtensionOperationsProviderImpl", true},
};

// An id belongs in one table only. No id occurs twice across the three now, so the order of the
// tables does not change which row an id leads to.
constexpr ClassEntry kConnector[] = {
    {0x9f0e40ee, "product_connector_facade::VarnelLocalizerImpl", true},
    {0xd7e9a0bc, "product_connector_facade::LegacyTaskManagerImpl", true},
    {0xd2e37c48, "product_connector_facade::ConnectionEventsProductClient", true},
    {0x3ac512b2, "product_connector_facade::LegacyDeviceControlServiceImpl", true},
    {0xb17fd394, "product_connector_facade::SendToQoPackerImpl", true},
    {0xe6541370, "product_connector_facade::VarnelEventsDispatcher", true},
    {0x0387a7d6, "product_connector_facade::ZunProxySettingsApplierImpl", true},
    {0xa542c7ee, "product_connector_facade::ConnectorReportEventHandlerMediator", true},
};

// The rows are not in id order (0x9554d876 comes before 0x82fd21f7), so a lookup has to walk them;
// a binary search would miss entries.
constexpr ClassEntry kOwn[] = {
    {0x9554d876, "product::facade::ProductStateSynchronizerImpl", true},
    {0x82fd21f7, "product::facade::UiWarmerImpl", true},
    {0x0f8a3834, "product::facade::tray::CryptoArchiveEventsDispatcher", true},
    {0x6a50f69c, "product::facade::tray::DeviceControlWindowsManagerImpl", true},
    {0x9638b2d2, "product::facade::device_control::DeviceControlFacadeImpl", true},
    {0x313a0f49, "product::facade::tray::TrayStateImpl", true},
    {0x672d09b4, "product::facade::tray::TrayReportsFacade", true},
    {0x684cfe63, "product::facade::tray::TrayProductActionsManagerImpl", true},
    {0x4fc98dc6, "product::facade::tray::TrayAccessPointAuthorizerImpl", true},
    {0xaceaec7d, "product::facade::tray::TraceSettingsManager", true},
    {0xdc0b9537, "product::facade::tray::TeamProvider", true},
    {0xb5a556e5, "product::facade::tray::TasksStatisticsImpl", true},
    {0xd8b1734a, "product::facade::tray::TasksMonitor", true},
    {0xeea93e6a, "product::facade::tray::TasksManageAllowedProvider", true},
    {0x8251e48b, "product::facade::tray::SupportWindowManagerImpl", true},
    {0xe7b3f838, "product::facade::tray::SelectPrincipalWindowManager", true},
    {0x2f9236dd, "product::facade::tray::ReportsWindowManagerImpl", true},
    {0x30f6d246, "product::facade::tray::ProtectionManager", true},
    {0xf80f4574, "product::facade::tray::ProductStopEventsProvider", true},
    {0x05ef9cba, "product::facade::tray::ProductInformationManager", true},
    {0x84aabe7f, "product::facade::tray::PerformanceSettingsManager", true},
    {0x0c5cc735, "product::facade::tray::PasswordProtectionStateImpl", true},
    {0xef6c741b, "product::facade::tray::PasswordChecker", true},
    {0x3f8856c2, "product::facade::tray::OdsRuntimeParamsManager", true},
    {0x02856877, "product::facade::tray::ObjectSkipper", true},
    {0xbb0cad19, "product::facade::tray::MessageBoxProvider", true},
    {0xb0d5b93b, "product::facade::tray::ZunReputationDispatcher", true},
    {0x8c57c2ee, "product::facade::tray::ZunAgreementEventsController", true},
    {0xe9da34ca, "product::facade::tray::DebugInformationImpl", true},
    {0xbfb52177, "product::facade::tray::ComponentsStatisticsController", true},
    {0x41d0c6c3, "product::facade::tray::ComplainEventPublisher", true},
    {0xfd2ebf27, "product::facade::tray::AdvancedDisinfectionRequester", true},
    {0x548ddb08, "product::facade::EventLogNotifier", true},
    {0x729f247e, "product::facade::ZunAgreementManager", true},
    {0xc28643b7, "product::facade::InterfaceDisplayModeProvider", true},
    {0x34b6fdd8, "product::facade::SystemIdleStateEventsDispatcher", true},
    {0x87be5df3, "product::facade::ScreenSaverStateDispatcher", true},
    {0x5ec5f6c1, "product::facade::TemporaryPasswordSettings", true},
    {0xd1400207, "product::facade::BadUsbStateProvider", true},
    {0x2d36bbb0, "product::facade::ProductStateReaderImpl", true},
    {0x0f978c0a, "product::facade::ProfileStatisticsMonitor", true},
    {0xe154b5b6, "product::facade::component_status_provider::ComponentStatusChangeEventsImpl", true},
    {0x022f6abb, "product::facade::component_status_provider::ComponentStatusProviderImpl", true},
    {0xeb347eb7, "product::facade::component_info::ComponentInfoProviderImpl", true},
    {0xa6b97d6b, "product::facade::DeviceMonitorEventsDispatcher", true},
    {0x7de8c60b, "product::facade::OnDemandTaskStatisticsMonitor", true},
    {0x2e5a24a3, "product::facade::TracerCategoryFilter", true},
};
// Pins the row counts, 3 + 8 + 47 = 58 classes, so a row lost or added by accident stops the
// build. Whoever adds a row on purpose raises the number here too. Only the counts are checked: a
// mistyped or repeated id still compiles.
static_assert(std::size(kShellExtension) == 3 && std::size(kConnector) == 8 && std::size(kOwn) == 47);

// Each span takes its length from the array's type, so a new row shows up here without an edit.
// The position of a table carries meaning to callers and is not free to change.
constexpr ClassTable kTables[] = {
    {"shell extension", kShellExtension},
    {"administration connector", kConnector},
    {"module", kOwn},
};

}  // namespace

// The span points at static storage and copies nothing, so callers may keep it, and the spans
// inside it, without owning anything.
std::span<const ClassTable> ClassCatalog() { return kTables; }

}  // namespace refhost
