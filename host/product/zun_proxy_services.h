#pragma once
// The host's reputation-network proxy settings and network mode services: the settings last set
// are kept whole, and every mode switch is recorded with the data it carried.
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "contracts/zun_proxy_settings.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class ZunProxyServices final
    : public HostObject<product::facade::IZunProxySettingsService, product::facade::IZunNetworkModeService> {
 public:
  enum class Operation { kSetZunProxySettings, kTurnOnGlobal, kTurnOnPrivate, kTurnOnPrivateWithDiscovery };
  struct ModeSwitch {
    Operation operation;
    std::vector<std::uint8_t> data;
  };

  // A failing operation answers the code and keeps nothing.
  FailurePoints<Operation>& failures() noexcept { return m_failures; }
  // The settings of the last successful SetZunProxySettings.
  std::optional<product::facade::ZunProxySettings> Settings() const;
  std::vector<ModeSwitch> ModeSwitches() const;

  yzo::result_t SetZunProxySettings(const product::facade::ZunProxySettings& settings) override;
  yzo::result_t TurnOnGlobal() override;
  yzo::result_t TurnOnPrivate(const product::facade::ZunBytes& vzunData) override;
  yzo::result_t TurnOnPrivateWithDiscovery(const product::facade::ZunBytes& vzunDataWithDiscovery) override;

 private:
  ~ZunProxyServices() override;
  yzo::result_t Switch(Operation operation, const product::facade::ZunBytes* data);

  FailurePoints<Operation> m_failures;
  mutable std::mutex m_mutex;
  std::optional<product::facade::ZunProxySettings> m_settings;
  std::vector<ModeSwitch> m_switches;
};

}  // namespace refhost
