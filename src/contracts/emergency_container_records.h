#pragma once
// The records of an emergency access container that cross the module's boundary: the request or
// answer itself (ContainerData) and the envelope that carries it encrypted (ContainerPacket). Their
// layouts are a wire format; the container library gives their serialization descriptors.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "yzo/datetime.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace emergency_container {

using ByteVector = yzo::types::vector_t<std::uint8_t>;

// The algorithm a packet's dataBlob was made with; the packet carries it as its version.
enum class EncryptionAlgorithm : std::uint32_t {
  Undefined = 0,
  Rc4 = 1,
  Aes256 = 2,
};

// An offline device-access request, or the administrator's answer to one (288 bytes).
struct ContainerData {
  static constexpr std::uint32_t kTypeId = 0xd2444a01;

  yzo::datetime::utc_time_t creationTimeUTC = 0;
  // The last instant at which the container may be activated.
  yzo::datetime::utc_time_t expirationTimeUTC = 0;
  std::uint32_t deviceCategory = 0;
  std::uint32_t deviceType = 0;
  yzo::types::wstring_t friendlyName;
  yzo::types::wstring_t deviceId;
  yzo::types::wstring_t parentDeviceId;
  // The account's domain, a backslash and the account name.
  yzo::types::wstring_t userName;
  // The SID in the text form ConvertSidToStringSidW gives.
  yzo::types::wstring_t sid;
  yzo::types::wstring_t computerName;
  yzo::types::wstring_t machineId;
  std::uint32_t durationHours = 0;
  bool accessGranted = false;
  // The container's identity: 16 random bytes as UUID text.
  yzo::types::wstring_t uuid;
};

// The envelope of a container (36 bytes).
struct ContainerPacket {
  static constexpr std::uint32_t kTypeId = 0xd937d9ce;

  // The EncryptionAlgorithm of dataBlob; 0 in a packet that carries no version (read as Rc4).
  std::uint32_t version = 0;
  // Rc4: the session key blob wrapped by the outside encryptor; Aes256: empty.
  ByteVector keyBlob;
  // The binary serialization of a ContainerData, encrypted.
  ByteVector dataBlob;
};

static_assert(std::is_standard_layout_v<ContainerData> && std::is_standard_layout_v<ContainerPacket>);
static_assert(sizeof(ContainerData) == 288);
static_assert(offsetof(ContainerData, creationTimeUTC) == 0);
static_assert(offsetof(ContainerData, expirationTimeUTC) == 8);
static_assert(offsetof(ContainerData, deviceCategory) == 16);
static_assert(offsetof(ContainerData, deviceType) == 20);
static_assert(offsetof(ContainerData, friendlyName) == 24);
static_assert(offsetof(ContainerData, deviceId) == 56);
static_assert(offsetof(ContainerData, parentDeviceId) == 88);
static_assert(offsetof(ContainerData, userName) == 120);
static_assert(offsetof(ContainerData, sid) == 152);
static_assert(offsetof(ContainerData, computerName) == 184);
static_assert(offsetof(ContainerData, machineId) == 216);
static_assert(offsetof(ContainerData, durationHours) == 248);
static_assert(offsetof(ContainerData, accessGranted) == 252);
static_assert(offsetof(ContainerData, uuid) == 256);
static_assert(sizeof(ContainerPacket) == 36);
static_assert(offsetof(ContainerPacket, version) == 0);
static_assert(offsetof(ContainerPacket, keyBlob) == 4);
static_assert(offsetof(ContainerPacket, dataBlob) == 20);

}  // namespace emergency_container
