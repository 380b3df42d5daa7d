#pragma once
// Chooses the algorithm of a new packet from the host's setting, and reads the algorithm of a
// received packet from its version.
#include "emergency_container/component_services.h"
#include "emergency_container/container_interfaces.h"

namespace emergency_container {

class EncryptionAlgorithmProviderImpl final : public yzo::SimpleObjectBase<IEncryptionAlgorithmProvider>,
                                              private yzo::ComponentServices {
 public:
  explicit EncryptionAlgorithmProviderImpl(yzo::IServiceLocator* locator);

  // Aes256 when "%UseNewDcCrEncryptionScheme%" expands to "1" (white space around it aside),
  // otherwise Rc4.
  yzo::result_t GetAlgorithm(std::uint32_t* algorithm) override;
  // 0 gives Rc4; Rc4 and Aes256 are themselves; any other version answers 0x80000042 and leaves
  // algorithm unchanged.
  yzo::result_t GetAlgorithmByVersion(const std::uint32_t* version, std::uint32_t* algorithm) override;

 private:
};

}  // namespace emergency_container
