#pragma once
// Rule-based events: an adaptive anomaly rule that fired, and the application control's judgement
// of an application; their records and descriptions.
#include <cstdint>

#include "reporting/report_localization/detect_description.h"
#include "reporting/report_localization/formating.h"
#include "reporting/report_localization/report_event_details.h"

namespace report_localization {

// The detection fields come first, so that the compact detection description reads them.
struct AdaptiveAnomalyEventDetails : DetectEventFields {
  static constexpr std::uint32_t kTypeId = 0xacb38efd;
  static constexpr const char* kTypeName = "AdaptiveAnomalyEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  text_t ruleName;
  // Carried for the administration server's complaint form; their meaning is the producer's.
  std::uint32_t ruleValue = 0;
  text_t ruleValueText;
  text_t sourceProcess;      // the process that acted
  text_t sourceProcessHash;  // hashes are texts, shown as they are
  text_t sourceObject;
  text_t sourceObjectHash;
  text_t targetProcess;  // the process acted upon
  text_t targetProcessHash;
  text_t targetObject;
  text_t targetObjectHash;
};

// The layout that the two application control record types share; the record carries no task.
struct AppControlEventDetails : ReportEventDetails {
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers
  text_t objectName;                               // the application's file
  text_t objectVersion;
  text_t productName;
  text_t objectPath;  // folder of the file
  text_t vendorName;
  text_t sha256Text;  // already as text
  text_t applicationName;
  std::uint64_t applicationValue = 0;  // carried for the complaint form; the producer's meaning
  text_t qoCategoryName;
  product::subsystem::reporting::EacQOCategorySource qoCategorySource{};
  text_t userName;
  enUserOrigin userOrigin{};
  text_t ruleCategory;  // the matching rule's own category; may be empty
  product::subsystem::reporting::EacRuleSpecificCategory ruleSpecificCategory{};  // when ruleCategory is empty
  product::subsystem::reporting::EacRuleTesting ruleTesting{};
  product::subsystem::reporting::EacResult result{};
  product::subsystem::reporting::EacReportComment reportComment{};
};

template <std::uint32_t TypeId>
struct AppControlEventRecord : AppControlEventDetails {
  static constexpr std::uint32_t kTypeId = TypeId;
  static constexpr const char* kTypeName = "AppControlEventDetails";
};

// The rule and the source and target processes and objects; none of the detection's rows.
void DescribeAdaptiveAnomalyEvent(text_t& out, ILocalizerCache& cache, const AdaptiveAnomalyEventDetails& record);
// The file, its product and category, the user, the result and the rule's category and type.
void DescribeAppControlEvent(text_t& out, ILocalizerCache& cache, const AppControlEventDetails& record);

}  // namespace report_localization
