#pragma once
// The tray facade's classes that the module offers: their ids and their factory rows.
#include <span>

#include "yzo/factory_table.h"

namespace product::facade {

constexpr yzo::clsid_t kProductStateSynchronizerImplClsid = 0x9554d876;
constexpr yzo::clsid_t kUiWarmerImplClsid = 0x82fd21f7;

}  // namespace product::facade

namespace product::facade::device_control {

constexpr yzo::clsid_t kDeviceControlFacadeImplClsid = 0x9638b2d2;

}  // namespace product::facade::device_control

namespace product::facade::tray {

constexpr yzo::clsid_t kCryptoArchiveEventsDispatcherClsid = 0x0f8a3834;
constexpr yzo::clsid_t kDeviceControlWindowsManagerImplClsid = 0x6a50f69c;
constexpr yzo::clsid_t kTrayStateImplClsid = 0x313a0f49;
constexpr yzo::clsid_t kTrayReportsFacadeClsid = 0x672d09b4;
constexpr yzo::clsid_t kTrayProductActionsManagerImplClsid = 0x684cfe63;
constexpr yzo::clsid_t kTrayAccessPointAuthorizerImplClsid = 0x4fc98dc6;
constexpr yzo::clsid_t kTraceSettingsManagerClsid = 0xaceaec7d;
constexpr yzo::clsid_t kTeamProviderClsid = 0xdc0b9537;
constexpr yzo::clsid_t kTasksStatisticsImplClsid = 0xb5a556e5;
constexpr yzo::clsid_t kTasksMonitorClsid = 0xd8b1734a;
constexpr yzo::clsid_t kTasksManageAllowedProviderClsid = 0xeea93e6a;
constexpr yzo::clsid_t kSupportWindowManagerImplClsid = 0x8251e48b;
constexpr yzo::clsid_t kSelectPrincipalWindowManagerClsid = 0xe7b3f838;
constexpr yzo::clsid_t kReportsWindowManagerImplClsid = 0x2f9236dd;
constexpr yzo::clsid_t kProtectionManagerClsid = 0x30f6d246;
constexpr yzo::clsid_t kProductStopEventsProviderClsid = 0xf80f4574;
constexpr yzo::clsid_t kProductInformationManagerClsid = 0x05ef9cba;
constexpr yzo::clsid_t kPerformanceSettingsManagerClsid = 0x84aabe7f;
constexpr yzo::clsid_t kPasswordProtectionStateImplClsid = 0x0c5cc735;
constexpr yzo::clsid_t kPasswordCheckerClsid = 0xef6c741b;
constexpr yzo::clsid_t kOdsRuntimeParamsManagerClsid = 0x3f8856c2;
constexpr yzo::clsid_t kObjectSkipperClsid = 0x02856877;
constexpr yzo::clsid_t kMessageBoxProviderClsid = 0xbb0cad19;
constexpr yzo::clsid_t kZunReputationDispatcherClsid = 0xb0d5b93b;
constexpr yzo::clsid_t kZunAgreementEventsControllerClsid = 0x8c57c2ee;
constexpr yzo::clsid_t kDebugInformationImplClsid = 0xe9da34ca;
constexpr yzo::clsid_t kComponentsStatisticsControllerClsid = 0xbfb52177;
constexpr yzo::clsid_t kComplainEventPublisherClsid = 0x41d0c6c3;
constexpr yzo::clsid_t kAdvancedDisinfectionRequesterClsid = 0xfd2ebf27;

// The rows of the 32 classes above, in the module's table order; a row without a creator is a
// class not offered yet. Constant data: the module entry composes it with the other libraries'.
extern const std::span<const yzo::FactoryRow> kTrayFacadeClassRows;

}  // namespace product::facade::tray
