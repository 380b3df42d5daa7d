/*
 * Adapts two separate host services, one for each direction, to the single encryptor interface
 * that the container composer expects.
 */
#include "product_tray_facade_lib/emergency_container_encryptor.h"

#include <utility>

#include "yzo/check.h"

namespace product::facade::tray {
namespace {
constexpr char kSource[] = "emergency_container_encryptor";
}

EmergencyContainerEncryptor::EmergencyContainerEncryptor(
    yzo::intrusive_ptr<yzo::ITracer> tracer,
    yzo::intrusive_ptr<::device_control::IContainerDecryptionService> decryption,
    yzo::intrusive_ptr<::device_control::IContainerEncryptionService> encryption)
    : m_tracer(std::move(tracer)), m_decryption(std::move(decryption)), m_encryption(std::move(encryption)) {
  // The members are tested, not the parameters, which are empty after the moves. A failed check
  // throws out of the constructor, so Encrypt and Decrypt can use the services without testing
  // them.
  YZO_CHECK_AT(kSource, 18, m_tracer);
  YZO_CHECK_AT(kSource, 19, m_decryption);
  YZO_CHECK_AT(kSource, 20, m_encryption);
}

// The buffers go to the service as they come, so it decides about null or empty input.
yzo::result_t EmergencyContainerEncryptor::Encrypt(const yzo::types::vector_t<std::uint8_t>* in,
                                                   yzo::types::vector_t<std::uint8_t>* out) {
  return m_encryption->Encrypt(in, out);
}

yzo::result_t EmergencyContainerEncryptor::Decrypt(const yzo::types::vector_t<std::uint8_t>* in,
                                                   yzo::types::vector_t<std::uint8_t>* out) {
  return m_decryption->Decrypt(in, out);
}

}  // namespace product::facade::tray
