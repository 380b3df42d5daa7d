/*
 * Encrypts data into a packet and decrypts it again by one of two schemes. Under Rc4 a session key
 * encrypts the data and the outside encryptor encrypts the exported key, so unpacking has to
 * recover the key before the data. Under Aes256 the outside encryptor handles the data directly
 * and the key blob stays empty. The algorithm is checked before the packet or the output is
 * touched.
 */
#include "emergency_container/packet_processor_impl.h"

#include <windows.h>

#include "emergency_container/session_key_impl.h"
#include "emergency_container/utils.h"
#include "yzo/check.h"

namespace emergency_container {

namespace {

constexpr char kSource[] = "packet_processor_impl";

// A plain-text key blob: its memory is wiped before it is freed.
class PlainKeyBlob {
 public:
  explicit PlainKeyBlob(ByteVector bytes) noexcept : m_bytes(std::move(bytes)) {}
  // Copying is ruled out so that the plain key does not spread into a second buffer through this
  // class.
  PlainKeyBlob(const PlainKeyBlob&) = delete;
  PlainKeyBlob& operator=(const PlainKeyBlob&) = delete;
  ~PlainKeyBlob() {
    // Covers the capacity and not just the size, since a vector that has shrunk still holds old
    // bytes past its end. Being in the destructor, the wipe also happens when a later step throws.
    // SecureZeroMemory is used because a plain memset before a free may be optimized away.
    if (m_bytes.data()) ::SecureZeroMemory(m_bytes.data(), m_bytes.capacity());
  }
  ByteVector* get() noexcept { return &m_bytes; }

 private:
  ByteVector m_bytes;
};

}  // namespace

PacketProcessorImpl::PacketProcessorImpl(yzo::IServiceLocator* locator, external::IEncryptor* encryptor)
    : yzo::ComponentServices(locator), m_encryptor(encryptor) {
  YZO_CHECK_AT(kSource, __LINE__, m_encryptor);
}

yzo::result_t PacketProcessorImpl::Pack(const ByteVector* data, const std::uint32_t* algorithm,
                                        ContainerPacket* packet) {
  return yzo::CallWithBoundary(GetTracer(), kTraceTag, [&] {
    EC_REQUIRE_ARGUMENT(data);
    EC_REQUIRE_ARGUMENT(algorithm);
    EC_REQUIRE_ARGUMENT(packet);
    if (RequirePacketAlgorithm(*algorithm) == EncryptionAlgorithm::Rc4) {
      // A new key for each call: it is not kept in the object, and only its encrypted blob in the
      // packet lets Unpack recover it.
      const auto key = SessionKeyImpl::Generate(GetLocator());
      YZO_CHECK_AT(kSource, 20, key);
      YZO_CHECK_RESULT_AT(kSource, 22, key->Encrypt(data, &packet->dataBlob));
      PlainKeyBlob keyBlob(NewBytes(GetAllocator()));
      YZO_CHECK_RESULT_AT(kSource, 25, key->Export(keyBlob.get()));
      YZO_CHECK_RESULT_AT(kSource, 26, m_encryptor->Encrypt(keyBlob.get(), &packet->keyBlob));
    } else {  // Aes256
      // Unpack refuses an Aes256 packet with a key blob, so one left from an earlier use of the
      // packet must go.
      packet->keyBlob.clear();
      YZO_CHECK_RESULT_AT(kSource, 32, m_encryptor->Encrypt(data, &packet->dataBlob));
    }
  });
}

yzo::result_t PacketProcessorImpl::Unpack(const ContainerPacket* packet, const std::uint32_t* algorithm,
                                          ByteVector* data) {
  return yzo::CallWithBoundary(GetTracer(), kTraceTag, [&] {
    EC_REQUIRE_ARGUMENT(packet);
    EC_REQUIRE_ARGUMENT(algorithm);
    EC_REQUIRE_ARGUMENT(data);
    if (RequirePacketAlgorithm(*algorithm) == EncryptionAlgorithm::Rc4) {
      PlainKeyBlob keyBlob(NewBytes(GetAllocator()));
      // The data can't be decrypted until this has yielded the session key's blob, from which
      // Import rebuilds the key.
      YZO_CHECK_RESULT_AT(kSource, 38, m_encryptor->Decrypt(&packet->keyBlob, keyBlob.get()));
      const auto key = SessionKeyImpl::Import(GetLocator(), keyBlob.get());
      YZO_CHECK_AT(kSource, 41, key);
      YZO_CHECK_RESULT_AT(kSource, 43, key->Decrypt(&packet->dataBlob, data));
    } else {  // Aes256
      // Both checks come before any decryption. A packet of version 0 passed with Aes256 fails the
      // second one, although its key blob may be empty.
      YZO_CHECK_AT(kSource, 48, packet->keyBlob.empty());
      YZO_CHECK_AT(kSource, 49, packet->version == static_cast<std::uint32_t>(EncryptionAlgorithm::Aes256));
      YZO_CHECK_RESULT_AT(kSource, 50, m_encryptor->Decrypt(&packet->dataBlob, data));
    }
  });
}

}  // namespace emergency_container
