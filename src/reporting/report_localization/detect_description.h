#pragma once
// Detections: the record of a detected object and its description.
#include <cstdint>

#include "reporting/report_localization/formating.h"
#include "reporting/report_localization/report_event_details.h"

namespace report_localization {

struct DetectEventDetails : ReportEventDetails {
  static constexpr std::uint32_t kTypeId = 0x3b04551d;
  static constexpr const char* kTypeName = "DetectEventDetails";

  text_t userName;  // account of the user concerned
  enUserOrigin userOrigin{};
  product::subsystem::reporting::DetectType detectType{};
  text_t detectName;  // the detected threat
  enVerdict verdict{};
  avengine::DetectDanger::Enum detectDanger{};
  avengine::DetectStatus::Enum detectStatus{};
  enDecisionReason decisionReason{};
  enObjType objectType{};
  text_t objectName;
  text_t objectPath;
  yzo::types::vector_t<std::uint8_t> sha256;  // empty when unknown
  yzo::types::vector_t<std::uint8_t> md5;
  std::uint32_t basesTime = 0;  // release of the anti-virus databases, seconds since 1970; 0 when absent
};

// The rows of a detection on "report\description_rows".
void DescribeDetectEvent(text_t& out, ILocalizerCache& cache, const DetectEventDetails& record);

}  // namespace report_localization
