#pragma once
// A CryptoAPI RC4 session key: made for one packet, exported as a plain-text key blob, imported
// again from one. Its context and key die with it.
#include <memory>

#include "emergency_container/component_services.h"
#include "emergency_container/container_interfaces.h"
#include "emergency_container/crypt_provider.h"

namespace emergency_container {

class SessionKeyImpl final : public yzo::SimpleObjectBase<ISessionKey>, private yzo::ComponentServices {
 public:
  // A new random RC4 key of the provider's default length; CryptoAPI failures throw
  // windows_helpers::WindowsErrorException.
  static yzo::intrusive_ptr<ISessionKey> Generate(yzo::IServiceLocator* locator);
  // The key of a plain-text key blob.
  static yzo::intrusive_ptr<ISessionKey> Import(yzo::IServiceLocator* locator, const ByteVector* keyBlob);

  // A null provider or key throws yzo::CheckFailedException.
  SessionKeyImpl(yzo::IServiceLocator* locator, std::shared_ptr<internal_encryption::CryptProvider> provider,
                 std::shared_ptr<internal_encryption::CryptKey> key);

  // out becomes in encrypted as one final block.
  yzo::result_t Encrypt(const ByteVector* in, ByteVector* out) override;
  yzo::result_t Decrypt(const ByteVector* in, ByteVector* out) override;
  yzo::result_t Export(ByteVector* keyBlob) override;

 private:
  // Declared before the key so that the key and its context reference go first.
  std::shared_ptr<internal_encryption::CryptProvider> m_provider;
  std::shared_ptr<internal_encryption::CryptKey> m_key;
};

}  // namespace emergency_container
