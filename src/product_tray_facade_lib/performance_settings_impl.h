#pragma once
// product::facade::tray::PerformanceSettingsManager: reads and changes the performance monitor's
// settings at the host's service manager, and asks the monitor for its run-time state.
#include "contracts/performance_settings.h"
#include "yzo/object.h"

namespace product::facade::tray {

class PerformanceSettingsManager : public yzo::object::Ifaces<IPerformanceSettings> {
 public:
  // Keeps the locator and takes the tracer and the performance monitor.
  explicit PerformanceSettingsManager(yzo::IServiceLocator* locator);

  // 0, the service manager's refusal, or the locator's code when there is no service manager.
  yzo::result_t Set(const PerformanceMonitorServiceSettings& settings) override;
  yzo::result_t Get(PerformanceMonitorServiceSettings& settings) override;
  yzo::result_t GetRuntimeState(PerformanceMonitorRuntimeState* state) override;

 private:
  // Released in the order monitor, tracer, locator.
  yzo::intrusive_ptr<yzo::IServiceLocator> m_locator;
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  yzo::intrusive_ptr<IPerformanceMonitor> m_monitor;
};

}  // namespace product::facade::tray
