#pragma once
// The components statistics the tray shows, and the product services they are counted from: the
// cloud reputation service's settings and the encryption components' states.
#include <cstdint>

#include "yzo/interfaces.h"

struct cVnZunInfoProviderSettings;

namespace product::facade::tray {

struct ComponentGroupCounters {
  std::uint32_t zun;  // 1 when the cloud reputation service runs
  std::uint32_t protectionAndControl;
  std::uint32_t encryption;
  bool operator==(const ComponentGroupCounters&) const = default;
};

struct ComponentsStatistics {
  std::uint32_t enabled;
  std::uint32_t paused;  // switched on, not running
  ComponentGroupCounters running;
  std::uint32_t all;
  bool operator==(const ComponentsStatistics&) const = default;
};
static_assert(sizeof(ComponentsStatistics) == 24);

struct IComponentsStatisticsController : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x722d0a3b;
  // Hands the kept count to every subscriber again, changed or not.
  virtual yzo::result_t RefreshStatistics() = 0;
};

struct IComponentsStatisticsEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x83a180ac;
  virtual yzo::result_t OnChanged(const ComponentsStatistics* statistics) = 0;
};

struct IComponentsStatisticsEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xa8a82e48;
  virtual yzo::result_t Subscribe(IComponentsStatisticsEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IComponentsStatisticsEvents* subscriber) = 0;
};

// The cloud reputation service's settings. Table entries count from 1 (AddRef); GetSettings is
// the fifth, the fourth is not used by the module.
struct IZunSettingsSource : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x2ecf01c1;
  virtual yzo::result_t Reserved4() = 0;
  virtual yzo::result_t GetSettings(cVnZunInfoProviderSettings* settings) = 0;
};

}  // namespace product::facade::tray

namespace product::encryption_common {

struct EncryptionComponentStatus {
  std::uint32_t status;  // 0 to 5
  bool flag;
};

// Three encryption components, each with its status.
struct EncryptionStatusRecord {
  EncryptionComponentStatus entries[3];
};
static_assert(sizeof(EncryptionStatusRecord) == 24);

struct IEncryptionStatusProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x178b7755;
  virtual yzo::result_t GetStatus(EncryptionStatusRecord* status) = 0;
};

}  // namespace product::encryption_common
