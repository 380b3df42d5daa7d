#pragma once
// The registry monitor: one worker thread waits on the change events of all watched keys and runs
// their callbacks; the monitor's factory, which the monitor's owner makes directly.
#include <windows.h>

#include <cstdint>
#include <memory>

#include "tovzel_common/registry_monitor/registry_monitor.h"
#include "yzo/object.h"

namespace registry_monitor {

namespace detail {
class MonitorState;
}

class RegistryMonitor final : public yzo::SimpleObjectBase<IRegistryMonitor> {
 public:
  // WaitForMultipleObjects waits on at most 64 handles, two of them the monitor's own events.
  static constexpr std::uint32_t kMaxObservers = MAXIMUM_WAIT_OBJECTS - 2;

  // Starts the worker thread; throws yzo::CheckResultFailedException when its events or the
  // thread cannot be made (registry_monitor_impl, lines 47 to 49).
  RegistryMonitor(yzo::intrusive_ptr<yzo::ITracer> tracer, yzo::intrusive_ptr<detail::IWinRegistryWrapper> wrapper);

  // 0, also when already shut down. From the monitor's own thread (a callback) it does not wait:
  // the worker ends once that callback has returned.
  yzo::result_t Shutdown() override;
  // 0; 0x8000006c beyond kMaxObservers, 0x8000006a once the worker has ended; a failure to build
  // the observer (bad settings, a key that cannot be opened) as its result code.
  yzo::result_t AddObserver(const ObserverSettings& settings, std::uint32_t* id) override;
  // 0 once the worker has let the observer go, or at once when the worker has ended; a failure code
  // for an unknown id. From the monitor's own thread (a callback) it does not wait: the observer
  // gets no further callback and the worker lets it go on its next pass.
  yzo::result_t DeleteObserverAndWait(std::uint32_t id) override;

 private:
  // Shuts the worker down and joins it. Released from inside a callback, it only asks the worker
  // to stop and detaches: the worker ends after that callback and frees the shared state itself.
  ~RegistryMonitor() override;

  std::shared_ptr<detail::MonitorState> m_state;
};

class RegistryMonitorFactoryImpl : public yzo::object::Ifaces<IRegistryMonitorFactory>,
                                   private yzo::ServiceComposite<yzo::TracerProvider, yzo::ServiceLocatorProvider> {
 public:
  // Takes the locator's tracer and keeps the locator for the monitors it makes.
  explicit RegistryMonitorFactoryImpl(yzo::IServiceLocator* locator);

  yzo::result_t CreateRegistryMonitor(IRegistryMonitor** monitor) override;

 protected:
  ~RegistryMonitorFactoryImpl() = default;
};

// The factory of RegistryMonitorFactoryImpl objects, which live in the locator's allocator:
// RegistryMonitorFactory::Create() gives it with one reference, and its CreateInstance(locator,
// IRegistryMonitorFactory::iid, out) makes the monitor factory.
using RegistryMonitorFactory =
    yzo::GenericObjectFactory<RegistryMonitorFactoryImpl, yzo::LocatorObjectFactory, yzo::kConstructionContext>;

}  // namespace registry_monitor
