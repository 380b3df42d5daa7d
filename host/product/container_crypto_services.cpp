/*
 * Seals bytes into a small authenticated container and opens them again with one shared key. Seal
 * writes a 4-byte mark, the input masked byte by byte and a 32-byte MAC over both; Open checks
 * size, mark and MAC before it unmasks anything. The services and the administration encryptor
 * both end in these two functions with the same key, so what one seals the other opens. Only the
 * services' own calls pass a failure point first.
 */
#include "host/product/container_crypto_services.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <new>

namespace refhost {
namespace {

constexpr std::uint8_t kMark[4] = {'O', 'V', 'C', '1'};
constexpr std::uint32_t kMacSize = 32;

// XOR with this byte both masks and unmasks, so Seal and Open must pass the same position for the
// same byte. The cast keeps the low 8 bits: position 32 takes key[0] again, but with 0x5A + 416 =
// 0x1FA, cut to 0xFA.
std::uint8_t Mask(const ContainerKey& key, std::uint32_t position) noexcept {
  return static_cast<std::uint8_t>(key[position % key.size()] ^ (0x5A + 13 * position));
}

// HMAC-SHA256 of data under key; false when the provider fails.
bool Mac(const ContainerKey& key, const std::uint8_t* data, std::uint32_t size, std::uint8_t (&mac)[kMacSize]) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(
          ::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG)))
    return false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // Once a step fails, ok skips the later ones while the cleanup below still runs; hash stays null
  // if it was not created.
  bool ok = BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, const_cast<std::uint8_t*>(key.data()),
                                              static_cast<ULONG>(key.size()), 0));
  ok = ok && BCRYPT_SUCCESS(::BCryptHashData(hash, const_cast<std::uint8_t*>(data), size, 0));
  ok = ok && BCRYPT_SUCCESS(::BCryptFinishHash(hash, mac, kMacSize, 0));
  if (hash) ::BCryptDestroyHash(hash);
  ::BCryptCloseAlgorithmProvider(algorithm, 0);
  return ok;
}

// mark, masked input, MAC over both.
yzo::result_t Seal(const ContainerKey& key, const CryptoBytes* in, CryptoBytes* out) {
  if (!in || !out) return yzo::eInvalidArgument;
  try {
    // Built aside with the allocator of out and swapped in at the end: a failure leaves out as it
    // was, and in and out may be the same vector.
    CryptoBytes result(out->get_allocator());
    // 10 input bytes give 4 + 10 + 32 = 46.
    result.reserve(sizeof(kMark) + in->size() + kMacSize);
    result.append(kMark, sizeof(kMark));
    for (std::uint32_t i = 0; i < in->size(); ++i) result.push_back(static_cast<std::uint8_t>((*in)[i] ^ Mask(key, i)));
    std::uint8_t mac[kMacSize];
    if (!Mac(key, result.data(), result.size(), mac)) return yzo::ePlatformUnspecified;
    result.append(mac, kMacSize);
    out->swap(result);
    return yzo::eOk;
  } catch (const std::bad_alloc&) {
    return yzo::eOutOfMemory;
  }
}

yzo::result_t Open(const ContainerKey& key, const CryptoBytes* in, CryptoBytes* out) {
  if (!in || !out) return yzo::eInvalidArgument;
  // The size test comes first: it keeps memcmp within the data and the subtraction below from
  // wrapping. The smallest accepted size, 36, is a sealed empty input.
  if (in->size() < sizeof(kMark) + kMacSize || std::memcmp(in->data(), kMark, sizeof(kMark)) != 0)
    return yzo::eInvalidArgument;
  const std::uint32_t sealed = in->size() - kMacSize;
  std::uint8_t mac[kMacSize];
  if (!Mac(key, in->data(), sealed, mac)) return yzo::ePlatformUnspecified;
  // Gathers the differences of all 32 bytes instead of stopping at the first, so the time taken
  // does not tell where a mismatch lies.
  std::uint8_t difference = 0;
  for (std::uint32_t i = 0; i < kMacSize; ++i) difference |= static_cast<std::uint8_t>(mac[i] ^ (*in)[sealed + i]);
  if (difference) return yzo::eInvalidArgument;
  try {
    CryptoBytes result(out->get_allocator());
    result.reserve(sealed - sizeof(kMark));
    // For a 46-byte container sealed is 14, so i runs from 4 to 13; the mask position starts at 0
    // again, as in Seal.
    for (std::uint32_t i = sizeof(kMark); i < sealed; ++i)
      result.push_back(static_cast<std::uint8_t>((*in)[i] ^ Mask(key, i - sizeof(kMark))));
    out->swap(result);
    return yzo::eOk;
  } catch (const std::bad_alloc&) {
    return yzo::eOutOfMemory;
  }
}

class AdministrationEncryptor final : public HostObject<emergency_container::external::IEncryptor> {
 public:
  explicit AdministrationEncryptor(std::shared_ptr<const ContainerKey> key) : m_key(std::move(key)) {}
  yzo::result_t Encrypt(const CryptoBytes* in, CryptoBytes* out) override { return Seal(*m_key, in, out); }
  yzo::result_t Decrypt(const CryptoBytes* in, CryptoBytes* out) override { return Open(*m_key, in, out); }

 private:
  ~AdministrationEncryptor() override = default;
  // Shared ownership keeps the key alive even if the services object goes first.
  std::shared_ptr<const ContainerKey> m_key;
};

}  // namespace

ContainerCryptoServices::ContainerCryptoServices() {
  // Filled while writable, then held as a pointer to const, so the key stays the same for every
  // encryptor that shares it.
  auto key = std::make_shared<ContainerKey>();
  if (!BCRYPT_SUCCESS(
          ::BCryptGenRandom(nullptr, key->data(), static_cast<ULONG>(key->size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    for (std::uint32_t i = 0; i < key->size(); ++i) (*key)[i] = static_cast<std::uint8_t>(0x3C + 71 * i);
  m_key = std::move(key);
}

Ref<emergency_container::external::IEncryptor> ContainerCryptoServices::AdministrationSide() const {
  return Make<AdministrationEncryptor>(m_key);
}

yzo::result_t ContainerCryptoServices::Encrypt(const CryptoBytes* in, CryptoBytes* out) {
  if (const yzo::result_t code = m_failures[Operation::kEncrypt].Check()) return code;
  return Seal(*m_key, in, out);
}

yzo::result_t ContainerCryptoServices::Decrypt(const CryptoBytes* in, CryptoBytes* out) {
  if (const yzo::result_t code = m_failures[Operation::kDecrypt].Check()) return code;
  return Open(*m_key, in, out);
}

}  // namespace refhost
