/*
 * Pairs the class ids of the tray facade with the functions that create the classes, in one
 * constant table published as a span. The creators are instances of a single factory template,
 * which needs the complete type of the class it makes; hence the implementation headers included
 * here. Nothing is created by this code itself: an object comes into being when a user of the
 * table calls the creator in a row. To offer another class, its id, its header, its row and the
 * row count have to be changed together.
 */
#include "product_tray_facade_lib/tray_facade_classes.h"

#include <iterator>

#include "product_tray_facade_lib/advanced_disinfection_request_impl.h"
#include "product_tray_facade_lib/complain_event_publisher_impl.h"
#include "product_tray_facade_lib/components_statistics_impl.h"
#include "product_tray_facade_lib/crypto_archive_events_dispatcher.h"
#include "product_tray_facade_lib/debug_information_impl.h"
#include "product_tray_facade_lib/device_control_facade_impl.h"
#include "product_tray_facade_lib/device_control_windows_manager_impl.h"
#include "product_tray_facade_lib/message_box_provider_impl.h"
#include "product_tray_facade_lib/object_skipper_impl.h"
#include "product_tray_facade_lib/ods_runtime_params_manager_impl.h"
#include "product_tray_facade_lib/password_checker_impl.h"
#include "product_tray_facade_lib/password_protection_state_impl.h"
#include "product_tray_facade_lib/performance_settings_impl.h"
#include "product_tray_facade_lib/product_information_impl.h"
#include "product_tray_facade_lib/product_state_synchronizer_impl.h"
#include "product_tray_facade_lib/product_stop_events_provider.h"
#include "product_tray_facade_lib/protection_manager.h"
#include "product_tray_facade_lib/reports_window_manager_impl.h"
#include "product_tray_facade_lib/select_principal_window_manager.h"
#include "product_tray_facade_lib/support_window_manager_impl.h"
#include "product_tray_facade_lib/tasks_manage_allowed_provider.h"
#include "product_tray_facade_lib/tasks_monitor.h"
#include "product_tray_facade_lib/tasks_statistics_impl.h"
#include "product_tray_facade_lib/team_provider.h"
#include "product_tray_facade_lib/trace_settings_manager.h"
#include "product_tray_facade_lib/tray_access_point_authorizer_impl.h"
#include "product_tray_facade_lib/tray_product_actions_manager_impl.h"
#include "product_tray_facade_lib/tray_reports_facade.h"
#include "product_tray_facade_lib/tray_state_impl.h"
#include "product_tray_facade_lib/ui_warmer_impl.h"
#include "product_tray_facade_lib/zun_agreement_events_controller_impl.h"
#include "product_tray_facade_lib/zun_reputation_impl.h"
#include "yzo/object.h"

namespace product::facade::tray {
namespace {

// The order is part of the contract stated in the header, so rows should not be sorted or
// regrouped. It follows neither the id values nor the order of the id declarations: the first
// three ids are 0x9554d876, 0x82fd21f7 and 0x0f8a3834, so a binary search by id would not work on
// this table. Each id must stay unique and next to its own class, because the compiler accepts any
// id beside any creator: a swapped pair would build and then create the wrong object.
constexpr yzo::FactoryRow kRows[] = {
    {kProductStateSynchronizerImplClsid, &yzo::GenericObject2Factory<ProductStateSynchronizerImpl>::Create},
    {kUiWarmerImplClsid, &yzo::GenericObject2Factory<product::facade::UiWarmerImpl>::Create},
    {kCryptoArchiveEventsDispatcherClsid, &yzo::GenericObject2Factory<CryptoArchiveEventsDispatcher>::Create},
    {kDeviceControlWindowsManagerImplClsid, &yzo::GenericObject2Factory<DeviceControlWindowsManagerImpl>::Create},
    {device_control::kDeviceControlFacadeImplClsid,
     &yzo::GenericObject2Factory<device_control::DeviceControlFacadeImpl>::Create},
    {kTrayStateImplClsid, &yzo::GenericObject2Factory<TrayStateImpl>::Create},
    {kTrayReportsFacadeClsid, &yzo::GenericObject2Factory<TrayReportsFacade>::Create},
    {kTrayProductActionsManagerImplClsid, &yzo::GenericObject2Factory<TrayProductActionsManagerImpl>::Create},
    {kTrayAccessPointAuthorizerImplClsid, &yzo::GenericObject2Factory<TrayAccessPointAuthorizerImpl>::Create},
    {kTraceSettingsManagerClsid, &yzo::GenericObject2Factory<TraceSettingsManager>::Create},
    {kTeamProviderClsid, &yzo::GenericObject2Factory<TeamProvider>::Create},
    {kTasksStatisticsImplClsid, &yzo::GenericObject2Factory<TasksStatisticsImpl>::Create},
    {kTasksMonitorClsid, &yzo::GenericObject2Factory<TasksMonitor>::Create},
    {kTasksManageAllowedProviderClsid, &yzo::GenericObject2Factory<TasksManageAllowedProvider>::Create},
    {kSupportWindowManagerImplClsid, &yzo::GenericObject2Factory<SupportWindowManagerImpl>::Create},
    {kSelectPrincipalWindowManagerClsid, &yzo::GenericObject2Factory<SelectPrincipalWindowManager>::Create},
    {kReportsWindowManagerImplClsid, &yzo::GenericObject2Factory<ReportsWindowManagerImpl>::Create},
    {kProtectionManagerClsid, &yzo::GenericObject2Factory<ProtectionManager>::Create},
    {kProductStopEventsProviderClsid, &yzo::GenericObject2Factory<ProductStopEventsProvider>::Create},
    {kProductInformationManagerClsid, &yzo::GenericObject2Factory<ProductInformationManager>::Create},
    {kPerformanceSettingsManagerClsid, &yzo::GenericObject2Factory<PerformanceSettingsManager>::Create},
    {kPasswordProtectionStateImplClsid, &yzo::GenericObject2Factory<PasswordProtectionStateImpl>::Create},
    {kPasswordCheckerClsid, &yzo::GenericObject2Factory<PasswordChecker>::Create},
    {kOdsRuntimeParamsManagerClsid, &yzo::GenericObject2Factory<OdsRuntimeParamsManager>::Create},
    {kObjectSkipperClsid, &yzo::GenericObject2Factory<ObjectSkipper>::Create},
    {kMessageBoxProviderClsid, &yzo::GenericObject2Factory<MessageBoxProvider>::Create},
    {kZunReputationDispatcherClsid, &yzo::GenericObject2Factory<ZunReputationDispatcher>::Create},
    {kZunAgreementEventsControllerClsid, &yzo::GenericObject2Factory<ZunAgreementEventsController>::Create},
    {kDebugInformationImplClsid, &yzo::GenericObject2Factory<DebugInformationImpl>::Create},
    {kComponentsStatisticsControllerClsid, &yzo::GenericObject2Factory<ComponentsStatisticsController>::Create},
    {kComplainEventPublisherClsid, &yzo::GenericObject2Factory<ComplainEventPublisher>::Create},
    {kAdvancedDisinfectionRequesterClsid, &yzo::GenericObject2Factory<AdvancedDisinfectionRequester>::Create},
};
// Stops the build when a row is added or dropped without a matching change of the number, which
// the header's comment repeats. It counts and does no more: removing one row and adding another
// still gives 32, and a repeated id passes as well.
static_assert(std::size(kRows) == 32);

}  // namespace

// The extern declaration in the included header gives this constant external linkage; a
// namespace-scope constant without it would be private to this translation unit, and users of the
// span would fail to link. Being constexpr, it is ready before any dynamic initialiser runs, so
// start-up code elsewhere may read it. The span holds just a pointer and the length 32; it owns
// nothing and stays valid because kRows has static storage.
constexpr std::span<const yzo::FactoryRow> kTrayFacadeClassRows{kRows};

}  // namespace product::facade::tray
