/*
 * Wraps one RC4 CryptoAPI key together with the provider context it was made in. Generate and
 * Import each open a fresh context, fill a key in it and hand both to a new object, which owns
 * them from then on. Encrypt, Decrypt and Export then work with that one key. The factories let
 * their exceptions out, while the three instance methods run inside CallWithBoundary and answer
 * with a result code.
 */
#include "emergency_container/session_key_impl.h"

#include "yzo/check.h"

namespace emergency_container {

namespace {

constexpr char kSource[] = "session_key_impl";
constexpr wchar_t kProviderName[] = L"Microsoft Strong Cryptographic Provider";

using internal_encryption::CryptKey;
using internal_encryption::CryptProvider;

// CRYPT_VERIFYCONTEXT asks for a context without a persisted key container, so keys live only as
// long as the context; CRYPT_SILENT keeps the provider from showing any dialogue.
std::shared_ptr<CryptProvider> OpenProvider() {
  auto provider = std::make_shared<CryptProvider>();
  YZO_CHECK_WIN32_AT(kSource, 73,
                     provider->Open(nullptr, kProviderName, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT),
                     "prov.Open(0, L\"Microsoft Strong Cryptographic Provider\", 1, 0xF0000000 | 0x00000040)");
  return provider;
}

// out becomes a copy of in (out keeps its allocator).
void CopyInto(const ByteVector& in, ByteVector& out) {
  // Without this return, clear() would empty the input when the caller passes one vector as both
  // in and out.
  if (&in == &out) return;
  out.clear();
  out.append(in.data(), in.size());
}

}  // namespace

yzo::intrusive_ptr<ISessionKey> SessionKeyImpl::Generate(yzo::IServiceLocator* locator) {
  auto provider = OpenProvider();
  auto sessionKey = std::make_shared<CryptKey>();
  // CRYPT_EXPORTABLE is needed by Export: CryptoAPI refuses to export a session key made without
  // it.
  YZO_CHECK_WIN32_AT(kSource, 82, provider->GenerateKey(*sessionKey, CALG_RC4, CRYPT_EXPORTABLE),
                     "prov->GenerateKey(*sessionKey, ((3 << 13)|(4 << 9)|1), 0x00000001)");
  return yzo::MakeSimpleObject<SessionKeyImpl>(locator, std::move(provider), std::move(sessionKey));
}

yzo::intrusive_ptr<ISessionKey> SessionKeyImpl::Import(yzo::IServiceLocator* locator, const ByteVector* keyBlob) {
  EC_REQUIRE_ARGUMENT(keyBlob);
  auto provider = OpenProvider();
  auto sessionKey = std::make_shared<CryptKey>();
  YZO_CHECK_WIN32_AT(kSource, 93, provider->ImportKey(*sessionKey, *keyBlob), "prov->ImportKey(*sessionKey, keyBlob)");
  return yzo::MakeSimpleObject<SessionKeyImpl>(locator, std::move(provider), std::move(sessionKey));
}

SessionKeyImpl::SessionKeyImpl(yzo::IServiceLocator* locator, std::shared_ptr<CryptProvider> provider,
                               std::shared_ptr<CryptKey> key)
    : yzo::ComponentServices(locator), m_provider(std::move(provider)), m_key(std::move(key)) {
  YZO_CHECK_AT(kSource, 17, m_provider);
  YZO_CHECK_AT(kSource, 18, m_key);
}

yzo::result_t SessionKeyImpl::Encrypt(const ByteVector* in, ByteVector* out) {
  return yzo::CallWithBoundary(GetTracer(), kTraceTag, [&] {
    EC_REQUIRE_ARGUMENT(in);
    EC_REQUIRE_ARGUMENT(out);
    // The cipher works in place on out, so the input is copied there first and in stays unchanged
    // unless it is the same vector. A failing cipher call therefore does not leave the old content
    // of out.
    CopyInto(*in, *out);
    YZO_CHECK_WIN32_AT(kSource, 28, internal_encryption::Encrypt(*m_key, *out),
                       "internal_encryption::Encrypt(*m_key, out)");
  });
}

yzo::result_t SessionKeyImpl::Decrypt(const ByteVector* in, ByteVector* out) {
  return yzo::CallWithBoundary(GetTracer(), kTraceTag, [&] {
    EC_REQUIRE_ARGUMENT(in);
    EC_REQUIRE_ARGUMENT(out);
    CopyInto(*in, *out);
    YZO_CHECK_WIN32_AT(kSource, 45, internal_encryption::Decrypt(*m_key, *out),
                       "internal_encryption::Decrypt(*m_key, out)");
  });
}

yzo::result_t SessionKeyImpl::Export(ByteVector* keyBlob) {
  return yzo::CallWithBoundary(GetTracer(), kTraceTag, [&] {
    EC_REQUIRE_ARGUMENT(keyBlob);
    YZO_CHECK_WIN32_AT(kSource, 61, m_key->Export(*keyBlob, PLAINTEXTKEYBLOB), "m_key->Export(keyBlob, 0x8)");
  });
}

}  // namespace emergency_container
