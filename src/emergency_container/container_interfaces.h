#pragma once
// The interfaces of the emergency access container. Their implementations are plain objects made
// with new by their owner; each implementation's virtual destructor takes the slot after the
// operations listed here.
#include <cstdint>

#include "emergency_container/container_records.h"
#include "yzo/interfaces.h"

namespace emergency_container {

// Turns a record into container bytes (the UTF-16 XML of its packet) and back. The host role
// (the protected computer) chooses the algorithm from the host's setting; the plugin role (the
// administration side) chooses it itself and learns it when reading.
struct IEmergencyContainerComposer : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x48425446;
  virtual yzo::result_t ComposeForHost(const ContainerData* data, ByteVector* container) = 0;
  // data is replaced only when the whole container was read.
  virtual yzo::result_t DecomposeForHost(const ByteVector* container, ContainerData* data) = 0;
  virtual yzo::result_t ComposeForPlugin(const ContainerData* data, const std::uint32_t* algorithm,
                                         ByteVector* container) = 0;
  // data and algorithm are written only when the whole container was read.
  virtual yzo::result_t DecomposeForPlugin(const ByteVector* container, ContainerData* data,
                                           std::uint32_t* algorithm) = 0;
};

struct IEncryptionAlgorithmProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xb46572fd;
  // The algorithm of a new packet, from the host's "UseNewDcCrEncryptionScheme" setting.
  virtual yzo::result_t GetAlgorithm(std::uint32_t* algorithm) = 0;
  // The algorithm of a received packet: version 0 is Rc4; a version naming no algorithm is refused.
  virtual yzo::result_t GetAlgorithmByVersion(const std::uint32_t* version, std::uint32_t* algorithm) = 0;
};

struct IPacketProcessor : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xefe4efc5;
  // Fills keyBlob and dataBlob of packet; its version is left to the caller.
  virtual yzo::result_t Pack(const ByteVector* data, const std::uint32_t* algorithm, ContainerPacket* packet) = 0;
  // Writes the plain data of packet.
  virtual yzo::result_t Unpack(const ContainerPacket* packet, const std::uint32_t* algorithm, ByteVector* data) = 0;
};

// A CryptoAPI RC4 session key for one packet.
struct ISessionKey : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0b35518f;
  virtual yzo::result_t Encrypt(const ByteVector* in, ByteVector* out) = 0;
  virtual yzo::result_t Decrypt(const ByteVector* in, ByteVector* out) = 0;
  // The key as a CryptoAPI plain-text key blob.
  virtual yzo::result_t Export(ByteVector* keyBlob) = 0;
};

}  // namespace emergency_container
