#include "ovalune_lib/facade_service_classes.h"

#include <iterator>

#include "ovalune_lib/tracer_category_filter.h"
#include "yzo/object.h"

namespace product::facade {
namespace {

constexpr yzo::FactoryRow kRows[] = {
    {kEventLogNotifierClsid, nullptr},
    {kZunAgreementManagerClsid, nullptr},
    {kInterfaceDisplayModeProviderClsid, nullptr},
    {kSystemIdleStateEventsDispatcherClsid, nullptr},
    {kScreenSaverStateDispatcherClsid, nullptr},
    {kTemporaryPasswordSettingsClsid, nullptr},
    {kBadUsbStateProviderClsid, nullptr},
    {kProductStateReaderImplClsid, nullptr},
    {kProfileStatisticsMonitorClsid, nullptr},
    {component_status_provider::kComponentStatusChangeEventsImplClsid, nullptr},
    {component_status_provider::kComponentStatusProviderImplClsid, nullptr},
    {component_info::kComponentInfoProviderImplClsid, nullptr},
    {kDeviceMonitorEventsDispatcherClsid, nullptr},
    {kOnDemandTaskStatisticsMonitorClsid, nullptr},
    {kTracerCategoryFilterClsid, &yzo::GenericObject2Factory<TracerCategoryFilter>::Create},
};
static_assert(std::size(kRows) == 15);
static_assert(sizeof(yzo::GenericObject2Factory<TracerCategoryFilter>) == 12);

}  // namespace

constexpr std::span<const yzo::FactoryRow> kFacadeServiceClassRows{kRows};

}  // namespace product::facade
