/*
 * Keeps two lists of device records, the known and the connected ones, and copies either into a
 * caller's container. Plugging or unplugging updates the lists under the mutex; Report then sends
 * one change event to the receiver, if there is one, and passes its answer back. DeviceControl
 * owns a single history and hands out that same object on each successful call, with a reference
 * added for the caller.
 */
#include "host/product/product_device_control.h"

namespace refhost {

void DeviceHistory::SetDevices(std::vector<device_control::PlatformDeviceRecord> all,
                               std::vector<device_control::PlatformDeviceRecord> connected) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_all = std::move(all);
  m_connected = std::move(connected);
}

namespace {

// Type, hardware id and serial number together identify a device. Other fields, such as
// friendlyName, may differ between two records of the same device, which is how Put can refresh a
// record instead of listing the device twice.
bool SameDevice(const device_control::PlatformDeviceRecord& a, const device_control::PlatformDeviceRecord& b) {
  return a.deviceType == b.deviceType && a.hardwareId.view() == b.hardwareId.view() &&
         a.serialNumber.view() == b.serialNumber.view();
}

// Replaces the record of the same device in list, or appends it.
void Put(std::vector<device_control::PlatformDeviceRecord>& list, const device_control::PlatformDeviceRecord& record) {
  for (auto& kept : list) {
    if (!SameDevice(kept, record)) continue;
    kept = record;
    return;
  }
  list.push_back(record);
}

}  // namespace

void DeviceHistory::SetChangeReceiver(product::facade::IDeviceMonitorBlockingEvents* receiver) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_receiver = Ref<product::facade::IDeviceMonitorBlockingEvents>(receiver);
}

yzo::result_t DeviceHistory::Plug(const device_control::PlatformDeviceRecord& record) {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Put(m_all, record);
    Put(m_connected, record);
  }
  return Report(record, product::facade::eDeviceActionConnected);
}

yzo::result_t DeviceHistory::Unplug(const device_control::PlatformDeviceRecord& record) {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // This also adds a device that was never plugged in to the known list. If it was not
    // connected, the erase below removes nothing, and the removal is reported all the same.
    Put(m_all, record);
    std::erase_if(m_connected, [&](const auto& kept) { return SameDevice(kept, record); });
  }
  return Report(record, product::facade::eDeviceActionRemoved);
}

std::size_t DeviceHistory::ChangesReported() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_changesReported;
}

yzo::result_t DeviceHistory::Report(const device_control::PlatformDeviceRecord& record, std::uint32_t action) {
  Ref<product::facade::IDeviceMonitorBlockingEvents> receiver;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The local reference keeps the receiver alive through the call below, even if
    // SetChangeReceiver replaces it in the meantime.
    receiver = m_receiver;
    // Counted before the receiver is looked at, so changes count even when there is none or when
    // it answers with a failure.
    ++m_changesReported;
  }
  if (!receiver) return yzo::eOk;
  product::facade::DeviceChangeEvent event;
  event.classGuid = kDiskDriveClass;
  // The raw name is this prefix followed directly by the hardware id: USB\A becomes \\?\USB\A.
  event.rawName = u"\\\\?\\";
  event.rawName.append(record.hardwareId.view());
  event.action = action;
  // The receiver is called without the history's lock: it may read the lists at once.
  return receiver->OnDeviceChanged(event);
}

yzo::result_t DeviceHistory::ListDevices(device_control::PlatformDeviceList* devices, bool connectedOnly) {
  if (!devices) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[connectedOnly ? Operation::kListConnected : Operation::kListAll].Check())
    return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  // The copy is built with the caller's allocator and swapped in only when complete, so an
  // exception while copying leaves the caller's list as it was.
  device_control::PlatformDeviceList list(devices->get_allocator());
  for (const auto& record : connectedOnly ? m_connected : m_all) list.push_back(record);
  devices->swap(list);
  return yzo::eOk;
}

DeviceControl::DeviceControl() : m_history(Make<DeviceHistory>()) {}

yzo::result_t DeviceControl::GetDeviceHistory(device_control::IDeviceHistory** history) {
  if (!history) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures.Check()) return code;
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
  // From here on the values are fixed, so records made by this function differ only in the type,
  // ids and friendly name passed in.
  record.parentHardwareId = u"USB\\ROOT_HUB30\\4&1A2B3C4D&0&0";
  record.vidPid = u"VID_0951&PID_1666";
  record.secondaryName = u"Disk drive";
  return record;
}

}  // namespace refhost
