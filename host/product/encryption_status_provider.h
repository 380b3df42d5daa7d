#pragma once
// The host's encryption status provider (0x178b7755): the statuses of the three encryption
// components; its call can fail on demand.
#include <array>
#include <cstdint>
#include <mutex>

#include "contracts/components_statistics.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class EncryptionStatusProvider final : public HostObject<product::encryption_common::IEncryptionStatusProvider> {
 public:
  // A new provider reports every component as status 0.
  void SetStatuses(const std::array<std::uint32_t, 3>& statuses);
  // GetStatus: a failing call answers the code and writes nothing.
  FailurePoint& failures() noexcept { return m_failures; }

  yzo::result_t GetStatus(product::encryption_common::EncryptionStatusRecord* status) override;

 private:
  ~EncryptionStatusProvider() override = default;

  mutable std::mutex m_mutex;
  std::array<std::uint32_t, 3> m_statuses{};
  FailurePoint m_failures;
};

}  // namespace refhost
