#pragma once
// Updater events: the records of an update of one object and of an update task's event, and
// their descriptions, whose error codes are worded with the updater's own error texts.
#include <cstdint>

#include "reporting/report_localization/formating.h"
#include "reporting/report_localization/report_event_details.h"
#include "reporting/report_localization/task_description.h"

namespace report_localization {

struct UpdateEventDetails : ReportEventDetails {
  static constexpr std::uint32_t kTypeId = 0xeac52391;
  static constexpr const char* kTypeName = "UpdateEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  text_t userName;
  enUserOrigin userOrigin{};
  text_t detectName;  // a result name, shown unchanged
  product_platform::updater_verdict::Enum updaterVerdict{};
  enDecisionReason decisionReason{};
  text_t objectName;
  enObjType objectType{};
  std::uint64_t releaseDate = 0;  // FILETIME of the update's release; 0 is none
  std::uint32_t size = 0;         // in bytes; 0 is none
  std::uint32_t errorCode = 0;    // the updater's error code
  product::subsystem::reporting::UpdateSource updateSource{};
};

// A task event of the updater: the task records' layout, with a result code that is an updater
// error.
struct UpdateTaskEventDetails : TaskEventDetails {
  static constexpr std::uint32_t kTypeId = 0x3e1fff07;
  static constexpr const char* kTypeName = "UpdateTaskEventDetails";
};

void DescribeUpdateEvent(text_t& out, ILocalizerCache& cache, const UpdateEventDetails& record);
void DescribeUpdateTaskEvent(text_t& out, ILocalizerCache& cache, const UpdateTaskEventDetails& record);

}  // namespace report_localization
