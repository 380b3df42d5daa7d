#pragma once
// The records of an emergency access container: the request or answer itself (ContainerData) and
// the envelope that carries it encrypted (ContainerPacket), with the static descriptors through
// which the host's serializer services read and write them.
#include <cstdint>

#include "yzo/datetime.h"
#include "yzo/serialization.h"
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

extern const yzo::SerObjDescriptor kContainerDataDescriptor;
extern const yzo::SerObjDescriptor kContainerPacketDescriptor;

// The registered descriptors, set before any code of the module runs.
extern const yzo::SerObjDescriptor* const g_containerDataDescriptor;
extern const yzo::SerObjDescriptor* const g_containerPacketDescriptor;

}  // namespace emergency_container
