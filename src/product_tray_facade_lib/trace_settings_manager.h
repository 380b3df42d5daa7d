#pragma once
// product::facade::tray::TraceSettingsManager: the product's trace settings in the registry
// (HKEY_LOCAL_MACHINE "Software\VelmoraLab\protected\ZEL\Trace\Default") mapped to one record,
// written back, and watched: a change under the trace key reaches the subscribers from the
// registry monitor's thread when the record it gives differs from the one delivered last.
#include <cstdint>

#include "contracts/trace_settings.h"
#include "tovzel_common/registry_monitor/registry_monitor.h"
#include "yzo/event_dispatcher.h"
#include "yzo/object.h"
#include "yzo/sync.h"

namespace product::facade::tray {

class TraceSettingsManager
    : public yzo::object::Combine<yzo::object::Ifaces<ITraceSettings>,
                                  yzo::EventDispatcher2<ITraceSettingsEventsSubscription, ITraceSettingsEvents>> {
 public:
  // Makes a registry monitor and watches the trace key, which must exist.
  explicit TraceSettingsManager(yzo::IServiceLocator* locator);
  // Stops watching and waits for the monitor's thread to let the observer go.
  ~TraceSettingsManager();

  // The File and Rotated channels' enables from the state, every channel's level from the level,
  // the rotation values as given; the Debug and Memory enables stay. Values missing before are
  // made with their defaults first; values equal to the stored ones are not written.
  yzo::result_t Set(const TraceSettings& settings) override;
  // Missing values read as their defaults; a null settings answers 0x80000046.
  yzo::result_t Get(TraceSettings* settings) override;

 private:
  // On the registry monitor's thread after any change under the watched key.
  void OnTraceSettingsChanged();

  yzo::ComponentServices m_services;
  // Makes Get, Set and the Get of a change exclusive of each other.
  yzo::CriticalSection m_registryLock;
  // Guards the record delivered last.
  yzo::CriticalSection m_cacheLock;
  TraceSettings m_delivered{};
  yzo::intrusive_ptr<registry_monitor::IRegistryMonitor> m_monitor;
  std::uint32_t m_observerId = 0;
};

}  // namespace product::facade::tray
