#pragma once
// The product's device control events as the host plays them: the device access and the
// wireless subscriptions, each keeping its subscribers, and the tests raise the events.
#include <cstdint>
#include <mutex>
#include <vector>

#include "contracts/legacy_device_control.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class DeviceControlEventSources final : public HostObject<device_control::IDeviceControlEventsSubscription,
                                                          device_control::IWirelessControlEventsSubscription> {
 public:
  enum class Operation { kSubscribeDevices, kSubscribeWireless };

  // A failing Subscribe answers the code and keeps nothing.
  FailurePoints<Operation>& failures() noexcept { return m_failures; }
  std::size_t DeviceSubscribers() const;
  std::size_t WirelessSubscribers() const;

  // Raise the event at every subscriber, outside the lock.
  void RaiseDeviceAccess(std::int32_t operation);
  void RaiseWireless();

  yzo::result_t Subscribe(device_control::IDeviceControlEvents* subscriber) override;
  yzo::result_t Unsubscribe(device_control::IDeviceControlEvents* subscriber) override;
  yzo::result_t Subscribe(device_control::IWirelessControlEvents* subscriber) override;
  yzo::result_t Unsubscribe(device_control::IWirelessControlEvents* subscriber) override;

 private:
  ~DeviceControlEventSources() override;

  FailurePoints<Operation> m_failures;
  mutable std::mutex m_mutex;
  std::vector<Ref<device_control::IDeviceControlEvents>> m_devices;
  std::vector<Ref<device_control::IWirelessControlEvents>> m_wireless;
};

}  // namespace refhost
