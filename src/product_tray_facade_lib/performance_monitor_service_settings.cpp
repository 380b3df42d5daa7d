/*
 * Replaces the performance monitor's settings through the service manager's ModifyServiceSettings.
 * The modifier it is given checks the type tag of the record and then overwrites the whole record.
 */
#include "product_tray_facade_lib/performance_monitor_service_settings.h"

#include "yzo/trace.h"

namespace app_core::detail {

yzo::result_t UniversalSettingsModifier::Modify(TypedSettingsRef* settings) {
  if (!settings || !settings->record) return yzo::eInvalidArgument;
  // The static_cast below cannot verify what record points to, so the tag has to match first;
  // otherwise the assignment would write this layout over another type's memory.
  if (settings->typeId != PerformanceMonitorServiceSettings::kTypeId) return kSettingsTypeMismatch;
  *static_cast<PerformanceMonitorServiceSettings*>(settings->record) = m_settings;
  return yzo::eOk;
}

}  // namespace app_core::detail

namespace product::facade::tray {
namespace {

constexpr std::uint32_t kTrayChange = 2;

}  // namespace

yzo::result_t SetPerformanceMonitorServiceSettings(yzo::IServiceLocator* locator,
                                                   app_core::facade::ISettingsModifier* modifier) {
  yzo::intrusive_ptr<yzo::ITracer> tracer;
  // The result is ignored on purpose: the tracer serves only the error line below.
  yzo::TryGetInterface(locator, tracer);
  yzo::intrusive_ptr<IServiceManager> serviceManager;
  const yzo::result_t r = yzo::TryGetInterface(locator, serviceManager);
  if (yzo::Failed(r)) {
    YZO_TRACE(tracer, yzo::eTraceError) << yzo::CheckSite{"performance_monitor_service_settings", 110,
                                                          "yzo::GetInterface(sl, serviceManager.Ref())",
                                                          "YZO_SUCCEEDED(_result)"}
                                        << "result = " << yzo::trace::hex32(r);
    return r;
  }
  // Receives the manager's extra result word, which is dropped; callers see only the returned
  // code.
  std::uint32_t result = 0;
  return serviceManager->ModifyServiceSettings(kPerformanceMonitorServiceId, kTrayChange, modifier, &result);
}

}  // namespace product::facade::tray
