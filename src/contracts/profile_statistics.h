#pragma once
// Periodic statistics of product profiles for subscribed clients. IProfileStatisticsMonitorEvents
// is asked for by no caller; its id is ours.
#include <cstdint>

#include "yzo/anyptr.h"
#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"

namespace product::facade {

struct IProfileStatisticsMonitorEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x2f7d91c3;
  // statistics is the record the product's settings service gives for the profile, unchanged.
  virtual yzo::result_t OnStatistics(const yzo::types::basic_string_t<char>& profile,
                                     const yzo::anyptr& statistics) = 0;
};

struct IProfileStatisticsMonitorEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xbd6be075;
  // A subscriber holds one subscription: to one profile, every interval seconds.
  virtual yzo::result_t Subscribe(IProfileStatisticsMonitorEvents* subscriber,
                                  const yzo::types::basic_string_t<char>& profile, std::uint32_t interval) = 0;
  virtual yzo::result_t Unsubscribe(IProfileStatisticsMonitorEvents* subscriber) = 0;
};

struct IProfileStatisticsMonitorController : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xa90ed546;
  // Sends the subscriber its profile's statistics now.
  virtual yzo::result_t Refresh(IProfileStatisticsMonitorEvents* subscriber) = 0;
};

}  // namespace product::facade
