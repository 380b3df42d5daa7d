#pragma once
// product::facade::DeviceMonitorEventsDispatcher: queues the system device changes that the host
// reports and hands them on in bursts. One worker gathers the changes of one second after the
// first, gives the batch to the postponed-events subscribers, re-reads the device list of the
// device-control facade, and tells the device-state subscribers which devices are new or changed
// and the history subscribers which devices it sees for the first time.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "contracts/device_monitor.h"
#include "yzo/object.h"
#include "yzo/sync.h"
#include "yzo/thread.h"
#include "yzo/unique_any.h"

namespace product::facade {

// Every device seen, each with its last record, in the order first seen; nothing is removed.
// Devices are the same when their first field, hardwareId and serialNumber are equal.
class DeviceHistoryCache {
 public:
  // Walks fresh in order until stop is set: an unknown device joins the cache and goes to changed
  // and newDevices; a known one whose record differs in any field goes to changed; the cache keeps
  // the fresh record either way.
  void Update(const device_control::DeviceList& fresh, device_control::DeviceList& changed,
              device_control::DeviceList& newDevices, const std::atomic<bool>& stop);
  const device_control::DeviceList& Devices() const noexcept { return m_devices; }

 private:
  static std::size_t IdentityHash(const device_control::DeviceInfo& device) noexcept;

  device_control::DeviceList m_devices;
  // Identity hash to position in m_devices; equal hashes are told apart by the records.
  std::unordered_multimap<std::size_t, std::uint32_t> m_index;
};

class DeviceMonitorEventsDispatcher
    : public yzo::object::Ifaces<IDeviceMonitorBlockingEvents, IDeviceMonitorPostponedEventsSubscription,
                                 IDevicesHistoryEventsSubscription, device_control::IDeviceStateEventsSubscription> {
 public:
  // Takes the device-control facade and the tracer, starts the worker and reads the device list
  // once into the cache (the devices present now raise no event). A failed read fails the
  // creation with its result, the worker stopped and joined.
  explicit DeviceMonitorEventsDispatcher(yzo::IServiceLocator* locator);
  // Stops and joins the worker; a batch still in its burst window is dropped. Released inside a
  // notification of the worker, on the worker itself, it stops the worker and detaches: the
  // worker leaves after that call and lets the lists, the queue and the cache go.
  ~DeviceMonitorEventsDispatcher();

  yzo::result_t OnDeviceChanged(const DeviceChangeEvent& event) override;
  yzo::result_t OnDeviceInterfaceChanged(const DeviceChangeEvent& event) override;

  yzo::result_t Subscribe(IDeviceMonitorPostponedEvents* subscriber) override;
  yzo::result_t Unsubscribe(IDeviceMonitorPostponedEvents* subscriber) override;
  // A new history subscriber gets every device seen so far at once (when there is any); its
  // failure is the result, and the subscription stays.
  yzo::result_t Subscribe(IDevicesHistoryEvents* subscriber) override;
  yzo::result_t Unsubscribe(IDevicesHistoryEvents* subscriber) override;
  yzo::result_t Subscribe(device_control::IDeviceStateEvents* subscriber) override;
  yzo::result_t Unsubscribe(device_control::IDeviceStateEvents* subscriber) override;

 private:
  class Impl;
  class Worker;

  yzo::intrusive_ptr<device_control::IDeviceControlFacade> m_deviceControlFacade;
  yzo::intrusive_ptr<yzo::IServiceLocator> m_locator;
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  // The subscriber lists, the queue and the cache: everything the worker touches.
  yzo::intrusive_ptr<Impl> m_impl;
  yzo::ModuleThread m_worker;
};

}  // namespace product::facade
