#pragma once
// The product's device control (0xf38b6e93) and its device history: two lists of device records
// a test sets, all known devices and the connected ones, each call able to fail. Devices plugged
// and unplugged change both lists as the system does and are reported, as the host's device
// notifications report them, to the module's receiver of device changes.
#include <mutex>
#include <vector>

#include "contracts/device_control.h"
#include "contracts/device_monitor.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class DeviceHistory final : public HostObject<device_control::IDeviceHistory> {
 public:
  enum class Operation { kListAll, kListConnected };

  void SetDevices(std::vector<device_control::PlatformDeviceRecord> all,
                  std::vector<device_control::PlatformDeviceRecord> connected);
  FailurePoints<Operation>& failures() noexcept { return m_failures; }

  // The receiver that hears of every device plugged or unplugged from now on (one reference), or
  // none.
  void SetChangeReceiver(product::facade::IDeviceMonitorBlockingEvents* receiver);
  // The device joins the connected devices and the known ones (its record replaces one of the same
  // type, hardware id and serial number); the receiver hears one change of action Connected, on
  // the calling thread, and its answer is the result (0 without a receiver).
  yzo::result_t Plug(const device_control::PlatformDeviceRecord& record);
  // The device leaves the connected devices and stays known; one change of action Removed.
  yzo::result_t Unplug(const device_control::PlatformDeviceRecord& record);
  // The changes reported so far.
  std::size_t ChangesReported() const;

  // Replaces *devices through its own allocator; a null devices answers 0x80000046.
  yzo::result_t ListDevices(device_control::PlatformDeviceList* devices, bool connectedOnly) override;

 private:
  ~DeviceHistory() override = default;

  yzo::result_t Report(const device_control::PlatformDeviceRecord& record, std::uint32_t action);

  mutable std::mutex m_mutex;
  std::vector<device_control::PlatformDeviceRecord> m_all, m_connected;
  FailurePoints<Operation> m_failures;
  Ref<product::facade::IDeviceMonitorBlockingEvents> m_receiver;
  std::size_t m_changesReported = 0;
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

// The device setup class of disk drives, the class of the changes Plug and Unplug report.
constexpr GUID kDiskDriveClass = {0x4d36e967, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// A record of version 1 as the service lists one.
device_control::PlatformDeviceRecord MakeDeviceRecord(std::uint16_t type, std::u16string_view hardwareId,
                                                      std::u16string_view serialNumber,
                                                      std::u16string_view friendlyName);

}  // namespace refhost
