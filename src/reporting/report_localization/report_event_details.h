#pragma once
// The details records of report events (the ReportEventDetails family), carried in a yzo::anyptr
// and told apart by the type id of their descriptor. Every record derives from ReportEventDetails,
// so it begins with the event id; a record type R names its type id (R::kTypeId) and its type name
// (R::kTypeName), and ReportRecord<R> gives its descriptor. A kind of event is one header with its
// records and one source with its description builder.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "reporting/report_localization/event_ids.h"
#include "reporting/report_localization/report_enums.h"
#include "yzo/allocator.h"
#include "yzo/anyptr.h"
#include "yzo/anyptr_helpers.h"
#include "yzo/exception.h"
#include "yzo/serialization.h"

namespace report_localization {

// The fields every record begins with.
struct ReportEventDetails {
  enNotifyIds eventId{};
  enNotifySeverity severity{};
  enTaskID taskId{};
  std::uint32_t reserved = 0;                   // keeps the time stamp at its 8-byte place
  std::uint64_t timestamp = ~std::uint64_t(0);  // FILETIME; all ones when unset
};
static_assert(sizeof(ReportEventDetails) == 24);
static_assert(offsetof(ReportEventDetails, eventId) == 0);
static_assert(offsetof(ReportEventDetails, severity) == 4);
static_assert(offsetof(ReportEventDetails, taskId) == 8);
static_assert(offsetof(ReportEventDetails, timestamp) == 16);

// The fields that every record begins with, as the host's serializers read and write them.
inline constexpr yzo::SerFieldDescriptor kReportEventDetailsFields[] = {
    yzo::SerField(yzo::eSerUInt32, "eventId", 0, offsetof(ReportEventDetails, eventId), sizeof(enNotifyIds)),
    yzo::SerField(yzo::eSerUInt32, "severity", 0, offsetof(ReportEventDetails, severity), sizeof(enNotifySeverity)),
    yzo::SerField(yzo::eSerUInt32, "taskId", 0, offsetof(ReportEventDetails, taskId), sizeof(enTaskID)),
    yzo::SerField(yzo::eSerUInt64, "timestamp", 0, offsetof(ReportEventDetails, timestamp), sizeof(std::uint64_t)),
    yzo::SerFieldTableEnd(),
};

// The static descriptor of record type R: its field table is R::kFields (the nearest one that R or
// a base declares: a record declares its own when it adds fields), or the leading fields for a
// record without one.
template <class R>
struct ReportRecord {
  static constexpr const yzo::SerFieldDescriptor* Fields() noexcept {
    if constexpr (requires { R::kFields; })
      return R::kFields;
    else
      return kReportEventDetailsFields;
  }
  static constinit inline yzo::SerObjDescriptorImpl<R> operations{};
  static constinit inline const yzo::SerObjDescriptor descriptor{R::kTypeId, R::kTypeName, sizeof(R), Fields(),
                                                                 &operations};
};

// A holder of a copy of record made in a block of allocator (null: the process heap).
template <class R>
yzo::anyptr MakeReportEvent(const R& record, yzo::IAllocator* allocator = nullptr) {
  const yzo::abi_v1_allocator memory(allocator);
  void* block = ReportRecord<R>::operations.Create(&record, allocator);
  if (!block) throw std::bad_alloc();
  return yzo::anyptr(block, &ReportRecord<R>::descriptor, memory);
}

}  // namespace report_localization
