#pragma once
// The state of the administration connector's connection to its server: the connector reports
// each change through IConnectionEvents, and components follow them through the subscription.
#include <cstdint>

#include "yzo/interfaces.h"

namespace product::facade {

enum enConnectionState : std::uint32_t {
  eConnectionConnecting = 0,
  eConnectionConnected = 1,
  eConnectionClosing = 2,
  eConnectionClosed = 3,
  eConnectionAbnormalClosed = 4,
};

struct IConnectionEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x39df45f9;
  // Both states are enConnectionState values.
  virtual yzo::result_t OnStateChanged(std::uint32_t currentState, std::uint32_t newState) = 0;
};

struct IConnectionEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x3dec3940;
  virtual yzo::result_t Subscribe(IConnectionEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IConnectionEvents* subscriber) = 0;
};

}  // namespace product::facade
