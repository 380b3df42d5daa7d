#include "product_tray_facade_lib/tray_facade_classes.h"

#include <iterator>

#include "product_tray_facade_lib/product_state_synchronizer_impl.h"
#include "yzo/object.h"

namespace product::facade::tray {
namespace {

constexpr yzo::FactoryRow kRows[] = {
    {kProductStateSynchronizerImplClsid, &yzo::GenericObject2Factory<ProductStateSynchronizerImpl>::Create},
    {kUiWarmerImplClsid, nullptr},
    {kCryptoArchiveEventsDispatcherClsid, nullptr},
    {kDeviceControlWindowsManagerImplClsid, nullptr},
    {device_control::kDeviceControlFacadeImplClsid, nullptr},
    {kTrayStateImplClsid, nullptr},
    {kTrayReportsFacadeClsid, nullptr},
    {kTrayProductActionsManagerImplClsid, nullptr},
    {kTrayAccessPointAuthorizerImplClsid, nullptr},
    {kTraceSettingsManagerClsid, nullptr},
    {kTeamProviderClsid, nullptr},
    {kTasksStatisticsImplClsid, nullptr},
    {kTasksMonitorClsid, nullptr},
    {kTasksManageAllowedProviderClsid, nullptr},
    {kSupportWindowManagerImplClsid, nullptr},
    {kSelectPrincipalWindowManagerClsid, nullptr},
    {kReportsWindowManagerImplClsid, nullptr},
    {kProtectionManagerClsid, nullptr},
    {kProductStopEventsProviderClsid, nullptr},
    {kProductInformationManagerClsid, nullptr},
    {kPerformanceSettingsManagerClsid, nullptr},
    {kPasswordProtectionStateImplClsid, nullptr},
    {kPasswordCheckerClsid, nullptr},
    {kOdsRuntimeParamsManagerClsid, nullptr},
    {kObjectSkipperClsid, nullptr},
    {kMessageBoxProviderClsid, nullptr},
    {kZunReputationDispatcherClsid, nullptr},
    {kZunAgreementEventsControllerClsid, nullptr},
    {kDebugInformationImplClsid, nullptr},
    {kComponentsStatisticsControllerClsid, nullptr},
    {kComplainEventPublisherClsid, nullptr},
    {kAdvancedDisinfectionRequesterClsid, nullptr},
};
static_assert(std::size(kRows) == 32);

}  // namespace

constexpr std::span<const yzo::FactoryRow> kTrayFacadeClassRows{kRows};

}  // namespace product::facade::tray
