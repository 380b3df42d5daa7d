/*
 * Reads and writes the settings through a service manager looked up anew on each call, while the
 * tracer and the monitor are taken once at construction. Set wraps the new settings in a modifier
 * and passes it to SetPerformanceMonitorServiceSettings. Get lends the caller's structure as a
 * typed reference to be filled, and GetRuntimeState asks the monitor directly. All three run their
 * bodies inside CallWithBoundary under their own trace prefix.
 */
#include "product_tray_facade_lib/performance_settings_impl.h"

#include "contracts/service_manager.h"
#include "product_tray_facade_lib/performance_monitor_service_settings.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {

constexpr char kSource[] = "performance_settings_impl";
constexpr char kSet[] = "product::facade::tray::PerformanceSettingsManager::Set: ";
constexpr char kGet[] = "product::facade::tray::PerformanceSettingsManager::Get: ";
constexpr char kGetRuntimeState[] = "product::facade::tray::PerformanceSettingsManager::GetRuntimeState: ";

}  // namespace

PerformanceSettingsManager::PerformanceSettingsManager(yzo::IServiceLocator* locator)
    : m_locator(locator),
      m_tracer(yzo::GetInterface<yzo::ITracer>(locator)),
      m_monitor(yzo::GetInterface<IPerformanceMonitor>(locator)) {
  YZO_TRACE(m_tracer.get(), yzo::eTraceInfo)
      << "product::facade::tray::PerformanceSettingsManager::PerformanceSettingsManager:  called ";
}

yzo::result_t PerformanceSettingsManager::Set(const PerformanceMonitorServiceSettings& settings) {
  return yzo::CallWithBoundary(m_tracer.get(), kSet, [&] {
    YZO_TRACE(m_tracer.get(), yzo::eTraceInfo) << kSet << " called ";
    YZO_TRACE(m_tracer.get(), yzo::eTraceInfo)
        << kSet << "Perfmon settings: "
        << "\n\tobj.traceState = " << settings.traceState << "\n\tobj.traceLevel = " << settings.traceLevel
        << "\n\tobj.traceType = " << settings.traceType
        << "\n\tobj.maxRotationFileSizeInMb = " << settings.maxRotationFileSizeInMb << "\n";
    // The modifier refers to the caller's settings without copying them and lives in this frame,
    // so it may be used only until the call below returns.
    yzo::object::Scoped<app_core::detail::UniversalSettingsModifier> modifier(settings);
    const yzo::result_t r = SetPerformanceMonitorServiceSettings(m_locator.get(), &modifier);
    // Any success code is folded into eOk, while a failure passes unchanged; Get returns its code
    // as it came.
    return yzo::Failed(r) ? r : yzo::eOk;
  });
}

yzo::result_t PerformanceSettingsManager::Get(PerformanceMonitorServiceSettings& settings) {
  return yzo::CallWithBoundary(m_tracer.get(), kGet, [&] {
    YZO_TRACE(m_tracer.get(), yzo::eTraceInfo) << kGet << " called ";
    yzo::intrusive_ptr<IServiceManager> serviceManager;
    const yzo::result_t r = yzo::TryGetInterface(m_locator.get(), serviceManager);
    if (yzo::Failed(r)) {
      YZO_TRACE(m_tracer, yzo::eTraceError)
          << yzo::CheckSite{kSource, 71, "yzo::GetInterface(GetServiceLocator(), serviceManager.Ref())",
                            "YZO_SUCCEEDED(_result)"}
          << "result = " << yzo::trace::hex32(r);
      return r;
    }
    // record points at the caller's own structure, so there is no copy back afterwards. object
    // starts null so that the check after the call can tell whether a reference was handed over.
    TypedSettingsRef ref{&settings, PerformanceMonitorServiceSettings::kTypeId, nullptr};
    std::uint32_t result = 0;
    const yzo::result_t got = serviceManager->GetServiceSettings(kPerformanceMonitorServiceId, &ref, &result);
    // Comes before the result is returned, so an object that arrives together with a failure code
    // is released too.
    if (ref.object) ref.object->Release();
    return got;
  });
}

yzo::result_t PerformanceSettingsManager::GetRuntimeState(PerformanceMonitorRuntimeState* state) {
  return yzo::CallWithBoundary(m_tracer.get(), kGetRuntimeState, [&] {
    YZO_TRACE(m_tracer.get(), yzo::eTraceInfo) << kGetRuntimeState << " called ";
    YZO_CHECK_RESULT_AT(kSource, 54, m_monitor->GetRuntimeState(state));
    return yzo::eOk;
  });
}

}  // namespace product::facade::tray
