#pragma once
// The facade services' classes that the module offers: their ids and their factory rows.
#include <span>

#include "yzo/factory_table.h"

namespace product::facade {

constexpr yzo::clsid_t kEventLogNotifierClsid = 0x548ddb08;
constexpr yzo::clsid_t kZunAgreementManagerClsid = 0x729f247e;
constexpr yzo::clsid_t kInterfaceDisplayModeProviderClsid = 0xc28643b7;
constexpr yzo::clsid_t kSystemIdleStateEventsDispatcherClsid = 0x34b6fdd8;
constexpr yzo::clsid_t kScreenSaverStateDispatcherClsid = 0x87be5df3;
constexpr yzo::clsid_t kTemporaryPasswordSettingsClsid = 0x5ec5f6c1;
constexpr yzo::clsid_t kBadUsbStateProviderClsid = 0xd1400207;
constexpr yzo::clsid_t kProductStateReaderImplClsid = 0x2d36bbb0;
constexpr yzo::clsid_t kProfileStatisticsMonitorClsid = 0x0f978c0a;
constexpr yzo::clsid_t kDeviceMonitorEventsDispatcherClsid = 0xa6b97d6b;
constexpr yzo::clsid_t kOnDemandTaskStatisticsMonitorClsid = 0x7de8c60b;

// The rows of the classes of this header and of the trace category filter, in the module's table
// order; a row without a creator is a class not offered yet. Constant data: the module entry
// composes it with the other libraries'.
extern const std::span<const yzo::FactoryRow> kFacadeServiceClassRows;

}  // namespace product::facade

namespace product::facade::component_status_provider {

constexpr yzo::clsid_t kComponentStatusChangeEventsImplClsid = 0xe154b5b6;
constexpr yzo::clsid_t kComponentStatusProviderImplClsid = 0x022f6abb;

}  // namespace product::facade::component_status_provider

namespace product::facade::component_info {

constexpr yzo::clsid_t kComponentInfoProviderImplClsid = 0xeb347eb7;

}  // namespace product::facade::component_info
