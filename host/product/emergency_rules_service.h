#pragma once
// The product's emergency rules (0xda56c817): an activated container becomes a temporary access
// rule for its device and user, in force until its duration has passed; the rules in force are
// listed. Each operation can fail.
#include <atomic>
#include <mutex>
#include <vector>

#include "contracts/device_control.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class EmergencyRulesService final : public HostObject<device_control::IEmergencyRulesService> {
 public:
  enum class Operation { kGetActiveRules, kActivateContainer };

  FailurePoints<Operation>& failures() noexcept { return m_failures; }
  // Successful activations so far.
  std::uint32_t Activations() const;

  yzo::result_t GetActiveRules(device_control::EmergencyRules* rules) override;
  // Refuses (0x80000045) a container that grants no access; a container without a device id
  // 0x80000046.
  yzo::result_t ActivateContainer(const emergency_container::ContainerData* container,
                                  device_control::EmergencyRule* activation) override;

 private:
  ~EmergencyRulesService() override = default;

  mutable std::mutex m_mutex;
  std::vector<device_control::EmergencyRule> m_rules;
  FailurePoints<Operation> m_failures;
};

}  // namespace refhost
