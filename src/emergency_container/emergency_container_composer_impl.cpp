/*
 * Turns a record into container bytes and back in two layers. Composing serializes the record to
 * binary, packs those bytes into an encrypted packet and writes the packet as XML; decomposing
 * runs the same steps backwards. The packet's version carries the algorithm from one direction to
 * the other. The host and plugin methods differ in who picks the algorithm and whether it is
 * reported back. They check their arguments and run the shared private methods inside
 * CallWithBoundary, which gives the caller a result code.
 */
#include "emergency_container/emergency_container_composer_impl.h"

#include "emergency_container/encryption_algorithm_provider_impl.h"
#include "emergency_container/packet_processor_impl.h"
#include "emergency_container/serialization_helpers.h"
#include "emergency_container/utils.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace emergency_container {

namespace {

constexpr char kSource[] = "emergency_container_composer_impl";
// Left open on purpose: the operation's name and a closing bracket follow, giving
// "...EmergencyContainerComposerImpl::ComposeForHost] Composing packet on host by algorithm ...".
constexpr char kClassTag[] = "em_cont\t[emergency_container::EmergencyContainerComposerImpl::";

}  // namespace

// The encryptor is checked before it is handed on, so a null one is reported from here and not
// from the packet processor's own check.
EmergencyContainerComposerImpl::EmergencyContainerComposerImpl(yzo::IServiceLocator* locator,
                                                               external::IEncryptor* encryptor)
    : yzo::ComponentServices(locator) {
  YZO_CHECK_AT(kSource, 17, encryptor);
  m_processor = yzo::MakeSimpleObject<PacketProcessorImpl>(locator, encryptor);
  YZO_CHECK_AT(kSource, 19, m_processor);
  m_provider = yzo::MakeSimpleObject<EncryptionAlgorithmProviderImpl>(locator);
  YZO_CHECK_AT(kSource, 22, m_provider);
}

std::uint32_t EmergencyContainerComposerImpl::ChooseAlgorithm() const {
  YZO_CHECK_AT(kSource, 27, m_provider);
  std::uint32_t algorithm = 0;
  YZO_CHECK_RESULT_AT(kSource, 29, m_provider->GetAlgorithm(&algorithm));
  return algorithm;
}

// Maps a received version to the algorithm to unpack with. The two can differ: version 0 comes
// back as the value of Rc4, while the packet itself keeps its 0.
std::uint32_t EmergencyContainerComposerImpl::AlgorithmOfVersion(std::uint32_t version) const {
  YZO_CHECK_AT(kSource, 36, m_provider);
  std::uint32_t algorithm = 0;
  YZO_CHECK_RESULT_AT(kSource, 38, m_provider->GetAlgorithmByVersion(&version, &algorithm));
  return algorithm;
}

// A null algorithm means that the host's setting decides. container is passed on only to
// WritePacket, the last step that can change it, so a failure in serializing, choosing or packing
// leaves the caller's bytes as they were.
void EmergencyContainerComposerImpl::Compose(const Operation& operation, const ContainerData& data,
                                             const std::uint32_t* algorithm, ByteVector& container) const {
  ByteVector bytes = NewBytes(GetAllocator());
  SerializeData(GetLocator(), data, bytes);
  const std::uint32_t chosen = algorithm ? *algorithm : ChooseAlgorithm();
  // Refused before anything is traced, so that the outcome never depends on the trace level.
  RequirePacketAlgorithm(chosen);
  YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kClassTag << operation.name << "] Composing packet on " << operation.role
                                          << " by algorithm '" << AlgorithmName(chosen) << "' ...";

  ContainerPacket packet;
  YZO_CHECK_RESULT_AT(kSource, operation.line, m_processor->Pack(&bytes, &chosen, &packet));
  // Pack does not fill in the version. It has to be set before WritePacket, because Decompose
  // finds the algorithm from this field alone.
  packet.version = chosen;
  WritePacket(GetLocator(), packet, container);
  YZO_TRACE(GetTracer(), yzo::eTraceInfo)
      << kClassTag << operation.name << "] Done, packet data contains " << packet.dataBlob.size() << " bytes";
}

std::uint32_t EmergencyContainerComposerImpl::Decompose(const Operation& operation, const ByteVector& container,
                                                        ContainerData& data) const {
  ContainerPacket packet;
  // The XML layer is not encrypted, so the version can be read before the algorithm is known; only
  // the blobs inside need decrypting.
  ReadPacket(GetLocator(), container, packet);
  const std::uint32_t algorithm = AlgorithmOfVersion(packet.version);
  YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kClassTag << operation.name << "] Reading packet on " << operation.role
                                          << " by algorithm '" << AlgorithmName(algorithm) << "' ...";

  ByteVector bytes = NewBytes(GetAllocator());
  // Unpack gets both the packet and the mapped algorithm, as it also compares the packet's own
  // version when the algorithm is Aes256.
  YZO_CHECK_RESULT_AT(kSource, operation.line, m_processor->Unpack(&packet, &algorithm, &bytes));
  // Read into a record of its own: the caller's is replaced only once everything was read.
  ContainerData record;
  DeserializeData(GetLocator(), bytes, record);
  data = std::move(record);
  YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kClassTag << operation.name << "] Done, packet successfully decomposed";
  return algorithm;
}

// The null checks stand inside the lambda, so that a refused argument leaves through the boundary
// like every other failure.
yzo::result_t EmergencyContainerComposerImpl::ComposeForHost(const ContainerData* data, ByteVector* container) {
  return yzo::CallWithBoundary(GetTracer(), kTraceTag, [&] {
    EC_REQUIRE_ARGUMENT(data);
    EC_REQUIRE_ARGUMENT(container);
    Compose({"ComposeForHost", "host", 53}, *data, nullptr, *container);
  });
}

// The algorithm that Decompose returns is dropped here; a host caller learns only the record.
yzo::result_t EmergencyContainerComposerImpl::DecomposeForHost(const ByteVector* container, ContainerData* data) {
  return yzo::CallWithBoundary(GetTracer(), kTraceTag, [&] {
    EC_REQUIRE_ARGUMENT(container);
    EC_REQUIRE_ARGUMENT(data);
    Decompose({"DecomposeForHost", "host", 75}, *container, *data);
  });
}

// The caller's algorithm is used as given. The mapping of 0 to Rc4 belongs to versions read from a
// packet and is not applied here.
yzo::result_t EmergencyContainerComposerImpl::ComposeForPlugin(const ContainerData* data,
                                                               const std::uint32_t* algorithm, ByteVector* container) {
  return yzo::CallWithBoundary(GetTracer(), kTraceTag, [&] {
    EC_REQUIRE_ARGUMENT(data);
    EC_REQUIRE_ARGUMENT(algorithm);
    EC_REQUIRE_ARGUMENT(container);
    Compose({"ComposeForPlugin", "plugin", 95}, *data, algorithm, *container);
  });
}

// algorithm is assigned only after Decompose has returned, so on failure it keeps its value, as
// data does. For a packet of version 0 it receives the value of Rc4, not 0.
yzo::result_t EmergencyContainerComposerImpl::DecomposeForPlugin(const ByteVector* container, ContainerData* data,
                                                                 std::uint32_t* algorithm) {
  return yzo::CallWithBoundary(GetTracer(), kTraceTag, [&] {
    EC_REQUIRE_ARGUMENT(container);
    EC_REQUIRE_ARGUMENT(data);
    EC_REQUIRE_ARGUMENT(algorithm);
    *algorithm = Decompose({"DecomposeForPlugin", "plugin", 117}, *container, *data);
  });
}

}  // namespace emergency_container
