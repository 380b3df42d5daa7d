#pragma once
// The container encryption (0x91823cfb) and decryption (0xc0c5764f) services of this computer,
// and the administration side's outside encryptor that shares their key. What either side
// encrypts carries a keyed MAC (HMAC-SHA256 over the mark and the masked bytes); decrypting
// refuses (0x80000046) bytes without the mark or whose MAC does not match, so a container
// changed on its way is never read.
#include <array>
#include <cstdint>
#include <memory>

#include "contracts/device_control.h"
#include "contracts/encryptor.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

using ContainerKey = std::array<std::uint8_t, 32>;
using CryptoBytes = yzo::types::vector_t<std::uint8_t>;

class ContainerCryptoServices final
    : public HostObject<device_control::IContainerEncryptionService, device_control::IContainerDecryptionService> {
 public:
  enum class Operation { kEncrypt, kDecrypt };

  // A fresh random key.
  ContainerCryptoServices();
  FailurePoints<Operation>& failures() noexcept { return m_failures; }
  // The administration side's encryptor, with this computer's key.
  Ref<emergency_container::external::IEncryptor> AdministrationSide() const;

  // out is replaced through its own allocator only on success.
  yzo::result_t Encrypt(const CryptoBytes* in, CryptoBytes* out) override;
  yzo::result_t Decrypt(const CryptoBytes* in, CryptoBytes* out) override;

 private:
  ~ContainerCryptoServices() override = default;

  std::shared_ptr<const ContainerKey> m_key;
  FailurePoints<Operation> m_failures;
};

}  // namespace refhost
