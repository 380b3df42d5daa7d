/*
 * Takes records through the composer into container bytes and back, on the host and the plugin
 * side, with Rc4 and Aes256. Several tests open a composed container as a packet, inspect or alter
 * it, and pack it again before decomposing. Host composing takes its algorithm from the configured
 * scheme, plugin composing from an argument, and decomposing from the packet's version. The
 * fixture's tracer, serializers and encryptor are shared within a test, so trace lines are cleared
 * before they are compared and injected failures are undone after each case.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <functional>
#include <optional>
#include <string>

#include "container_fixture.h"
#include "emergency_container/emergency_container_composer_impl.h"
#include "emergency_container/serialization_helpers.h"
#include "emergency_container/session_key_impl.h"
#include "yzo/windows_error.h"

namespace {

using namespace container_test;
using emergency_container::EmergencyContainerComposerImpl;
using emergency_container::IEmergencyContainerComposer;
using Operation = refhost::Encryptor::Operation;
using StorageOperation = refhost::SerializerServices::Operation;
using Step = refhost::Serializer::Step;

// Common start of the expected information lines; the tests append the method name, the closing
// bracket and the message.
constexpr char kTag[] = "em_cont\t[emergency_container::EmergencyContainerComposerImpl::";

class Composer : public ContainerTest {
 protected:
  void TearDown() override {
    // The base class compares lock and block counts with values taken before the composer existed,
    // so the composer has to go first.
    m_composer.reset();
    ContainerTest::TearDown();
  }

  // Length of the record before encryption, from which the tests work out the data size the
  // composer should trace.
  std::uint32_t SerializedSize(const ContainerData& data) {
    ByteVector bytes;
    emergency_container::SerializeData(locator(), data, bytes);
    return bytes.size();
  }
  ContainerPacket PacketOf(const ByteVector& container) {
    ContainerPacket packet;
    emergency_container::ReadPacket(locator(), container, packet);
    return packet;
  }
  // Counterpart of PacketOf. Together they let a test change one field of a valid container and
  // leave the rest intact.
  ByteVector ContainerOf(const ContainerPacket& packet) {
    ByteVector container;
    emergency_container::WritePacket(locator(), packet, container);
    return container;
  }

  // Initialized after the base constructor has run, so the locator and the encryptor already
  // exist.
  yzo::intrusive_ptr<IEmergencyContainerComposer> m_composer{
      new EmergencyContainerComposerImpl(locator(), m_encryptor.get())};
};

TEST_F(Composer, HostRequestRoundTripsInBothAlgorithms) {
  const ContainerData request = SampleRequest();
  for (const char16_t* scheme : {u"0", u"1"}) {
    const bool aes = scheme[0] == u'1';
    SCOPED_TRACE(aes ? "Aes256" : "Rc4");
    SetScheme(scheme);
    tracer().Clear();
    // The output starts with old content, which a successful call must replace; leftovers would
    // upset the reading below.
    ByteVector container = ToBytes("old");
    ASSERT_EQ(m_composer->ComposeForHost(&request, &container), 0u);
    const std::string name = aes ? "Aes256" : "Rc4";
    // Rc4 keeps the length of the serialized record; the host's encryptor adds its four-byte mark.
    const std::uint32_t blob = SerializedSize(request) + (aes ? 4 : 0);
    EXPECT_EQ(Lines(yzo::eTraceInfo),
              (std::vector<std::string>{
                  std::string(kTag) + "ComposeForHost] Composing packet on host by algorithm '" + name + "' ...",
                  std::string(kTag) + "ComposeForHost] Done, packet data contains " + std::to_string(blob) + " bytes",
              }));

    const ContainerPacket packet = PacketOf(container);
    EXPECT_EQ(packet.version, aes ? kAes256 : kRc4);
    // Only an Rc4 packet carries a wrapped session key; with Aes256 the key blob stays empty.
    EXPECT_EQ(packet.keyBlob.empty(), aes);

    tracer().Clear();
    ContainerData read;
    ASSERT_EQ(m_composer->DecomposeForHost(&container, &read), 0u);
    ExpectSameRecord(read, request);
    EXPECT_EQ(Lines(yzo::eTraceInfo),
              (std::vector<std::string>{
                  std::string(kTag) + "DecomposeForHost] Reading packet on host by algorithm '" + name + "' ...",
                  std::string(kTag) + "DecomposeForHost] Done, packet successfully decomposed",
              }));
    EXPECT_TRUE(Lines(yzo::eTraceError).empty());
  }
}

TEST_F(Composer, Rc4DataBlobIsTheRecordUnderTheWrappedKey) {
  const ContainerData request = SampleRequest();
  ByteVector container;
  ASSERT_EQ(m_composer->ComposeForHost(&request, &container), 0u);
  const ContainerPacket packet = PacketOf(container);

  ByteVector keyBlob, plain, expected;
  // Undoes the two layers by hand: the encryptor unwraps the key blob, and the session key
  // imported from it decrypts the data. The order is fixed, since the data cannot be read before
  // its key.
  ASSERT_EQ(m_encryptor->Decrypt(&packet.keyBlob, &keyBlob), 0u);
  ASSERT_EQ(emergency_container::SessionKeyImpl::Import(locator(), &keyBlob)->Decrypt(&packet.dataBlob, &plain), 0u);
  emergency_container::SerializeData(locator(), request, expected);
  EXPECT_EQ(ToText(plain), ToText(expected));
}

TEST_F(Composer, PluginAnswerReachesTheHost) {
  ContainerData answer = SampleRequest();
  // Differs from the default in the sample request, so the host's check at the end proves the
  // answer was carried over.
  answer.accessGranted = true;
  for (const std::uint32_t algorithm : {kRc4, kAes256}) {
    SCOPED_TRACE(algorithm);
    tracer().Clear();
    ByteVector container;
    ASSERT_EQ(m_composer->ComposeForPlugin(&answer, &algorithm, &container), 0u);
    EXPECT_NE(Lines(yzo::eTraceInfo)[0].find("ComposeForPlugin] Composing packet on plugin by algorithm"),
              std::string::npos);

    ContainerData read;
    // Matches neither algorithm, so an output that was never written would be noticed.
    std::uint32_t readAlgorithm = 99;
    ASSERT_EQ(m_composer->DecomposeForPlugin(&container, &read, &readAlgorithm), 0u);
    EXPECT_EQ(readAlgorithm, algorithm);
    ExpectSameRecord(read, answer);
    ContainerData onHost;
    // The scheme is still "0" here, yet the host also reads the Aes256 container: the packet
    // decides, not the setting.
    ASSERT_EQ(m_composer->DecomposeForHost(&container, &onHost), 0u);
    EXPECT_TRUE(onHost.accessGranted);
  }
}

TEST_F(Composer, PacketWithoutVersionIsReadAsRc4) {
  const ContainerData request = SampleRequest();
  ByteVector container;
  ASSERT_EQ(m_composer->ComposeForPlugin(&request, &kRc4, &container), 0u);
  ContainerPacket packet = PacketOf(container);
  // Only the version is cleared; key blob and data remain those of Rc4. The caller is then told
  // kRc4, not 0.
  packet.version = 0;
  container = ContainerOf(packet);

  tracer().Clear();
  ContainerData read;
  std::uint32_t algorithm = 99;
  ASSERT_EQ(m_composer->DecomposeForPlugin(&container, &read, &algorithm), 0u);
  EXPECT_EQ(algorithm, kRc4);
  ExpectSameRecord(read, request);
  EXPECT_EQ(Lines(yzo::eTraceInfo)[0],
            std::string(kTag) + "DecomposeForPlugin] Reading packet on plugin by algorithm 'Rc4' ...");
}

TEST_F(Composer, UnknownAlgorithmIsRefusedWhateverTheTraceLevel) {
  const ContainerData request = SampleRequest();
  ByteVector valid;
  ASSERT_EQ(m_composer->ComposeForPlugin(&request, &kAes256, &valid), 0u);
  ContainerPacket packet = PacketOf(valid);
  // Everything but the version still belongs to a valid Aes256 packet, so the refusal can only
  // come from the version.
  packet.version = 3;
  const ByteVector version3 = ContainerOf(packet);

  for (const bool traced : {true, false}) {
    SCOPED_TRACE(traced ? "level 700 on" : "level 700 off");
    // The information line names the algorithm, so the refusal is tried with that line switched on
    // and off to show it does not depend on tracing.
    tracer().EnableLevel(yzo::eTraceInfo, traced);
    // Zero is refused when composing, although a packet with version 0 is read as Rc4.
    for (const std::uint32_t algorithm : {0u, 3u}) {
      ByteVector container = ToBytes("untouched");
      EXPECT_EQ(m_composer->ComposeForPlugin(&request, &algorithm, &container), 0x80000042u);
      EXPECT_EQ(ToText(container), "untouched");
    }
    ContainerData read;
    std::uint32_t algorithm = 99;
    EXPECT_EQ(m_composer->DecomposeForPlugin(&version3, &read, &algorithm), 0x80000042u);
    EXPECT_EQ(m_composer->DecomposeForHost(&version3, &read), 0x80000042u);
    // Neither output may be touched: the number keeps its 99 and the record its defaults.
    EXPECT_EQ(algorithm, 99u);
    ExpectSameRecord(read, ContainerData{});
  }
  tracer().EnableLevel(yzo::eTraceInfo, true);
  // Counted over the whole test: an unknown version is turned down before the encryptor is asked
  // to decrypt anything.
  EXPECT_EQ(m_encryptor->failures()[Operation::kDecrypt].Calls(), 0u);
}

TEST_F(Composer, FailuresLeaveTheCallersOutputAlone) {
  const ContainerData request = SampleRequest();
  ByteVector rc4Container;
  ASSERT_EQ(m_composer->ComposeForPlugin(&request, &kRc4, &rc4Container), 0u);
  ContainerPacket truncated = PacketOf(rc4Container);
  // Rc4 keeps the length, so half the blob still decrypts, to half a record. The error therefore
  // appears when the record is deserialized, not in the decryption.
  truncated.dataBlob.resize(truncated.dataBlob.size() / 2);
  const ByteVector truncatedContainer = ContainerOf(truncated);

  // One fault and its expected outcome. fail sets the fault up just before the call, and compose
  // selects the direction.
  struct Case {
    const char* name;
    bool compose;
    std::function<void()> fail;
    yzo::result_t result;
    const char* lastLine;                   // part of the last level-300 line
    const ByteVector* container = nullptr;  // what to decompose; the valid container when null
  };
  const ByteVector garbage = ToBytes("not a container");
  // Optional so that the removal can start inside a case's fail and last until the reset at the
  // end of that round.
  std::optional<ProviderKeyRemoved> providerRemoved;
  const auto removeProvider = [&] {
    providerRemoved.emplace();
    // A failed assertion leaves only the lambda, so the case still runs, with the failure
    // recorded.
    ASSERT_TRUE(providerRemoved->ok());
  };
  // Computed with the conversion helper, so the expected value follows its mapping of system
  // codes.
  const yzo::result_t noProvider = windows_helpers::SystemCodeToResult(static_cast<DWORD>(NTE_KEYSET_NOT_DEF));
  // Encryptor errors reach the caller unchanged, such as 0x80000045. Serializer and storage errors
  // come back as 0x80000072, and the original code, such as 0x80000041, is found only in the trace
  // line.
  const Case cases[] = {
      {"binary serializer missing", true, [&] { m_host.locator().Absent(emergency_container::IBinarySerializer::iid); },
       0x8000004c, "GetInterfaceException"},
      {"binary serializer failing", true,
       [&] { m_serializers->serializer().failures()[Step::kToBytes].FailAll(0x80000041); }, 0x80000072,
       "em_cont\tException occurred at serializationhelpers(91): Cannot serialize object, error code = 0x80000041"},
      {"environment missing", true, [&] { m_host.locator().Absent(IEnvironmentService::iid); }, 0x8000004c,
       "At emergency_container_composer_impl(29)"},
      {"encryptor failing", true, [&] { m_encryptor->failures()[Operation::kEncrypt].FailAll(0x80000045); }, 0x80000045,
       "At emergency_container_composer_impl(53)"},
      {"crypto provider missing", true, removeProvider, noProvider, "At emergency_container_composer_impl(53)"},
      {"flush failing", true, [&] { m_serializers->failures()[StorageOperation::kFlush].FailAll(0x80000040); },
       0x80000072, "Cannot write data to storage, error code = 0x80000040"},
      {"bytes that are no container", false, [] {}, 0x80000072, "Cannot deserialize object, error code = 0x80000046",
       &garbage},
      {"decryptor failing", false, [&] { m_encryptor->failures()[Operation::kDecrypt].FailAll(0x80000045); },
       0x80000045, "At emergency_container_composer_impl(75)"},
      {"crypto provider missing", false, removeProvider, noProvider, "At emergency_container_composer_impl(75)"},
      {"data blob cut short", false, [] {}, 0x80000072, "serializationhelpers(188): Cannot deserialize object",
       &truncatedContainer},
      {"xml serializer missing", false, [&] { m_host.locator().Absent(emergency_container::IXmlSerializer::iid); },
       0x8000004c, "GetInterfaceException"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tracer().Clear();
    // Comes after clearing the trace and right before the call, so the last error line belongs to
    // this case.
    c.fail();
    if (c.compose) {
      ByteVector container = ToBytes("untouched");
      EXPECT_EQ(m_composer->ComposeForHost(&request, &container), c.result);
      EXPECT_EQ(ToText(container), "untouched");
    } else {
      ContainerData data;
      // One field is set and the others keep their defaults, so both an overwritten and a partly
      // filled record would differ from the expected one.
      data.computerName = u"untouched";
      EXPECT_EQ(m_composer->DecomposeForHost(c.container ? c.container : &rc4Container, &data), c.result);
      ContainerData expected;
      expected.computerName = u"untouched";
      ExpectSameRecord(data, expected);
    }
    const std::vector<std::string> lines = Lines(yzo::eTraceError);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("em_cont\t", 0), 0u);
    EXPECT_NE(lines.back().find(c.lastLine), std::string::npos) << lines.back();
    // Every kind of fault is undone after every case, whichever was set, because the next case
    // uses the same host and encryptor.
    m_host.locator().Normal(emergency_container::IBinarySerializer::iid);
    m_host.locator().Normal(emergency_container::IXmlSerializer::iid);
    m_host.locator().Normal(IEnvironmentService::iid);
    m_serializers->failures().Stop();
    m_serializers->serializer().failures().Stop();
    m_encryptor->failures().Stop();
    providerRemoved.reset();
  }
}

TEST_F(Composer, NullArgumentsAreInvalid) {
  const ContainerData data;
  ContainerData out;
  ByteVector container;
  std::uint32_t algorithm = kRc4;
  // Each call has exactly one null argument, so each pointer is tested by itself.
  EXPECT_EQ(m_composer->ComposeForHost(nullptr, &container), 0x80000046u);
  EXPECT_EQ(m_composer->ComposeForHost(&data, nullptr), 0x80000046u);
  EXPECT_EQ(m_composer->DecomposeForHost(nullptr, &out), 0x80000046u);
  EXPECT_EQ(m_composer->ComposeForPlugin(&data, nullptr, &container), 0x80000046u);
  // The container is empty here, but the null argument is what gets reported.
  EXPECT_EQ(m_composer->DecomposeForPlugin(&container, &out, nullptr), 0x80000046u);
  EXPECT_EQ(m_composer->DecomposeForPlugin(&container, nullptr, &algorithm), 0x80000046u);
  const std::vector<std::string> lines = Lines(yzo::eTraceError);
  // Six refused calls leave six error lines, one for each.
  ASSERT_EQ(lines.size(), 6u);
  for (const std::string& line : lines)
    EXPECT_NE(line.find("At emergency_container_composer_impl("), std::string::npos) << line;
}

TEST_F(Composer, AnswersItsOwnInterfaceOnly) {
  void* out = nullptr;
  EXPECT_EQ(m_composer->QueryInterface(IEmergencyContainerComposer::iid, &out), 0u);
  // A successful query hands out a reference that has to be given back. Id 0 is answered in the
  // same way.
  static_cast<yzo::IObject*>(out)->Release();
  EXPECT_EQ(m_composer->QueryInterface(0, &out), 0u);
  static_cast<yzo::IObject*>(out)->Release();
  EXPECT_EQ(m_composer->QueryInterface(emergency_container::IPacketProcessor::iid, &out), 0x80000001u);
}

TEST(ComposerConstruction, NeedsEncryptorAllocatorAndTracer) {
  refhost::Host host;
  // Read before the attempts, so the last check can show that failed constructions leave no module
  // lock behind.
  const std::uint32_t locks = g_moduleLockCount.load();
  try {
    // The constructor should throw before delete is reached; delete only cleans up if it does not.
    delete new EmergencyContainerComposerImpl(&host.locator(), nullptr);
    FAIL();
  } catch (const yzo::CheckFailedException& e) {
    EXPECT_STREQ(e.GetFile(), "emergency_container_composer_impl");
    EXPECT_EQ(e.GetLine(), 17u);
  }
  // With a real encryptor the constructor gets past the first check and fails on the missing
  // tracer instead.
  const refhost::Ref<refhost::Encryptor> encryptor = refhost::Make<refhost::Encryptor>();
  host.locator().Absent(yzo::ITracer::iid);
  EXPECT_THROW(delete new EmergencyContainerComposerImpl(&host.locator(), encryptor.get()), yzo::GetInterfaceException);
  // Only the test's own reference is left, so the failed constructor kept none.
  EXPECT_EQ(encryptor->RefCount(), 1u);
  EXPECT_EQ(g_moduleLockCount.load(), locks);
}

}  // namespace
