#pragma once
// Changing the performance monitor's settings at the host's service manager: a modifier lent to
// the service manager for one call copies the new settings over the stored ones.
#include "contracts/performance_settings.h"
#include "contracts/service_manager.h"
#include "yzo/object.h"

namespace app_core::detail {

// The modifier of one change, around the new settings it copies. Built on the stack and lent as
// yzo::object::Scoped: the service manager must not keep it.
class UniversalSettingsModifier : public yzo::object::Ifaces<app_core::facade::ISettingsModifier> {
 public:
  explicit UniversalSettingsModifier(const PerformanceMonitorServiceSettings& settings) noexcept
      : m_settings(settings) {}

  // 0xa6440006 for a reference of another settings type, which stays as it was.
  yzo::result_t Modify(TypedSettingsRef* settings) override;

 private:
  const PerformanceMonitorServiceSettings& m_settings;
};

// The modifier's answer to a reference of another settings type.
constexpr yzo::result_t kSettingsTypeMismatch = 0xa6440006;

}  // namespace app_core::detail

namespace product::facade::tray {

// Has the service manager apply modifier to the performance monitor's settings: 0, the service
// manager's refusal, or the locator's code when the service manager cannot be had (traced
// through the locator's tracer, when it gives one).
yzo::result_t SetPerformanceMonitorServiceSettings(yzo::IServiceLocator* locator,
                                                   app_core::facade::ISettingsModifier* modifier);

}  // namespace product::facade::tray
