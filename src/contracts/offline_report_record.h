#pragma once
// The record that the connector's offline report store keeps in each row: a report event and the
// description computed when it was first handled. The host's meta-information provider registers
// its descriptor under kTypeId; the store holds it as the text the host's serializer writes.
#include <cstddef>
#include <cstdint>

#include "yzo/anyptr.h"
#include "yzo/serialization.h"
#include "yzo/types/basic_string.h"

namespace product_connector_facade {

struct OfflineReportRecord {
  static constexpr std::uint32_t kTypeId = 0x68ee90e7;

  yzo::anyptr event;  // a ReportEventDetails record of any type
  yzo::types::basic_string_t<char16_t> description;
};
static_assert(offsetof(OfflineReportRecord, event) == 0);
static_assert(offsetof(OfflineReportRecord, description) == 12);

inline constexpr yzo::SerFieldDescriptor kOfflineReportRecordFields[] = {
    yzo::SerField(yzo::eSerAnyPtr, "event", 0, offsetof(OfflineReportRecord, event), sizeof(yzo::anyptr)),
    yzo::SerField(yzo::eSerWideString, "description", 0, offsetof(OfflineReportRecord, description),
                  sizeof(OfflineReportRecord::description)),
    yzo::SerFieldTableEnd(),
};
inline constinit yzo::SerObjDescriptorImpl<OfflineReportRecord> kOfflineReportRecordOperations{};
inline constexpr yzo::SerObjDescriptor kOfflineReportRecordDescriptor{
    OfflineReportRecord::kTypeId, "OfflineReportRecord", sizeof(OfflineReportRecord), kOfflineReportRecordFields,
    &kOfflineReportRecordOperations};

}  // namespace product_connector_facade
