#pragma once
// Device control: the records of a bus event, of a file operation on a device, of temporary
// access to a device, of a blocked network connection and of a wireless network, and their
// descriptions.
#include <cstdint>

#include "reporting/report_localization/formating.h"
#include "reporting/report_localization/report_event_details.h"

namespace report_localization {

// An event about a bus.
struct DeviceControlEventDetails : ReportEventDetails {
  static constexpr std::uint32_t kTypeId = 0xdc0b0425;
  static constexpr const char* kTypeName = "DeviceControlEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  tDcBusType busType{};
  text_t userName;
  enUserOrigin userOrigin{};
  tDcAction action{};        // the decision of device control
  tDcOperation operation{};  // what was attempted
};

// The fields every record about one device begins with.
struct DeviceEventFields : ReportEventDetails {
  tDcDeviceType deviceType{};
  text_t vidPid;    // vendor and product identification, as the event's source wrote it
  text_t deviceId;  // the device instance identifier
};

struct DeviceControlFileEventDetails : DeviceEventFields {
  static constexpr std::uint32_t kTypeId = 0x090b5417;
  static constexpr const char* kTypeName = "DeviceControlFileEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  text_t userName;
  enUserOrigin userOrigin{};
  tDcAction action{};
  tDcOperation operation{};
  text_t fileName;  // the file on the device that the operation concerned
};

struct DeviceTemporaryAccessEventDetails : DeviceEventFields {
  static constexpr std::uint32_t kTypeId = 0x6496b34b;
  static constexpr const char* kTypeName = "DeviceTemporaryAccessEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  text_t userName;
  enUserOrigin userOrigin{};
  tDcAction action{};
  tDcOperation operation{};
  std::uint64_t accessGrantedTime = 0;  // FILETIME (UTC); 0 when not set
  std::uint32_t accessDuration = 0;     // as the event's source wrote it; 0 when not set
};

struct DeviceBlockedConnectionEventDetails : DeviceEventFields {
  static constexpr std::uint32_t kTypeId = 0xea324a69;
  static constexpr const char* kTypeName = "DeviceBlockedConnectionEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  tDcAction action{};
  tDcOperation operation{};
  text_t blockedConnection;
};

struct WirelessNetworkEventDetails : DeviceEventFields {
  static constexpr std::uint32_t kTypeId = 0x4cc96a75;
  static constexpr const char* kTypeName = "WirelessNetworkEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  tDcAction action{};
  tDcOperation operation{};
  text_t ssid;
  tDcWirelessAuthenticationMode authenticationMode{};
  tDcWirelessEncryptionType encryptionType{};
};

// The bus event is worded in the category DcBus with its bus type; the others in the category
// DcDevice with their device type.
void DescribeDeviceControlEvent(text_t& out, ILocalizerCache& cache, const DeviceControlEventDetails& record);
void DescribeDeviceControlFileEvent(text_t& out, ILocalizerCache& cache, const DeviceControlFileEventDetails& record);
void DescribeDeviceTemporaryAccessEvent(text_t& out, ILocalizerCache& cache,
                                        const DeviceTemporaryAccessEventDetails& record);
void DescribeDeviceBlockedConnectionEvent(text_t& out, ILocalizerCache& cache,
                                          const DeviceBlockedConnectionEventDetails& record);
void DescribeWirelessNetworkEvent(text_t& out, ILocalizerCache& cache, const WirelessNetworkEventDetails& record);

}  // namespace report_localization
