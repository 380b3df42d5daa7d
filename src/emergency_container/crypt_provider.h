#pragma once
// A CryptoAPI provider context and a key living in one, with their operations. Operations that
// call CryptoAPI answer false with the thread's last error set, so that the caller can report it.
#include <windows.h>
#include <wincrypt.h>

#include <cstdint>

#include "yzo/types/vector.h"
#include "yzo/unique_any.h"

namespace emergency_container::internal_encryption {

class CryptKey;

// One provider context handle; null while not open.
class CryptProvider {
 public:
  // CryptAcquireContextW; a context held before is released first.
  bool Open(const wchar_t* container, const wchar_t* provider, DWORD type, DWORD flags) noexcept;
  // A new key of algorithm in this context, given to key with its own reference on the context.
  // A provider that is not open throws std::runtime_error.
  bool GenerateKey(CryptKey& key, ALG_ID algorithm, DWORD flags);
  // The key of a key blob, given to key as GenerateKey does.
  bool ImportKey(CryptKey& key, const yzo::types::vector_t<std::uint8_t>& keyBlob);

  HCRYPTPROV Get() const noexcept { return m_context.get(); }

 private:
  // Runs make(context, &handle) with one more reference on the context; on success key takes
  // both, on failure both are given back and the call's last error is kept.
  template <class Make>
  bool MakeKey(CryptKey& key, Make make);

  yzo::unique_hcryptprov m_context;
};

// One key handle and the reference it holds on its context; the key is destroyed before the
// reference goes.
class CryptKey {
 public:
  // Takes key and contextReference, giving up what it held (the key first).
  void Reset(yzo::unique_hcryptkey key, yzo::unique_hcryptprov contextReference) noexcept;
  // keyBlob becomes the key exported as blobType. No key throws std::runtime_error.
  bool Export(yzo::types::vector_t<std::uint8_t>& keyBlob, DWORD blobType) const;

  HCRYPTKEY Get() const noexcept { return m_key.get(); }

 private:
  // Members go last first: the key before its context.
  yzo::unique_hcryptprov m_context;
  yzo::unique_hcryptkey m_key;
};

// data encrypted in place with the whole buffer as the final block; data is sized to what the
// key needs. No key throws std::runtime_error.
bool Encrypt(const CryptKey& key, yzo::types::vector_t<std::uint8_t>& data);
// data decrypted in place and cut to the plain length.
bool Decrypt(const CryptKey& key, yzo::types::vector_t<std::uint8_t>& data);

}  // namespace emergency_container::internal_encryption
