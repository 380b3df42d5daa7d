#pragma once
// The one entry point of the emergency access container: a record becomes container bytes (the
// UTF-16 XML of its encrypted packet) and container bytes become a record again.
#include "contracts/encryptor.h"
#include "emergency_container/component_services.h"
#include "emergency_container/container_interfaces.h"

namespace emergency_container {

class EmergencyContainerComposerImpl final : public yzo::SimpleObjectBase<IEmergencyContainerComposer>,
                                             private yzo::ComponentServices {
 public:
  // A null encryptor throws yzo::CheckFailedException; the packet processor keeps its own
  // reference on it.
  EmergencyContainerComposerImpl(yzo::IServiceLocator* locator, external::IEncryptor* encryptor);
  EmergencyContainerComposerImpl(const EmergencyContainerComposerImpl&) = delete;
  EmergencyContainerComposerImpl& operator=(const EmergencyContainerComposerImpl&) = delete;

  yzo::result_t ComposeForHost(const ContainerData* data, ByteVector* container) override;
  yzo::result_t DecomposeForHost(const ByteVector* container, ContainerData* data) override;
  yzo::result_t ComposeForPlugin(const ContainerData* data, const std::uint32_t* algorithm,
                                 ByteVector* container) override;
  yzo::result_t DecomposeForPlugin(const ByteVector* container, ContainerData* data, std::uint32_t* algorithm) override;

 private:
  struct Operation {
    const char* name;    // the method's name in the progress lines
    const char* role;    // "host" or "plugin"
    std::uint32_t line;  // the throw site of a failed Pack or Unpack
  };

  std::uint32_t ChooseAlgorithm() const;
  std::uint32_t AlgorithmOfVersion(std::uint32_t version) const;
  void Compose(const Operation& operation, const ContainerData& data, const std::uint32_t* algorithm,
               ByteVector& container) const;
  std::uint32_t Decompose(const Operation& operation, const ByteVector& container, ContainerData& data) const;

  // Declared before the provider so that the provider is released first.
  yzo::intrusive_ptr<IPacketProcessor> m_processor;
  yzo::intrusive_ptr<IEncryptionAlgorithmProvider> m_provider;
};

}  // namespace emergency_container
