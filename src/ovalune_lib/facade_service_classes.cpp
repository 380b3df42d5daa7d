/*
 * Builds a compile-time table that pairs the class ids of the facade services with the Create
 * functions that make their objects, and publishes it as one span. No object is created here and
 * no state is kept. The array stays private to this file, so other code reaches the rows through
 * the span that the header declares.
 */
#include "ovalune_lib/facade_service_classes.h"

#include <iterator>

#include "ovalune_lib/bad_usb_state_provider.h"
#include "ovalune_lib/component_info/component_info_provider_impl.h"
#include "ovalune_lib/component_status_provider/component_status_change_events_impl.h"
#include "ovalune_lib/component_status_provider/component_status_provider_impl.h"
#include "ovalune_lib/device_monitor_events_dispatcher.h"
#include "ovalune_lib/event_log_notifier.h"
#include "ovalune_lib/interface_display_mode_provider.h"
#include "ovalune_lib/on_demand_task_statistics_monitor.h"
#include "ovalune_lib/product_state_reader_impl.h"
#include "ovalune_lib/profile_statistics_monitor.h"
#include "ovalune_lib/screen_saver_state_dispatcher.h"
#include "ovalune_lib/system_idle_state_events_dispatcher.h"
#include "ovalune_lib/temporary_password_settings.h"
#include "ovalune_lib/tracer_category_filter.h"
#include "ovalune_lib/zun_agreement_manager.h"
#include "yzo/object.h"

namespace product::facade {
namespace {

// The order of the rows is what a reader of the span sees, so a new class belongs at the place the
// module's table gives it. All rows have the same type: an id paired with another class's factory
// would still compile and would hand out the wrong object under that id.
constexpr yzo::FactoryRow kRows[] = {
    {kEventLogNotifierClsid, &yzo::GenericObject2Factory<EventLogNotifier>::Create},
    {kZunAgreementManagerClsid, &yzo::GenericObject2Factory<ZunAgreementManager>::Create},
    {kInterfaceDisplayModeProviderClsid, &yzo::GenericObject2Factory<InterfaceDisplayModeProvider>::Create},
    {kSystemIdleStateEventsDispatcherClsid, &yzo::GenericObject2Factory<SystemIdleStateEventsDispatcher>::Create},
    {kScreenSaverStateDispatcherClsid, &yzo::GenericObject2Factory<ScreenSaverStateDispatcher>::Create},
    {kTemporaryPasswordSettingsClsid, &yzo::GenericObject2Factory<TemporaryPasswordSettings>::Create},
    {kBadUsbStateProviderClsid, &yzo::GenericObject2Factory<BadUsbStateProvider>::Create},
    {kProductStateReaderImplClsid, &yzo::GenericObject2Factory<ProductStateReaderImpl>::Create},
    {kProfileStatisticsMonitorClsid, &yzo::GenericObject2Factory<ProfileStatisticsMonitor>::Create},
    {component_status_provider::kComponentStatusChangeEventsImplClsid,
     &yzo::GenericObject2Factory<component_status_provider::ComponentStatusChangeEventsImpl>::Create},
    {component_status_provider::kComponentStatusProviderImplClsid,
     &yzo::GenericObject2Factory<component_status_provider::ComponentStatusProviderImpl>::Create},
    {component_info::kComponentInfoProviderImplClsid,
     &yzo::GenericObject2Factory<component_info::ComponentInfoProviderImpl>::Create},
    {kDeviceMonitorEventsDispatcherClsid, &yzo::GenericObject2Factory<DeviceMonitorEventsDispatcher>::Create},
    {kOnDemandTaskStatisticsMonitorClsid, &yzo::GenericObject2Factory<OnDemandTaskStatisticsMonitor>::Create},
    {kTracerCategoryFilterClsid, &yzo::GenericObject2Factory<TracerCategoryFilter>::Create},
};
// Stops the build when a row is added or dropped without this number being changed as well.
static_assert(std::size(kRows) == 15);
// Checks the size of one instantiation of the factory template, so a change of its layout is
// noticed at compile time.
static_assert(sizeof(yzo::GenericObject2Factory<TracerCategoryFilter>) == 12);

}  // namespace

// The header's extern declaration gives this constant external linkage; without that include it
// would be local to this file. The span owns nothing and points into kRows, which lives as long as
// the module.
constexpr std::span<const yzo::FactoryRow> kFacadeServiceClassRows{kRows};

}  // namespace product::facade
