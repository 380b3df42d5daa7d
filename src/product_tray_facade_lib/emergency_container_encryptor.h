#pragma once
// product::facade::tray::EmergencyContainerEncryptor: the outside encryptor of the container
// composer on this computer, forwarding to the host's container encryption and decryption
// services.
#include "contracts/device_control.h"
#include "contracts/encryptor.h"
#include "yzo/object.h"

namespace product::facade::tray {

class EmergencyContainerEncryptor final : public yzo::SimpleObjectBase<emergency_container::external::IEncryptor> {
 public:
  // Each of the three must be present (yzo::CheckFailedException otherwise).
  EmergencyContainerEncryptor(yzo::intrusive_ptr<yzo::ITracer> tracer,
                              yzo::intrusive_ptr<::device_control::IContainerDecryptionService> decryption,
                              yzo::intrusive_ptr<::device_control::IContainerEncryptionService> encryption);

  // The service's result, unchanged.
  yzo::result_t Encrypt(const yzo::types::vector_t<std::uint8_t>* in, yzo::types::vector_t<std::uint8_t>* out) override;
  yzo::result_t Decrypt(const yzo::types::vector_t<std::uint8_t>* in, yzo::types::vector_t<std::uint8_t>* out) override;

 private:
  // Released in the reverse order: encryption, decryption, tracer.
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  yzo::intrusive_ptr<::device_control::IContainerDecryptionService> m_decryption;
  yzo::intrusive_ptr<::device_control::IContainerEncryptionService> m_encryption;
};

}  // namespace product::facade::tray
