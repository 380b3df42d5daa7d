#pragma once
// The container tests' host: the reference host (with its serializer services) and an outside
// encryptor. Every test ends by checking that the container left nothing behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "emergency_container/container_records.h"
#include "host/framework/serializer_services.h"
#include "host/host.h"
#include "host/product/outside_encryptor.h"
#include "yzo/object.h"
#include "yzo/unique_any.h"

namespace container_test {

using emergency_container::ByteVector;
using emergency_container::ContainerData;
using emergency_container::ContainerPacket;
using emergency_container::EncryptionAlgorithm;

constexpr std::uint32_t kRc4 = static_cast<std::uint32_t>(EncryptionAlgorithm::Rc4);
constexpr std::uint32_t kAes256 = static_cast<std::uint32_t>(EncryptionAlgorithm::Aes256);

class ContainerTest : public ::testing::Test {
 protected:
  ContainerTest();
  // No module object, storage, allocator block or service reference stays behind (a derived
  // fixture releases the objects it holds first).
  void TearDown() override;

  yzo::IServiceLocator* locator() const noexcept { return &m_host.locator(); }
  refhost::Tracer& tracer() const noexcept { return m_host.tracer(); }
  // The texts of the lines traced at level, in order.
  std::vector<std::string> Lines(std::uint32_t level) const;
  // The host's "UseNewDcCrEncryptionScheme" variable becomes value.
  void SetScheme(std::u16string_view value) { m_host.environment().Set(u"UseNewDcCrEncryptionScheme", value); }

  refhost::Host m_host;
  refhost::SerializerServices* const m_serializers = &m_host.serializers();
  refhost::Ref<refhost::Encryptor> m_encryptor = refhost::Make<refhost::Encryptor>();

 private:
  std::uint32_t m_lockBaseline = 0;
  std::size_t m_blocksBaseline = 0;
};

// The registry as this process sees it: HKEY_LOCAL_MACHINE is mapped onto a private copy of the
// CryptoAPI settings without the key of "Microsoft Strong Cryptographic Provider", until the
// object goes. Nothing of the prefix itself changes.
class ProviderKeyRemoved {
 public:
  ProviderKeyRemoved();
  ProviderKeyRemoved(const ProviderKeyRemoved&) = delete;
  ProviderKeyRemoved& operator=(const ProviderKeyRemoved&) = delete;
  ~ProviderKeyRemoved();
  bool ok() const noexcept { return m_ok; }

 private:
  yzo::unique_hkey m_root;
  bool m_ok = false;
};

// A request as the device control facade makes one.
ContainerData SampleRequest();
// Every field of a and b is equal.
void ExpectSameRecord(const ContainerData& a, const ContainerData& b);

ByteVector ToBytes(std::string_view text);
std::string ToText(const ByteVector& bytes);
// The UTF-16 text of container bytes (low byte first).
std::u16string ContainerText(const ByteVector& bytes);

}  // namespace container_test
