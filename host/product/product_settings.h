#pragma once
// The host's product settings provider (0x67114a4a): a fixed machine id and self-protection
// state, each operation able to fail on demand.
#include <mutex>
#include <string>
#include <string_view>

#include "contracts/product_settings_provider.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class ProductSettingsProvider final : public HostObject<IProductSettingsProvider> {
 public:
  static constexpr char16_t kDefaultMachineId[] = u"4D2C9A7E-51B0-4F3A-9C1D-0E6B27F8A345";
  enum class Operation { kMachineId, kSelfProtection };

  void SetMachineId(std::u16string_view id);
  void SetSelfProtectionEnabled(bool enabled);
  // GetMachineId and IsSelfProtectionEnabled: a failing call answers the code and writes nothing.
  FailurePoints<Operation>& failures() noexcept { return m_failures; }

  // Writes the id through out's own allocator; a null out answers 0x80000046.
  yzo::result_t GetMachineId(yzo::types::basic_string_t<char16_t>* out) override;
  yzo::result_t Reserved2() override;
  yzo::result_t IsSelfProtectionEnabled(bool* out) override;

 private:
  ~ProductSettingsProvider() override = default;

  mutable std::mutex m_mutex;
  std::u16string m_machineId = kDefaultMachineId;
  bool m_selfProtection = true;
  FailurePoints<Operation> m_failures;
};

}  // namespace refhost
