#pragma once
// The tray's performance-monitor settings (IPerformanceSettings, offered by the module) and the
// host's performance monitor.
//
// Slots are counted from AddRef (0), so the first own operation is slot 3.
#include <cstdint>

#include "yzo/interfaces.h"

// The service id of the performance monitor at the service manager.
constexpr std::uint32_t kPerformanceMonitorServiceId = 0x50b9368f;

// The settings the service manager keeps for the performance monitor (settings type id
// 0x18b6dac2); the module passes them through.
struct PerformanceMonitorServiceSettings {
  static constexpr std::uint32_t kTypeId = 0x18b6dac2;
  std::uint32_t traceState;
  std::uint32_t traceLevel;
  std::uint32_t traceType;
  std::uint32_t maxRotationFileSizeInMb;  // the size at which a trace file rotates
};
static_assert(sizeof(PerformanceMonitorServiceSettings) == 16);

// What the performance monitor reports of itself now; its shape is our choice.
struct PerformanceMonitorRuntimeState {
  std::uint32_t running;            // 1 while the monitor traces
  std::uint32_t traceFileSizeInMb;  // the size of the current trace file
};
static_assert(sizeof(PerformanceMonitorRuntimeState) == 8);

struct IPerformanceMonitor : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xee319d8e;
  // slot 3
  virtual yzo::result_t Reserved3() = 0;
  // slot 4
  virtual yzo::result_t GetRuntimeState(PerformanceMonitorRuntimeState* state) = 0;
};

namespace product::facade::tray {

struct IPerformanceSettings : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x36d656fa;
  // slot 3: hands the settings to the service manager; 0, or its failure.
  virtual yzo::result_t Set(const PerformanceMonitorServiceSettings& settings) = 0;
  // slot 4: the stored settings into settings; the service manager's result.
  virtual yzo::result_t Get(PerformanceMonitorServiceSettings& settings) = 0;
  // slot 5: the performance monitor's state, handed on unchanged.
  virtual yzo::result_t GetRuntimeState(PerformanceMonitorRuntimeState* state) = 0;
};

}  // namespace product::facade::tray
