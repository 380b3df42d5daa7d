/*
 * Translates device types between three numberings and copies service records into DeviceInfo. A
 * service type first becomes a facade type in ConvertDeviceType, and ToContainerDeviceType takes
 * that facade type on to the container's. Values without a counterpart throw instead of being
 * mapped to a default.
 */
#include "product_tray_facade_lib/device_control_facade_converters.h"

#include "yzo/check.h"

namespace product::facade::device_control {
namespace {
constexpr char kSource[] = "device_control_facade_converters";
}

std::uint32_t ConvertDeviceType(std::uint16_t platformType) {
  // Types 0 to 11 move up by one, to 1 to 12. The rest need the table, since it passes over 13 and
  // 18 and ends out of order: 16 gives 20 but 17 gives 19.
  if (platformType <= 11) return platformType + 1u;
  switch (platformType) {
    case 12: return 14;
    case 13: return 15;
    case 14: return 16;
    case 15: return 17;
    case 16: return 20;
    case 17: return 19;
    default: break;
  }
  // A negated string literal is false, so this check fails whenever it is reached.
  YZO_CHECK_AT(kSource, 61, !"platform device type");
  return 0;
}

DeviceInfo ConvertDeviceInfo(const ::device_control::PlatformDeviceRecord& record, bool isConnected) {
  // Checked before any other field is read.
  YZO_CHECK_AT(kSource, 117, record.recordVersion == ::device_control::PlatformDeviceRecord::kRecordVersion);
  DeviceInfo device;
  device.deviceType = ConvertDeviceType(record.deviceType);
  device.hardwareId = record.hardwareId;
  device.vidPid = record.vidPid;
  device.parentHardwareId = record.parentHardwareId;
  device.serialNumber = record.serialNumber;
  device.friendlyName = record.friendlyName;
  device.secondaryName = record.secondaryName;
  device.isConnected = isConnected;
  return device;
}

std::uint32_t ToContainerDeviceType(std::uint32_t deviceType) {
  // Refusing 0 keeps the subtraction below from wrapping around; 18 is refused too, while 20 gives
  // 19.
  const bool convertible = (deviceType >= 1 && deviceType <= 17) || deviceType == 19 || deviceType == 20;
  YZO_CHECK_AT(kSource, 88, convertible);
  return deviceType - 1;
}

void WriteDeviceInfo(yzo::TraceStream& stream, const DeviceInfo& device) {
  stream << "hardwareId=" << device.hardwareId << ", friendlyName=" << device.friendlyName
         << ", vidPid=" << device.vidPid << ", serialNumber=" << device.serialNumber
         << ", parentHardwareId=" << device.parentHardwareId
         << ", isConnected=" << static_cast<std::uint32_t>(device.isConnected ? 1 : 0);
}

void WriteDeviceList(yzo::TraceStream& stream, const DeviceList& devices) {
  stream << "[size=" << devices.size() << ": \n";
  for (const DeviceInfo& device : devices) {
    stream << "(";
    WriteDeviceInfo(stream, device);
    stream << "),\n";
  }
  stream << "]";
}

}  // namespace product::facade::device_control
