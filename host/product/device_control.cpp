/*
 * Serves device lists set from outside through one history object, which DeviceControl creates
 * once and hands out on request. SetDevices replaces both lists under the mutex and ListDevices
 * copies one of them under it, so a caller gets a whole list, old or new. A history pointer handed
 * out earlier shows later SetDevices calls too.
 */
#include "host/product/device_control.h"

namespace refhost {

void DeviceHistory::SetDevices(std::vector<device_control::PlatformDeviceRecord> all,
                               std::vector<device_control::PlatformDeviceRecord> connected) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_all = std::move(all);
  m_connected = std::move(connected);
}

yzo::result_t DeviceHistory::ListDevices(device_control::PlatformDeviceList* devices, bool connectedOnly) {
  if (!devices) return yzo::eInvalidArgument;
  // Each list has its own failure point, so one kind of listing can fail while the other works.
  if (const yzo::result_t code = m_failures[connectedOnly ? Operation::kListConnected : Operation::kListAll].Check())
    return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  device_control::PlatformDeviceList list(devices->get_allocator());
  // The two lists are independent: a connected record need not be in m_all.
  for (const auto& record : connectedOnly ? m_connected : m_all) list.push_back(record);
  devices->swap(list);
  return yzo::eOk;
}

DeviceControl::DeviceControl() : m_history(Make<DeviceHistory>()) {}

yzo::result_t DeviceControl::GetDeviceHistory(device_control::IDeviceHistory** history) {
  if (!history) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures.Check()) return code;
  // This reference belongs to the caller, who must release it.
  m_history->AddRef();
  *history = m_history.get();
  return yzo::eOk;
}

device_control::PlatformDeviceRecord MakeDeviceRecord(std::uint16_t type, std::u16string_view hardwareId,
                                                      std::u16string_view serialNumber,
                                                      std::u16string_view friendlyName) {
  device_control::PlatformDeviceRecord record;
  record.deviceType = type;
  record.hardwareId = hardwareId;
  record.serialNumber = serialNumber;
  record.friendlyName = friendlyName;
  // These values are the same in every record; only the four arguments tell records apart.
  record.parentHardwareId = u"USB\\ROOT_HUB30\\4&1A2B3C4D&0&0";
  record.vidPid = u"VID_0951&PID_1666";
  record.secondaryName = u"Disk drive";
  return record;
}

}  // namespace refhost
