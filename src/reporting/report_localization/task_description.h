#pragma once
// Task events (a task of the product started, ended, failed) and keyboard authorization events:
// their records and descriptions.
#include <cstdint>

#include "reporting/report_localization/formating.h"
#include "reporting/report_localization/report_event_details.h"
#include "yzo/result.h"

namespace report_localization {

// The layout that the 22 task record types share; the task is the header's.
struct TaskEventDetails : ReportEventDetails {
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers
  text_t userName;
  enUserOrigin userOrigin{};
  text_t applicationName;  // the application the event concerns
  text_t applicationPath;
  yzo::result_t resultCode = yzo::eOk;  // the task's result; a failure has the top bit set
  enVerdict verdict{};
  enDecisionReason decisionReason{};
};

// A task record type without scan settings.
template <std::uint32_t TypeId>
struct TaskEventRecord : TaskEventDetails {
  static constexpr std::uint32_t kTypeId = TypeId;
  static constexpr const char* kTypeName = "TaskEventDetails";
};

// A task record type of a scanning task, which carries the task's scan settings.
// The task records of scanning tasks: a task record and the scan settings.
struct ScanTaskEventDetails : TaskEventDetails {
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  ScanSettings scanSettings{};
};

template <std::uint32_t TypeId>
struct ScanTaskEventRecord : ScanTaskEventDetails {
  static constexpr std::uint32_t kTypeId = TypeId;
  static constexpr const char* kTypeName = "TaskEventDetails";
};

struct KeyboardEventDetails : ReportEventDetails {
  static constexpr std::uint32_t kTypeId = 0x2bee1938;
  static constexpr const char* kTypeName = "KeyboardEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  text_t keyboardVendor;
  text_t keyboardPath;  // device path
  text_t keyboardName;  // the keyboard's description
  enVerdict verdict{};  // outcome of the authorization
  text_t userName;
  enUserOrigin userOrigin{};
};

// The rows of a task event; settings is the task's scan-settings text (empty for the tasks that
// do not scan).
void DescribeTaskEvent(text_t& out, ILocalizerCache& cache, const TaskEventDetails& record, const text_t& settings);
// The keyboard (vendor, name, path), the user and the result of its authorization.
void DescribeKeyboardEvent(text_t& out, ILocalizerCache& cache, const KeyboardEventDetails& record);

}  // namespace report_localization
