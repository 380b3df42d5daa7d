#pragma once
// The event-log notifier's two ways in: events whose text the caller has, and report events whose
// description the notifier builds.
#include <cstdint>

#include "yzo/anyptr.h"
#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"

namespace product {

struct IEventLogNotifier : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xb208f1ff;
  // severity is an enNotifySeverity value; 0 even when the event log refuses the entry.
  virtual yzo::result_t Write(std::uint32_t eventId, std::uint32_t severity,
                              const yzo::types::basic_string_t<char16_t>& text) = 0;
};

}  // namespace product

namespace product::subsystem::reporting {

struct IEventLogHandler : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x4b6911aa;
  // event holds a report event's details record; 0 even when the event log refuses the entry.
  virtual yzo::result_t Handle(const yzo::anyptr& event) = 0;
};

}  // namespace product::subsystem::reporting
