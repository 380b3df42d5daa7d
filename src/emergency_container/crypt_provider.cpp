#include "emergency_container/crypt_provider.h"

#include <stdexcept>

namespace emergency_container::internal_encryption {

namespace {

HCRYPTKEY RequireKey(const CryptKey& key) {
  if (!key.Get()) throw std::runtime_error("Key is not initialized");
  return key.Get();
}

}  // namespace

CryptProvider::~CryptProvider() {
  if (m_context) ::CryptReleaseContext(m_context, 0);
}

bool CryptProvider::Open(const wchar_t* container, const wchar_t* provider, DWORD type, DWORD flags) noexcept {
  if (m_context) {
    ::CryptReleaseContext(m_context, 0);
    m_context = 0;
  }
  HCRYPTPROV context = 0;
  if (!::CryptAcquireContextW(&context, container, provider, type, flags)) return false;
  m_context = context;
  return true;
}

template <class Make>
bool CryptProvider::MakeKey(CryptKey& key, Make make) {
  if (!m_context) throw std::runtime_error("Service provider is not initialized");
  if (!::CryptContextAddRef(m_context, nullptr, 0)) return false;
  HCRYPTKEY handle = 0;
  if (!make(m_context, &handle)) {
    const DWORD error = ::GetLastError();
    if (handle) ::CryptDestroyKey(handle);
    ::CryptReleaseContext(m_context, 0);
    // The clean-up must not hide why the key could not be made.
    ::SetLastError(error);
    return false;
  }
  key.Reset(handle, m_context);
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

CryptKey::~CryptKey() { Reset(0, 0); }

void CryptKey::Reset(HCRYPTKEY key, HCRYPTPROV contextReference) noexcept {
  if (m_key) ::CryptDestroyKey(m_key);
  if (m_context) ::CryptReleaseContext(m_context, 0);
  m_key = key;
  m_context = contextReference;
}

bool CryptKey::Export(yzo::types::vector_t<std::uint8_t>& keyBlob, DWORD blobType) const {
  const HCRYPTKEY key = RequireKey(*this);
  DWORD size = 0;
  if (!::CryptExportKey(key, 0, blobType, 0, nullptr, &size)) return false;
  keyBlob.resize(size);
  if (!::CryptExportKey(key, 0, blobType, 0, keyBlob.data(), &size)) return false;
  keyBlob.resize(size);
  return true;
}

bool Encrypt(const CryptKey& key, yzo::types::vector_t<std::uint8_t>& data) {
  const HCRYPTKEY handle = RequireKey(key);
  const DWORD dataLength = data.size();
  DWORD needed = dataLength;
  if (!::CryptEncrypt(handle, 0, TRUE, 0, nullptr, &needed, dataLength)) return false;
  data.resize(needed);
  DWORD length = dataLength;
  return ::CryptEncrypt(handle, 0, TRUE, 0, data.data(), &length, data.size()) != FALSE;
}

bool Decrypt(const CryptKey& key, yzo::types::vector_t<std::uint8_t>& data) {
  const HCRYPTKEY handle = RequireKey(key);
  DWORD length = data.size();
  if (!::CryptDecrypt(handle, 0, TRUE, 0, data.data(), &length)) return false;
  data.resize(length);
  return true;
}

}  // namespace emergency_container::internal_encryption
