#pragma once
// The product's device control (0xf38b6e93) and its device history: two lists of device records
// a test sets, all known devices and the connected ones, each call able to fail.
#include <mutex>
#include <vector>

#include "contracts/device_control.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class DeviceHistory final : public HostObject<device_control::IDeviceHistory> {
 public:
  enum class Operation { kListAll, kListConnected };

  void SetDevices(std::vector<device_control::PlatformDeviceRecord> all,
                  std::vector<device_control::PlatformDeviceRecord> connected);
  FailurePoints<Operation>& failures() noexcept { return m_failures; }

  // Replaces *devices through its own allocator; a null devices answers 0x80000046.
  yzo::result_t ListDevices(device_control::PlatformDeviceList* devices, bool connectedOnly) override;

 private:
  ~DeviceHistory() override = default;

  std::mutex m_mutex;
  std::vector<device_control::PlatformDeviceRecord> m_all, m_connected;
  FailurePoints<Operation> m_failures;
};

class DeviceControl final : public HostObject<device_control::IDeviceControl> {
 public:
  DeviceControl();
  DeviceHistory& history() const noexcept { return *m_history; }
  // GetDeviceHistory: a failing call answers the code and hands out nothing.
  FailurePoint& failures() noexcept { return m_failures; }

  yzo::result_t Reserved1() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved2() override { return yzo::eNotImplemented; }
  yzo::result_t GetDeviceHistory(device_control::IDeviceHistory** history) override;

 private:
  ~DeviceControl() override = default;

  Ref<DeviceHistory> m_history;
  FailurePoint m_failures;
};

// A record of version 1 as the service lists one.
device_control::PlatformDeviceRecord MakeDeviceRecord(std::uint16_t type, std::u16string_view hardwareId,
                                                      std::u16string_view serialNumber,
                                                      std::u16string_view friendlyName);

}  // namespace refhost
