#pragma once
// Conversions between the device records of the device-control service, the facade's DeviceInfo
// and the device types of an emergency access container, and the trace texts of device records.
#include <cstdint>

#include "contracts/device_control.h"
#include "yzo/trace.h"

namespace product::facade::device_control {

// The service's device type in the facade's numbering; a type outside 0 to 17 throws
// yzo::CheckFailedException.
std::uint32_t ConvertDeviceType(std::uint16_t platformType);

// A record of version 1 as DeviceInfo; any other version, or a type ConvertDeviceType refuses,
// throws yzo::CheckFailedException.
DeviceInfo ConvertDeviceInfo(const ::device_control::PlatformDeviceRecord& record, bool isConnected);

// The facade's device type as a container's: the types 1 to 17, 19 and 20 less one; any other
// throws yzo::CheckFailedException.
std::uint32_t ToContainerDeviceType(std::uint32_t deviceType);

// "hardwareId=..., friendlyName=..., vidPid=..., serialNumber=..., parentHardwareId=...,
// isConnected=0|1", the flag in the stream's base.
void WriteDeviceInfo(yzo::TraceStream& stream, const DeviceInfo& device);
// "[size=N: \n" then "(<device>),\n" per device, then "]".
void WriteDeviceList(yzo::TraceStream& stream, const DeviceList& devices);

}  // namespace product::facade::device_control
