/*
 * Checks how the container picks its encryption algorithm and how packets are sealed and opened
 * with it. The provider tests drive the choice from a host environment variable and from a
 * packet's version number. The processor tests pack data and recover it, both through Unpack and
 * by a separate route that uses the outside encryptor and CryptoAPI directly. Failures are
 * injected into the host's services, the encryptor or the registry, and then the result code, the
 * untouched outputs and the traced error lines are compared. Expected texts such as "At
 * packet_processor_impl(26)" carry source line numbers, so moving code in the implementation files
 * means updating them here.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "container_fixture.h"
#include "emergency_container/encryption_algorithm_provider_impl.h"
#include "emergency_container/packet_processor_impl.h"
#include "emergency_container/session_key_impl.h"
#include "yzo/windows_error.h"

namespace {

using namespace container_test;
using emergency_container::EncryptionAlgorithmProviderImpl;
using emergency_container::IEncryptionAlgorithmProvider;
using emergency_container::IPacketProcessor;
using emergency_container::PacketProcessorImpl;
using emergency_container::SessionKeyImpl;
using Operation = refhost::Encryptor::Operation;

class AlgorithmProvider : public ContainerTest {
 protected:
  // The provider must go before the base class runs its leak checks, otherwise the object this
  // fixture still holds would be counted as left behind.
  void TearDown() override {
    m_provider.reset();
    ContainerTest::TearDown();
  }

  yzo::intrusive_ptr<IEncryptionAlgorithmProvider> m_provider =
      yzo::MakeSimpleObject<EncryptionAlgorithmProviderImpl>(locator());
};

TEST_F(AlgorithmProvider, SchemeSettingChoosesTheAlgorithm) {
  // White space around the value is ignored, but what remains must be exactly "1": " 1 " and
  // "\t1\r\n" give Aes256, while "1 2" and "01" fall back to Rc4, as do an empty and an undefined
  // variable.
  const struct {
    const char16_t* value;  // null: the variable is not defined
    std::uint32_t algorithm;
  } cases[] = {
      {u"1", kAes256}, {u" 1 ", kAes256}, {u"\t1\r\n", kAes256}, {u"1 2", kRc4},  {u"01", kRc4},
      {u"true", kRc4}, {u"0", kRc4},      {u"", kRc4},           {nullptr, kRc4},
  };
  for (const auto& c : cases) {
    // The range constructor narrows each char16_t to a char, which is enough here because the
    // values in the table are ASCII.
    SCOPED_TRACE(c.value ? std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value)) : "undefined");
    if (c.value)
      SetScheme(c.value);
    else
      m_host.environment().Remove(u"UseNewDcCrEncryptionScheme");
    // 99 is neither algorithm, so an output that was never written shows up as a mismatch.
    std::uint32_t algorithm = 99;
    EXPECT_EQ(m_provider->GetAlgorithm(&algorithm), 0u);
    EXPECT_EQ(algorithm, c.algorithm);
  }
  // A failing expansion is not looked at: what the service left decides.
  m_host.environment().failures().FailAll(0x80000040);
  // The last row of the table removed the variable, so Rc4 is the expected answer here too, and
  // the injected error code must not become the result.
  std::uint32_t algorithm = 99;
  EXPECT_EQ(m_provider->GetAlgorithm(&algorithm), 0u);
  EXPECT_EQ(algorithm, kRc4);
  m_host.environment().failures().Stop();
}

TEST_F(AlgorithmProvider, EnvironmentServiceMissing) {
  std::uint32_t algorithm = 99;
  // The provider was built before this failure was set, yet the call sees it, so the service is
  // looked up during GetAlgorithm and not in the constructor. The locator's code is passed on and
  // the output goes from 99 to 0.
  m_host.locator().failures()[IEnvironmentService::iid].FailAll(0x8000004c);
  EXPECT_EQ(m_provider->GetAlgorithm(&algorithm), 0x8000004cu);
  EXPECT_EQ(algorithm, 0u);
  m_host.locator().failures()[IEnvironmentService::iid].Stop();
  // The second way to lack a service: the lookup reports success but hands out null. That has a
  // check of its own and a different result code.
  m_host.locator().SucceedWithNull(IEnvironmentService::iid);
  EXPECT_EQ(m_provider->GetAlgorithm(&algorithm), 0x80000072u);
  const std::vector<std::string> lines = Lines(yzo::eTraceError);
  ASSERT_EQ(lines.size(), 2u);
  // rfind with position 0 can match only at the start, so this tests the prefix of the line. The
  // two line numbers below tell the failed lookup from the null service.
  EXPECT_EQ(lines[0].rfind("em_cont\tCheckResultFailedException", 0), 0u);
  EXPECT_NE(lines[0].find("At encryption_algorithm_provider_impl(23)"), std::string::npos);
  EXPECT_NE(lines[1].find("At encryption_algorithm_provider_impl(24)"), std::string::npos);
}

TEST_F(AlgorithmProvider, VersionGivesTheAlgorithm) {
  // Versions 0 and 1 both mean Rc4 and 2 means Aes256. An unknown version leaves the output at 99,
  // unlike a missing environment service in GetAlgorithm, which sets it to 0.
  const struct {
    std::uint32_t version;
    yzo::result_t result;
    std::uint32_t algorithm;
  } cases[] = {
      {0, 0, kRc4}, {1, 0, kRc4}, {2, 0, kAes256}, {3, 0x80000042, 99}, {0xffffffff, 0x80000042, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    std::uint32_t algorithm = 99;
    EXPECT_EQ(m_provider->GetAlgorithmByVersion(&c.version, &algorithm), c.result);
    EXPECT_EQ(algorithm, c.algorithm);
  }
  const std::vector<std::string> lines = Lines(yzo::eTraceError);
  // Only the rows for 3 and 0xffffffff trace an error, in table order, so the first line names
  // version 3.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Unknown encryption algorithm 3: 0x80000042"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("At utils("), std::string::npos) << lines[0];
}

class PacketProcessor : public ContainerTest {
 protected:
  // Same order as above: the processor is released first, then the base class checks for
  // leftovers.
  void TearDown() override {
    m_processor.reset();
    ContainerTest::TearDown();
  }

  // The plain data behind a packet, recovered without the processor: the outside encryptor
  // unwraps the key blob, CryptoAPI imports it and decrypts the data blob.
  std::string DecryptRc4(const ContainerPacket& packet) {
    // EXPECT is used throughout this helper because the ASSERT macros return without a value and
    // do not compile in a function that returns a string.
    ByteVector blob;
    EXPECT_EQ(m_encryptor->Decrypt(&packet.keyBlob, &blob), 0u);
    // A 12-byte header followed by a 16-byte RC4 key.
    EXPECT_EQ(blob.size(), 28u);
    ByteVector plain;
    EXPECT_EQ(SessionKeyImpl::Import(locator(), &blob)->Decrypt(&packet.dataBlob, &plain), 0u);
    return ToText(plain);
  }

  // The processor takes the encryptor of the base fixture, which exists by now because base class
  // members are initialized before those of the derived class.
  yzo::intrusive_ptr<IPacketProcessor> m_processor =
      yzo::MakeSimpleObject<PacketProcessorImpl>(locator(), m_encryptor.get());
  const ByteVector m_data = ToBytes("serialized record: 0123456789");
};

TEST_F(PacketProcessor, Rc4PacketsCarryTheirKeyWrapped) {
  ContainerPacket packet;
  // Pack does not write the version. The 9 must survive, so setting it is up to the caller.
  packet.version = 9;
  ASSERT_EQ(m_processor->Pack(&m_data, &kRc4, &packet), 0u);
  EXPECT_EQ(packet.version, 9u);
  // RC4 is a stream cipher, so the encrypted data is exactly as long as the plain data.
  EXPECT_EQ(packet.dataBlob.size(), m_data.size());
  EXPECT_NE(ToText(packet.dataBlob), ToText(m_data));
  EXPECT_EQ(DecryptRc4(packet), ToText(m_data));

  ByteVector data = ToBytes("old");
  ASSERT_EQ(m_processor->Unpack(&packet, &kRc4, &data), 0u);
  EXPECT_EQ(ToText(data), ToText(m_data));
  EXPECT_TRUE(tracer().Lines().empty());
}

TEST_F(PacketProcessor, Aes256PacketsAreTheEncryptorsAlone) {
  // The packet starts with a leftover key blob, which Pack has to clear, because an Aes256 packet
  // with a key blob is refused when it is unpacked.
  ContainerPacket packet;
  packet.keyBlob = ToBytes("stale");
  ASSERT_EQ(m_processor->Pack(&m_data, &kAes256, &packet), 0u);
  EXPECT_TRUE(packet.keyBlob.empty());
  ByteVector direct;
  // The encryptor alone can open the data blob: in this mode there is no session key and no layer
  // added by the processor.
  ASSERT_EQ(m_encryptor->Decrypt(&packet.dataBlob, &direct), 0u);
  EXPECT_EQ(ToText(direct), ToText(m_data));

  // Unpack compares the version of an Aes256 packet, and Pack leaves it alone, so it has to be set
  // in between.
  packet.version = kAes256;
  ByteVector data;
  ASSERT_EQ(m_processor->Unpack(&packet, &kAes256, &data), 0u);
  EXPECT_EQ(ToText(data), ToText(m_data));
}

TEST_F(PacketProcessor, MalformedAes256PacketsAreRefused) {
  ContainerPacket packet;
  ASSERT_EQ(m_processor->Pack(&m_data, &kAes256, &packet), 0u);
  packet.version = kAes256;
  // One fault at a time: first a key blob beside the right version, then the wrong version beside
  // an empty key blob. Each reaches its own check, as the two line numbers below show.
  packet.keyBlob = ToBytes("k");
  ByteVector data = ToBytes("untouched");
  EXPECT_EQ(m_processor->Unpack(&packet, &kAes256, &data), 0x80000072u);
  packet.keyBlob.clear();
  packet.version = 0;
  EXPECT_EQ(m_processor->Unpack(&packet, &kAes256, &data), 0x80000072u);
  EXPECT_EQ(ToText(data), "untouched");
  const std::vector<std::string> lines = Lines(yzo::eTraceError);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("At packet_processor_impl(48)"), std::string::npos);
  EXPECT_NE(lines[1].find("At packet_processor_impl(49)"), std::string::npos);
}

TEST_F(PacketProcessor, UnknownAlgorithmIsRefusedAndTouchesNothing) {
  // Algorithm 0 is refused here although version 0 is valid for GetAlgorithmByVersion: versions
  // and algorithms are separate number ranges.
  for (const std::uint32_t algorithm : {0u, 3u, 0x100u}) {
    SCOPED_TRACE(algorithm);
    ContainerPacket packet;
    packet.version = 5;
    packet.keyBlob = ToBytes("key");
    EXPECT_EQ(m_processor->Pack(&m_data, &algorithm, &packet), 0x80000042u);
    EXPECT_EQ(packet.version, 5u);
    EXPECT_EQ(ToText(packet.keyBlob), "key");
    EXPECT_TRUE(packet.dataBlob.empty());
    ByteVector data = ToBytes("untouched");
    EXPECT_EQ(m_processor->Unpack(&packet, &algorithm, &data), 0x80000042u);
    EXPECT_EQ(ToText(data), "untouched");
  }
  // The algorithm is judged before the encryptor is called. The six lines are three algorithms
  // times one Pack and one Unpack.
  EXPECT_TRUE(m_encryptor->failures().Calls().empty());
  EXPECT_EQ(Lines(yzo::eTraceError).size(), 6u);
}

TEST_F(PacketProcessor, EncryptorFailuresAreTheResult) {
  // One row for each pairing of algorithm and direction, with the place in the processor where the
  // encryptor's failure is caught.
  const struct {
    Operation operation;
    std::uint32_t algorithm;
    bool pack;
    const char* site;
  } cases[] = {
      {Operation::kEncrypt, kRc4, true, "At packet_processor_impl(26)"},
      {Operation::kEncrypt, kAes256, true, "At packet_processor_impl(32)"},
      {Operation::kDecrypt, kRc4, false, "At packet_processor_impl(38)"},
      {Operation::kDecrypt, kAes256, false, "At packet_processor_impl(50)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.site);
    ContainerPacket packet;
    packet.version = c.algorithm;
    // This Pack runs before the failure is set, so that the Unpack rows get a well-formed packet
    // and can fail only in the encryptor.
    ASSERT_EQ(m_processor->Pack(&m_data, &c.algorithm, &packet), 0u);
    // Drops the lines of the earlier rows, so that the single line counted below belongs to this
    // one.
    tracer().Clear();
    m_encryptor->failures()[c.operation].FailAll(0x80000045);
    ByteVector data;
    EXPECT_EQ(
        c.pack ? m_processor->Pack(&m_data, &c.algorithm, &packet) : m_processor->Unpack(&packet, &c.algorithm, &data),
        0x80000045u);
    EXPECT_TRUE(data.empty());
    const std::vector<std::string> lines = Lines(yzo::eTraceError);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.site), std::string::npos) << lines[0];
    // Without this the preparing Pack of the next row would fail.
    m_encryptor->failures().Stop();
  }
}

TEST_F(PacketProcessor, KeyBlobThatIsNoKeyIsRefused) {
  ContainerPacket packet;
  const ByteVector garbage = ToBytes("garbage instead of a key blob");
  // The garbage is properly wrapped, so unwrapping succeeds and the failure comes from the key
  // import, as the traced expression confirms.
  ASSERT_EQ(m_encryptor->Encrypt(&garbage, &packet.keyBlob), 0u);
  packet.dataBlob = ToBytes("data");
  ByteVector data;
  const yzo::result_t r = m_processor->Unpack(&packet, &kRc4, &data);
  // The exact code comes from CryptoAPI, so only the fact of failure is checked.
  EXPECT_TRUE(yzo::Failed(r));
  EXPECT_TRUE(data.empty());
  const std::vector<std::string> lines = Lines(yzo::eTraceError);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("prov->ImportKey(*sessionKey, keyBlob)"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("At session_key_impl(93)"), std::string::npos);
}

// An allocator that keeps a copy of every block's bytes as they are when the block is freed.
class RecordingAllocator final : public refhost::HostObject<yzo::IAllocator> {
 public:
  void* Alloc(std::uint32_t size) override {
    // malloc(0) may return null, which would look like a failed allocation, so at least one byte
    // is requested. The recorded size stays 0.
    void* block = std::malloc(size ? size : 1);
    m_sizes[block] = size;
    return block;
  }
  // Refuses every request, so a block cannot be moved or resized without its old bytes passing
  // through Free, where they are recorded.
  void* Realloc(void*, std::uint32_t) override { return nullptr; }
  void Free(void* block) override {
    const auto it = m_sizes.find(block);
    // An unknown pointer fails the test and returns here, before the iterator is used or the
    // pointer is freed.
    ASSERT_NE(it, m_sizes.end());
    // The copy has to be taken before std::free, after which the bytes may no longer be read.
    m_freed.emplace_back(static_cast<const char*>(block), it->second);
    m_sizes.erase(it);
    std::free(block);
  }
  bool FreedBlockHolds(const std::string& bytes) const {
    for (const std::string& freed : m_freed)
      if (freed.find(bytes) != std::string::npos) return true;
    return false;
  }
  std::size_t FreedBlocks() const { return m_freed.size(); }

 private:
  std::map<void*, std::uint32_t> m_sizes;
  std::vector<std::string> m_freed;
};

TEST_F(PacketProcessor, PlainKeyBlobIsWipedBeforeItIsFreed) {
  // Declared before the processor, so it is destroyed after it. A new processor is made because
  // the fixture's own was built before this allocator was registered.
  const refhost::Ref<RecordingAllocator> allocator = refhost::Make<RecordingAllocator>();
  m_host.locator().Register(yzo::IAllocator::iid, allocator.get());
  const auto processor = yzo::MakeSimpleObject<PacketProcessorImpl>(locator(), m_encryptor.get());

  ContainerPacket packet;
  ASSERT_EQ(processor->Pack(&m_data, &kRc4, &packet), 0u);
  ByteVector data;
  ASSERT_EQ(processor->Unpack(&packet, &kRc4, &data), 0u);
  EXPECT_EQ(ToText(data), ToText(m_data));

  // Unwrapping the key blob once more gives the key bytes to search for. This blob is still alive
  // when the freed blocks are counted.
  ByteVector blob;
  ASSERT_EQ(m_encryptor->Decrypt(&packet.keyBlob, &blob), 0u);
  ASSERT_EQ(blob.size(), 28u);
  // Both plain blobs, the exported one and the unwrapped one, lived in the allocator's blocks.
  EXPECT_EQ(allocator->FreedBlocks(), 2u);
  // The first 12 bytes are the header, which is the same for such keys and no secret, so only the
  // 16 key bytes are searched for. The count above keeps this check from passing merely because
  // nothing was recorded.
  EXPECT_FALSE(allocator->FreedBlockHolds(ToText(blob).substr(12)));
  // The locator outlives the local allocator, so the host's own one is registered again before the
  // local one goes.
  m_host.locator().Register(yzo::IAllocator::iid, &m_host.allocator());
}

TEST_F(PacketProcessor, NullArgumentsAreInvalid) {
  ContainerPacket packet;
  ByteVector data;
  EXPECT_EQ(m_processor->Pack(nullptr, &kRc4, &packet), 0x80000046u);
  EXPECT_EQ(m_processor->Pack(&m_data, nullptr, &packet), 0x80000046u);
  EXPECT_EQ(m_processor->Pack(&m_data, &kRc4, nullptr), 0x80000046u);
  EXPECT_EQ(m_processor->Unpack(nullptr, &kRc4, &data), 0x80000046u);
  EXPECT_EQ(m_processor->Unpack(&packet, &kRc4, nullptr), 0x80000046u);
  const std::vector<std::string> lines = Lines(yzo::eTraceError);
  ASSERT_EQ(lines.size(), 5u);
  for (const std::string& line : lines) EXPECT_NE(line.find("At packet_processor_impl("), std::string::npos) << line;
  // The constructor reports a missing encryptor by throwing, not by a result code. If it did not
  // throw, the delete would free the object before the failure is added.
  try {
    delete new PacketProcessorImpl(locator(), nullptr);
    ADD_FAILURE() << "a processor needs the outside encryptor";
  } catch (const yzo::CheckFailedException& e) {
    EXPECT_STREQ(e.GetFile(), "packet_processor_impl");
  }
}

TEST_F(PacketProcessor, MissingCryptoProviderFailsEveryRc4Packet) {
  // Packed while the provider still works, so that Unpack below has a good packet and fails only
  // for want of the provider.
  ContainerPacket rc4;
  rc4.version = kRc4;
  ASSERT_EQ(m_processor->Pack(&m_data, &kRc4, &rc4), 0u);
  {
    // The inner block limits how long the registry is remapped: the destructor restores it before
    // the last Unpack.
    ProviderKeyRemoved removed;
    ASSERT_TRUE(removed.ok());
    const yzo::result_t expected = windows_helpers::SystemCodeToResult(static_cast<DWORD>(NTE_KEYSET_NOT_DEF));
    ContainerPacket packet;
    EXPECT_EQ(m_processor->Pack(&m_data, &kRc4, &packet), expected);
    ByteVector data;
    EXPECT_EQ(m_processor->Unpack(&rc4, &kRc4, &data), expected);
    EXPECT_TRUE(data.empty());
    const std::vector<std::string> lines = Lines(yzo::eTraceError);
    ASSERT_EQ(lines.size(), 2u);
    // Pack and Unpack open the provider at the same place, so their lines are identical.
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_NE(lines[0].find("System error: 0x80090019. "), std::string::npos) << lines[0];
    // The traced expression shows the macros already expanded: 1 is PROV_RSA_FULL, and the flags
    // are CRYPT_VERIFYCONTEXT and CRYPT_SILENT.
    EXPECT_NE(lines[0].find("Expression: 'prov.Open(0, L\"Microsoft Strong Cryptographic Provider\", 1, "
                            "0xF0000000 | 0x00000040)'"),
              std::string::npos);
    EXPECT_NE(lines[0].find("At session_key_impl(73)"), std::string::npos);

    // Aes256 packets do not touch CryptoAPI.
    ContainerPacket aes;
    aes.version = kAes256;
    ASSERT_EQ(m_processor->Pack(&m_data, &kAes256, &aes), 0u);
    ASSERT_EQ(m_processor->Unpack(&aes, &kAes256, &data), 0u);
    EXPECT_EQ(ToText(data), ToText(m_data));
  }
  // The packet that failed inside the block opens now, so the earlier failure left no lasting
  // state in the processor.
  ByteVector data;
  EXPECT_EQ(m_processor->Unpack(&rc4, &kRc4, &data), 0u);
  EXPECT_EQ(ToText(data), ToText(m_data));
}

}  // namespace
