#pragma once
// The host's cloud reputation settings source (0x2ecf01c1): writes the accepted flags of the two
// agreements into the caller's settings record by their offsets; its call can fail on demand.
#include <cstdint>
#include <mutex>

#include "contracts/components_statistics.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class ZunSettingsSource final : public HostObject<product::facade::tray::IZunSettingsSource> {
 public:
  // Offsets of the agreements' accepted words in the settings record.
  static constexpr std::uint32_t kFirstAccepted = 96 + 48;
  static constexpr std::uint32_t kSecondAccepted = 148 + 48;

  void SetAccepted(std::uint32_t first, std::uint32_t second);
  // GetSettings: a failing call answers the code and writes nothing.
  FailurePoint& failures() noexcept { return m_failures; }

  yzo::result_t Reserved4() override { return yzo::eNotImplemented; }
  yzo::result_t GetSettings(cVnZunInfoProviderSettings* settings) override;

 private:
  ~ZunSettingsSource() override = default;

  mutable std::mutex m_mutex;
  std::uint32_t m_first = 0;
  std::uint32_t m_second = 0;
  FailurePoint m_failures;
};

}  // namespace refhost
