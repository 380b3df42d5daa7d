#pragma once
// Device control as the tray sees it: the product's device-control service with its device
// history, the system information service, the emergency rules service, the container
// encryption and decryption services, the activation-history storage chain, and the tray's
// device control facade with its device record.
//
// Our choices where the services are outside the module: the 16 bytes at the end of a service
// device record are plain bytes that own nothing; the rules holder of GetActiveRules is a list
// of EmergencyRule and the activation argument of ActivateContainer is the EmergencyRule the
// service applied; the storage of the activation history takes the record by address with its
// type id; the class registry hands out a factory from the fifth entry of its table (the second
// operation after the three yzo::IObject ones).
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "contracts/emergency_container_records.h"
#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace device_control {

// One device as the device-control service lists it (216 bytes).
struct PlatformDeviceRecord {
  yzo::types::basic_string_t<char16_t> friendlyName;
  yzo::types::basic_string_t<char16_t> secondaryName;
  std::uint32_t recordVersion = kRecordVersion;  // only version 1 is converted
  std::uint16_t deviceType = 0;                  // the service's numbering, 0 to 17 converted
  std::uint16_t reserved70 = 0;
  yzo::types::basic_string_t<char16_t> hardwareId;
  yzo::types::basic_string_t<char16_t> parentHardwareId;
  yzo::types::basic_string_t<char16_t> vidPid;
  yzo::types::basic_string_t<char16_t> serialNumber;
  std::uint8_t reserved200[16] = {};

  static constexpr std::uint32_t kRecordVersion = 1;
};
static_assert(sizeof(PlatformDeviceRecord) == 216 && offsetof(PlatformDeviceRecord, secondaryName) == 32 &&
              offsetof(PlatformDeviceRecord, recordVersion) == 64 && offsetof(PlatformDeviceRecord, deviceType) == 68 &&
              offsetof(PlatformDeviceRecord, hardwareId) == 72 &&
              offsetof(PlatformDeviceRecord, parentHardwareId) == 104 &&
              offsetof(PlatformDeviceRecord, vidPid) == 136 && offsetof(PlatformDeviceRecord, serialNumber) == 168);

using PlatformDeviceList = yzo::types::vector_t<PlatformDeviceRecord>;

struct IDeviceHistory : yzo::IObject {
  // connectedOnly: only the devices connected now; otherwise every device the service knows.
  virtual yzo::result_t ListDevices(PlatformDeviceList* devices, bool connectedOnly) = 0;
};

struct IDeviceControl : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xf38b6e93;
  // The module never calls the first two operations; their slots keep the third in place.
  virtual yzo::result_t Reserved1() = 0;
  virtual yzo::result_t Reserved2() = 0;
  // A referenced history object on success.
  virtual yzo::result_t GetDeviceHistory(IDeviceHistory** history) = 0;
};

}  // namespace device_control

namespace ogdmain {

struct ISystemInfo : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xc32cab85;
  // The module calls only the fourteenth operation; the others keep its slot in place.
  virtual yzo::result_t Reserved1() = 0;
  virtual yzo::result_t Reserved2() = 0;
  virtual yzo::result_t Reserved3() = 0;
  virtual yzo::result_t Reserved4() = 0;
  virtual yzo::result_t Reserved5() = 0;
  virtual yzo::result_t Reserved6() = 0;
  virtual yzo::result_t Reserved7() = 0;
  virtual yzo::result_t Reserved8() = 0;
  virtual yzo::result_t Reserved9() = 0;
  virtual yzo::result_t Reserved10() = 0;
  virtual yzo::result_t Reserved11() = 0;
  virtual yzo::result_t Reserved12() = 0;
  virtual yzo::result_t Reserved13() = 0;
  virtual yzo::result_t GetComputerName(yzo::types::basic_string_t<char16_t>* name) = 0;
};

}  // namespace ogdmain

namespace device_control {

// One temporary access that an activated container granted.
struct EmergencyRule {
  yzo::types::basic_string_t<char16_t> uuid;      // the container's
  yzo::types::basic_string_t<char16_t> deviceId;  // the device's hardware id
  yzo::types::basic_string_t<char16_t> sid;       // the user the access is for
  std::uint32_t deviceType = 0;                   // the container's numbering
  std::uint32_t durationHours = 0;
  yzo::datetime::utc_time_t activationTimeUTC = 0;
  yzo::datetime::utc_time_t endTimeUTC = 0;
};
using EmergencyRules = yzo::types::vector_t<EmergencyRule>;

struct IEmergencyRulesService : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xda56c817;
  // Replaces rules with the accesses in force now.
  virtual yzo::result_t GetActiveRules(EmergencyRules* rules) = 0;
  // Applies the access the container grants; activation, when not null, receives the rule.
  virtual yzo::result_t ActivateContainer(const emergency_container::ContainerData* container,
                                          EmergencyRule* activation) = 0;
};

// The two halves of the container cryptography on this computer: what the decryption service
// opens the administration side made, and the reverse.
struct IContainerEncryptionService : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x91823cfb;
  virtual yzo::result_t Encrypt(const yzo::types::vector_t<std::uint8_t>* in,
                                yzo::types::vector_t<std::uint8_t>* out) = 0;
};

struct IContainerDecryptionService : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xc0c5764f;
  // Refuses input that was not made by the administration side's key or was changed since.
  virtual yzo::result_t Decrypt(const yzo::types::vector_t<std::uint8_t>* in,
                                yzo::types::vector_t<std::uint8_t>* out) = 0;
};

}  // namespace device_control

namespace product::facade::tray {

// One activated container: its uuid as narrow text in the C locale's encoding, and when.
struct DeviceActivationRecord {
  yzo::types::basic_string_t<char> uuid;
  FILETIME activationTime{};
};
using DeviceActivationHistory = yzo::types::vector_t<DeviceActivationRecord>;
constexpr std::uint32_t kDeviceActivationHistoryTypeId = 0x91f9d9b4;

// The persisted history of one section of the host's storage.
struct IHistoryStorage : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x46781543;
  // object: the record of typeId (a DeviceActivationHistory for kDeviceActivationHistoryTypeId).
  virtual yzo::result_t Save(const void* object, std::uint32_t typeId, const yzo::types::basic_string_t<char>& key) = 0;
  // Replaces *object with what is stored; 0x8000004c when nothing is.
  virtual yzo::result_t Load(void* object, std::uint32_t typeId, const yzo::types::basic_string_t<char>& key) = 0;
};

// The storage object before it is opened for a section.
struct IHistoryStorageObject : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0dc6affe;
  virtual yzo::result_t Open(const yzo::types::basic_string_t<char>& section, yzo::IObject* backend) = 0;
};

// The backend service a storage object is opened with.
constexpr yzo::iid_t kHistoryStorageBackendIid = 0x0eecd30a;
// The class of the storage objects in the host's class registry.
constexpr yzo::clsid_t kHistoryStorageClsid = 0x8c86d15c;

struct IClassRegistry : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0ff1d94d;
  virtual yzo::result_t Reserved1() = 0;
  // A referenced factory of the class.
  virtual yzo::result_t GetClassFactory(yzo::clsid_t clsid, yzo::IObjectFactory** factory) = 0;
};

}  // namespace product::facade::tray

namespace product::facade::device_control {

// One device as the facade hands it to the tray.
struct DeviceInfo {
  std::uint32_t deviceType = 0;  // the facade's numbering
  yzo::types::basic_string_t<char16_t> hardwareId;
  yzo::types::basic_string_t<char16_t> friendlyName;
  yzo::types::basic_string_t<char16_t> vidPid;
  yzo::types::basic_string_t<char16_t> parentHardwareId;
  yzo::types::basic_string_t<char16_t> serialNumber;
  yzo::types::basic_string_t<char16_t> secondaryName;
  bool isConnected = false;
};
using DeviceList = yzo::types::vector_t<DeviceInfo>;

// GetDevices kinds.
constexpr std::uint32_t kConnectedDevices = 1;
constexpr std::uint32_t kAllDevices = 0;

struct IDeviceControlFacade : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x2267bc41;
  virtual yzo::result_t GetDevices(std::uint32_t kind, DeviceList* devices) = 0;
  // userSid: the user's SID in binary form; container receives the request's bytes.
  virtual yzo::result_t CreateEmergencyAccessContainer(const DeviceInfo* device,
                                                       const yzo::types::vector_t<std::uint8_t>* userSid,
                                                       std::uint32_t durationHours,
                                                       yzo::types::vector_t<std::uint8_t>* container) = 0;
  virtual yzo::result_t ActivateEmergencyAccessContainer(const yzo::types::vector_t<std::uint8_t>* container,
                                                         const yzo::types::vector_t<std::uint8_t>* userSid,
                                                         ::device_control::EmergencyRule* activation) = 0;
  virtual yzo::result_t GetActiveEmergencyRules(::device_control::EmergencyRules* rules) = 0;
};

// Results of the activation checks.
constexpr yzo::result_t kContainerExpired = 0xac600001;
constexpr yzo::result_t kContainerAlreadyUsed = 0xac600002;
constexpr yzo::result_t kContainerForAnotherComputer = 0xac600003;
constexpr yzo::result_t kContainerForAnotherUser = 0xac600004;

}  // namespace product::facade::device_control
