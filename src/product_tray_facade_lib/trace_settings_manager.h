#pragma once
// product::facade::tray::TraceSettingsManager: the product's trace settings in the registry
// (HKEY_LOCAL_MACHINE "Software\VelmoraLab\protected\ZEL\Trace\Default") mapped to one record,
// written back, and watched: a change under the trace key reaches the subscribers from the
// registry monitor's thread when the record it gives differs from the one delivered last.
#include <cstdint>

#include "contracts/trace_settings.h"
#include "tovzel_common/registry_monitor/registry_monitor.h"
#include "yzo/object.h"

namespace product::facade::tray {

class TraceSettingsManager : public yzo::object::Ifaces<ITraceSettings, ITraceSettingsEventsSubscription> {
 public:
  // Makes a registry monitor and watches the trace key, which must exist.
  explicit TraceSettingsManager(yzo::IServiceLocator* locator);
  // Stops watching and waits for the monitor's thread to let the observer go. Released inside
  // OnChanged, on the monitor's thread, it stops watching without waiting for itself: the
  // observer's callback holds the subscriber list and the locks until it has returned.
  ~TraceSettingsManager();

  // The File and Rotated channels' enables from the state, every channel's level from the level,
  // the rotation values as given; the Debug and Memory enables stay. Values missing before are
  // made with their defaults first; values equal to the stored ones are not written.
  yzo::result_t Set(const TraceSettings& settings) override;
  // Missing values read as their defaults; a null settings answers 0x80000046.
  yzo::result_t Get(TraceSettings* settings) override;
  yzo::result_t Subscribe(ITraceSettingsEvents* subscriber) override;
  yzo::result_t Unsubscribe(ITraceSettingsEvents* subscriber) override;

 private:
  class Core;

  // The services, the locks, the record delivered last and the subscribers: what the monitor's
  // callback touches.
  yzo::intrusive_ptr<Core> m_core;
  yzo::intrusive_ptr<registry_monitor::IRegistryMonitor> m_monitor;
  std::uint32_t m_observerId = 0;
};

}  // namespace product::facade::tray
