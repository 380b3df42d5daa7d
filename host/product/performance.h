#pragma once
// The host's performance monitor (IPerformanceMonitor, 0xee319d8e) and its service manager
// (IServiceManager, 0x36d8aa31), which keeps the settings of each product service and changes
// them through a modifier that a caller lends for one call. A new service manager keeps the
// performance monitor's settings with its defaults.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "contracts/performance_settings.h"
#include "contracts/service_manager.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class PerformanceMonitor final : public HostObject<IPerformanceMonitor> {
 public:
  void SetRuntimeState(const PerformanceMonitorRuntimeState& state);
  // GetRuntimeState: a failing call answers the code and writes nothing.
  FailurePoint& failures() noexcept { return m_failures; }

  // A null state answers 0x80000046.
  yzo::result_t GetRuntimeState(PerformanceMonitorRuntimeState* state) override;
  yzo::result_t Reserved3() override;

 private:
  ~PerformanceMonitor() override = default;

  mutable std::mutex m_mutex;
  PerformanceMonitorRuntimeState m_state{1, 12};
  FailurePoint m_failures;
};

class ServiceManager final : public HostObject<IServiceManager> {
 public:
  enum class Operation { kGetSettings, kModifySettings };
  static constexpr PerformanceMonitorServiceSettings kDefaultPerformanceSettings{0, 500, 1, 50};

  ServiceManager();

  void SetPerformanceSettings(const PerformanceMonitorServiceSettings& settings);
  PerformanceMonitorServiceSettings GetPerformanceSettings() const;
  // From now on the modifier is handed a reference that names typeId instead of the stored
  // settings' type (none: their own type again).
  void HandModifierType(std::optional<std::uint32_t> typeId);
  // The mode of every ModifyServiceSettings call, in order.
  std::vector<std::uint32_t> ModifyModes() const;
  FailurePoints<Operation>& failures() noexcept { return m_failures; }

  // A service the manager does not keep answers 0x8000004c, a reference of another settings type
  // 0x80000046 (nothing written in either case).
  yzo::result_t GetServiceSettings(std::uint32_t serviceId, TypedSettingsRef* settings, std::uint32_t* result) override;
  // Calls the modifier once with a reference to a copy of the stored settings and keeps that copy
  // when the modifier answers success; its refusal is the answer and the settings stay.
  yzo::result_t ModifyServiceSettings(std::uint32_t serviceId, std::uint32_t mode,
                                      app_core::facade::ISettingsModifier* modifier, std::uint32_t* result) override;
  yzo::result_t Reserved3() override;
  yzo::result_t Reserved4() override;
  yzo::result_t Reserved5() override;
  yzo::result_t Reserved7() override;
  yzo::result_t Reserved8() override;

 private:
  struct Stored {
    std::uint32_t typeId;
    PerformanceMonitorServiceSettings settings;
  };

  ~ServiceManager() override = default;

  mutable std::mutex m_mutex;
  std::map<std::uint32_t, Stored> m_services;
  std::optional<std::uint32_t> m_handedType;
  std::vector<std::uint32_t> m_modifyModes;
  FailurePoints<Operation> m_failures;
};

}  // namespace refhost
