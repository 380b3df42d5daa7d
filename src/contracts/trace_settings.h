#pragma once
// The product's trace settings as the user interface sees them, and the service that reads, writes
// and watches them. ITraceSettingsEvents is asked for by no caller; its id is ours.
#include <cstdint>

#include "yzo/interfaces.h"

namespace product::facade::tray {

enum class TraceState : std::uint32_t {
  Disabled = 0,
  Enabled = 1,
  EnabledWithRotation = 2,
};

struct TraceSettings {
  TraceState traceState;
  std::uint32_t traceLevel;
  std::uint32_t maxRotationFileCount;
  std::uint32_t maxRotationFileSizeInMb;
};
static_assert(sizeof(TraceSettings) == 16);

struct ITraceSettings : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x8743b432;
  virtual yzo::result_t Set(const TraceSettings& settings) = 0;
  virtual yzo::result_t Get(TraceSettings* settings) = 0;
};

struct ITraceSettingsEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xee7d540b;
  // On the registry monitor's thread; the subscriber must not release the last reference to the
  // service from here.
  virtual yzo::result_t OnChanged(const TraceSettings& settings) = 0;
};

struct ITraceSettingsEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x76118a44;
  virtual yzo::result_t Subscribe(ITraceSettingsEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(ITraceSettingsEvents* subscriber) = 0;
};

}  // namespace product::facade::tray
