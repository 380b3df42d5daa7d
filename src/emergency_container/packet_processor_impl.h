#pragma once
// Packs data into a packet and unpacks it: Rc4 encrypts the data with a fresh session key whose
// plain-text blob the outside encryptor wraps; Aes256 leaves all of it to the outside encryptor.
#include "contracts/encryptor.h"
#include "emergency_container/component_services.h"
#include "emergency_container/container_interfaces.h"

namespace emergency_container {

class PacketProcessorImpl final : public yzo::SimpleObjectBase<IPacketProcessor>, private yzo::ComponentServices {
 public:
  // Takes its own reference on encryptor.
  PacketProcessorImpl(yzo::IServiceLocator* locator, external::IEncryptor* encryptor);

  // An algorithm other than Rc4 and Aes256 answers 0x80000042 and leaves packet unchanged.
  yzo::result_t Pack(const ByteVector* data, const std::uint32_t* algorithm, ContainerPacket* packet) override;
  // An algorithm other than Rc4 and Aes256 answers 0x80000042 and leaves data unchanged.
  yzo::result_t Unpack(const ContainerPacket* packet, const std::uint32_t* algorithm, ByteVector* data) override;

 private:
  yzo::intrusive_ptr<external::IEncryptor> m_encryptor;
};

}  // namespace emergency_container
