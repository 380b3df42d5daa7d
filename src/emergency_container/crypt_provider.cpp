/*
 * Wraps CryptoAPI contexts and keys in owning handles, and encrypts or decrypts byte vectors in
 * place. A provider must be opened before it can generate or import a key. Each key then carries
 * its own reference on the context, so it stays usable after the provider is closed or reopened. A
 * missing key or context throws, while a failed CryptoAPI call returns false.
 */
#include "emergency_container/crypt_provider.h"

#include <stdexcept>
#include <utility>

namespace emergency_container::internal_encryption {

namespace {

// Throws instead of returning false, because no CryptoAPI call has run yet that could have set the
// last error.
HCRYPTKEY RequireKey(const CryptKey& key) {
  if (!key.Get()) throw std::runtime_error("Key is not initialized");
  return key.Get();
}

}  // namespace

bool CryptProvider::Open(const wchar_t* container, const wchar_t* provider, DWORD type, DWORD flags) noexcept {
  // Released before the new attempt, so a failed Open leaves the provider closed rather than on
  // its former context.
  m_context.reset();
  HCRYPTPROV context = 0;
  if (!::CryptAcquireContextW(&context, container, provider, type, flags)) return false;
  m_context.reset(context);
  return true;
}

template <class Make>
bool CryptProvider::MakeKey(CryptKey& key, Make make) {
  if (!m_context) throw std::runtime_error("Service provider is not initialized");
  if (!::CryptContextAddRef(m_context.get(), nullptr, 0)) return false;
  // Takes over the reference just added. It is declared before handle, so when make fails the key
  // handle is destroyed first and the reference after it.
  yzo::unique_hcryptprov reference(m_context.get());
  yzo::unique_hcryptkey handle;
  if (!make(m_context.get(), handle.put())) return false;
  key.Reset(std::move(handle), std::move(reference));
  return true;
}

bool CryptProvider::GenerateKey(CryptKey& key, ALG_ID algorithm, DWORD flags) {
  return MakeKey(key, [&](HCRYPTPROV context, HCRYPTKEY* handle) {
    return ::CryptGenKey(context, algorithm, flags, handle) != FALSE;
  });
}

bool CryptProvider::ImportKey(CryptKey& key, const yzo::types::vector_t<std::uint8_t>& keyBlob) {
  return MakeKey(key, [&](HCRYPTPROV context, HCRYPTKEY* handle) {
    return ::CryptImportKey(context, keyBlob.data(), keyBlob.size(), 0, 0, handle) != FALSE;
  });
}

void CryptKey::Reset(yzo::unique_hcryptkey key, yzo::unique_hcryptprov contextReference) noexcept {
  // Moving in the new context first could release the old context while the old key still lives in
  // it.
  m_key.reset();
  m_context = std::move(contextReference);
  m_key = std::move(key);
}

bool CryptKey::Export(yzo::types::vector_t<std::uint8_t>& keyBlob, DWORD blobType) const {
  const HCRYPTKEY key = RequireKey(*this);
  DWORD size = 0;
  // With a null buffer the call only reports the size needed; the second call writes the blob and
  // reports the bytes really used, to which the vector is then cut.
  if (!::CryptExportKey(key, 0, blobType, 0, nullptr, &size)) return false;
  keyBlob.resize(size);
  if (!::CryptExportKey(key, 0, blobType, 0, keyBlob.data(), &size)) return false;
  keyBlob.resize(size);
  return true;
}

bool Encrypt(const CryptKey& key, yzo::types::vector_t<std::uint8_t>& data) {
  const HCRYPTKEY handle = RequireKey(key);
  const DWORD dataLength = data.size();
  // Goes in as the plain length and comes back as the encrypted length. With a padded cipher of
  // 8-byte blocks, 10 bytes need 16 and 16 bytes need 24; a stream cipher needs no extra room.
  DWORD needed = dataLength;
  if (!::CryptEncrypt(handle, 0, TRUE, 0, nullptr, &needed, dataLength)) return false;
  data.resize(needed);
  DWORD length = dataLength;
  // length tells how many bytes are plain text, data.size() how much room the buffer has; mixing
  // them up would encrypt the added tail as data.
  return ::CryptEncrypt(handle, 0, TRUE, 0, data.data(), &length, data.size()) != FALSE;
}

bool Decrypt(const CryptKey& key, yzo::types::vector_t<std::uint8_t>& data) {
  const HCRYPTKEY handle = RequireKey(key);
  // Nothing decrypts to nothing; CryptDecrypt may refuse a vector that has no block yet.
  if (data.empty()) return true;
  DWORD length = data.size();
  if (!::CryptDecrypt(handle, 0, TRUE, 0, data.data(), &length)) return false;
  data.resize(length);
  return true;
}

}  // namespace emergency_container::internal_encryption
