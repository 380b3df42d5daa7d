/*
 * Tests the RC4 session key that protects a single packet, and the thin CryptoAPI wrappers beneath
 * it. Keys are generated, exported as plain-text blobs, imported again and used in both
 * directions. Creating a key reports errors by throwing, while Encrypt, Decrypt and Export return
 * result codes and trace the error. The last test works on the provider wrapper alone, without the
 * host.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "container_fixture.h"
#include "emergency_container/session_key_impl.h"
#include "yzo/windows_error.h"

namespace {

using namespace container_test;
using emergency_container::ISessionKey;
using emergency_container::SessionKeyImpl;
using emergency_container::internal_encryption::CryptKey;
using emergency_container::internal_encryption::CryptProvider;

class SessionKey : public ContainerTest {};

// A repeatable byte sequence: 1, 8, 15 and so on, cut to eight bits, so index 36 gives 253 and
// index 37 gives 260 - 256 = 4.
ByteVector Pattern(std::uint32_t n) {
  ByteVector bytes;
  for (std::uint32_t i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7 + 1));
  return bytes;
}

TEST_F(SessionKey, ExportedKeyDecryptsWhatTheKeyEncrypted) {
  const yzo::intrusive_ptr<ISessionKey> key = SessionKeyImpl::Generate(locator());
  ASSERT_TRUE(key);
  ByteVector blob;
  ASSERT_EQ(key->Export(&blob), 0u);
  // A plain-text key blob of a 128-bit RC4 key: the blob header, the key length, the key.
  ASSERT_EQ(blob.size(), 28u);
  // The header reads: type 8 (PLAINTEXTKEYBLOB), version 2, two reserved bytes, then 0x6801
  // (CALG_RC4) low byte first. The next four bytes are the key length, 0x10 = 16, so 12 + 16 = 28.
  EXPECT_EQ(ToText(blob).substr(0, 12), std::string("\x08\x02\0\0\x01\x68\0\0\x10\0\0\0", 12));

  const ByteVector plain = Pattern(100);
  // Starts with content of another length, which Encrypt has to replace.
  ByteVector cipher = ToBytes("old");
  ASSERT_EQ(key->Encrypt(&plain, &cipher), 0u);
  // A stream cipher: the length stays.
  ASSERT_EQ(cipher.size(), 100u);
  EXPECT_NE(ToText(cipher), ToText(plain));

  const yzo::intrusive_ptr<ISessionKey> imported = SessionKeyImpl::Import(locator(), &blob);
  ByteVector decrypted;
  ASSERT_EQ(imported->Decrypt(&cipher, &decrypted), 0u);
  EXPECT_EQ(ToText(decrypted), ToText(plain));
  ByteVector again;
  // RC4 advances a key stream as it runs. This key has already encrypted 100 bytes, so decrypting
  // works only if each operation starts the stream from the beginning.
  ASSERT_EQ(key->Decrypt(&cipher, &again), 0u);
  EXPECT_EQ(ToText(again), ToText(plain));

  const ByteVector nothing;
  // Empty input must succeed and also empty an output that held data.
  ByteVector empty = ToBytes("old");
  ASSERT_EQ(key->Encrypt(&nothing, &empty), 0u);
  EXPECT_TRUE(empty.empty());
  // Whether or not the output has a block yet.
  ASSERT_EQ(imported->Decrypt(&nothing, &empty), 0u);
  EXPECT_TRUE(empty.empty());
  ByteVector fresh;
  ASSERT_EQ(imported->Decrypt(&nothing, &fresh), 0u);
  EXPECT_TRUE(fresh.empty());
  ByteVector freshCipher;
  ASSERT_EQ(key->Encrypt(&nothing, &freshCipher), 0u);
  EXPECT_TRUE(freshCipher.empty());
  EXPECT_TRUE(tracer().Lines().empty());
}

TEST_F(SessionKey, EveryPacketHasItsOwnKey) {
  ByteVector first, second;
  // The temporary key object lives until the end of the full expression, long enough for Export to
  // finish.
  ASSERT_EQ(SessionKeyImpl::Generate(locator())->Export(&first), 0u);
  ASSERT_EQ(SessionKeyImpl::Generate(locator())->Export(&second), 0u);
  EXPECT_NE(ToText(first), ToText(second));
}

TEST_F(SessionKey, BlobThatIsNoKeyIsRefused) {
  const ByteVector garbage = ToBytes("this is no key blob at all");
  try {
    // Import does not return null for a bad blob. It throws, and the exception carries the
    // system's error code.
    SessionKeyImpl::Import(locator(), &garbage);
    FAIL();
  } catch (const windows_helpers::WindowsErrorException& e) {
    EXPECT_STREQ(e.GetFile(), "session_key_impl");
    EXPECT_EQ(e.GetLine(), 93u);
    // The result must be the converted form of the very system code that the exception holds,
    // whatever code CryptoAPI chose.
    EXPECT_EQ(e.GetResult(), windows_helpers::SystemCodeToResult(e.GetSystemCode()));
    EXPECT_TRUE(yzo::Failed(e.GetResult()));
    const std::u16string text(e.Message().view());
    EXPECT_NE(text.find(u"Expression: 'prov->ImportKey(*sessionKey, keyBlob)'"), std::u16string::npos);
  }
}

TEST_F(SessionKey, ImportNeedsABlob) {
  try {
    // A null pointer is an invalid argument and has its own exception type, apart from the Windows
    // error for bad content.
    SessionKeyImpl::Import(locator(), nullptr);
    FAIL();
  } catch (const yzo::InvalidArgumentException& e) {
    EXPECT_STREQ(e.GetFile(), "session_key_impl");
    EXPECT_EQ(e.GetResult(), 0x80000046u);
  }
}

TEST_F(SessionKey, ConstructorNeedsProviderAndKey) {
  // Returns the source line of the check that failed, or 0 if the constructor accepted the
  // arguments. In that case the delete frees the object.
  const auto line = [&](std::shared_ptr<CryptProvider> provider, std::shared_ptr<CryptKey> key) -> std::uint32_t {
    try {
      delete new SessionKeyImpl(locator(), std::move(provider), std::move(key));
    } catch (const yzo::CheckFailedException& e) {
      EXPECT_STREQ(e.GetFile(), "session_key_impl");
      return e.GetLine();
    }
    return 0;
  };
  EXPECT_EQ(line(nullptr, std::make_shared<CryptKey>()), 17u);
  EXPECT_EQ(line(std::make_shared<CryptProvider>(), nullptr), 18u);
}

TEST_F(SessionKey, KeyWithoutHandleFailsEveryOperation) {
  // Both wrappers exist, so the constructor's null checks pass, but neither has a CryptoAPI
  // handle. The lack shows only when the key is used.
  const auto key =
      yzo::MakeSimpleObject<SessionKeyImpl>(locator(), std::make_shared<CryptProvider>(), std::make_shared<CryptKey>());
  const ByteVector in = ToBytes("data");
  ByteVector out;
  EXPECT_EQ(key->Encrypt(&in, &out), 0x80000072u);
  EXPECT_EQ(key->Decrypt(&in, &out), 0x80000072u);
  EXPECT_EQ(key->Export(&out), 0x80000072u);
  // A null output gives another code than the missing handle, so the argument is checked first.
  EXPECT_EQ(key->Export(nullptr), 0x80000046u);
  const std::vector<std::string> lines = Lines(yzo::eTraceError);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "em_cont\tKey is not initialized");
  EXPECT_EQ(lines[2], "em_cont\tKey is not initialized");
}

TEST(CryptProvider, KeysNeedAnOpenContext) {
  CryptProvider provider;
  CryptKey key;
  // EXPECT_THROW compares only the type, so the inner handler checks the text and then throws the
  // same exception on.
  EXPECT_THROW(
      {
        try {
          provider.GenerateKey(key, CALG_RC4, CRYPT_EXPORTABLE);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Service provider is not initialized");
          throw;
        }
      },
      std::runtime_error);

  // CRYPT_VERIFYCONTEXT opens a context without a stored key container, and CRYPT_SILENT forbids
  // any user interface.
  ASSERT_TRUE(provider.Open(nullptr, L"Microsoft Strong Cryptographic Provider", PROV_RSA_FULL,
                            CRYPT_VERIFYCONTEXT | CRYPT_SILENT));
  // An algorithm the provider does not know: the error of CryptGenKey survives the clean-up.
  EXPECT_FALSE(provider.GenerateKey(key, 0x6666, 0));
  // Read straight after the failing call, since later Windows calls may overwrite the thread's
  // last error.
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(NTE_BAD_ALGID));
  EXPECT_EQ(key.Get(), 0u);
  // The same key object takes a new key after the failed attempt, which left it without a handle.
  ASSERT_TRUE(provider.GenerateKey(key, CALG_RC4, CRYPT_EXPORTABLE));
  EXPECT_NE(key.Get(), 0u);
}

}  // namespace
