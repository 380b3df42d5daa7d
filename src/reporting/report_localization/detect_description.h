#pragma once
// Detections: the records of a detected object, plain or in the context of an application, and
// their full and compact descriptions.
#include <cstdint>

#include "reporting/report_localization/formating.h"
#include "reporting/report_localization/report_event_details.h"

namespace report_localization {

// The detection fields that every detection record begins with; the task is the header's.
struct DetectEventFields : ReportEventDetails {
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

struct DetectEventDetails : DetectEventFields {
  static constexpr std::uint32_t kTypeId = 0x3b04551d;
  static constexpr const char* kTypeName = "DetectEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers
};

// A detection made in the context of an application: the layout of eight record types.
struct ApplicationDetectEventDetails : DetectEventFields {
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers
  ApplicationInfo application{};                   // applicationType Remote marks a remote connection
  RemoteSessionInfo remoteSession{};               // read for a remote application only
};

template <std::uint32_t TypeId>
struct ApplicationDetectEventRecord : ApplicationDetectEventDetails {
  static constexpr std::uint32_t kTypeId = TypeId;
  static constexpr const char* kTypeName = "ApplicationDetectEventDetails";
};

// A detection by the intrusion prevention whose reason is a resource group.
struct HipsResourceEventDetails : ApplicationDetectEventDetails {
  static constexpr std::uint32_t kTypeId = 0x41e282ab;
  static constexpr const char* kTypeName = "HipsResourceEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  text_t resourceGroup;  // a key of "report\resource_group", or a name of its own
};

// The result of the anti-virus scan of an application by the intrusion prevention.
struct HipsScanResultEventDetails : ApplicationDetectEventDetails {
  static constexpr std::uint32_t kTypeId = 0xd628f5c5;
  static constexpr const char* kTypeName = "HipsScanResultEventDetails";
};

// The rows of a detection on "report\description_rows".
void DescribeDetectEvent(text_t& out, ILocalizerCache& cache, const DetectEventDetails& record);
// The application's rows, the user, the remote session of a remote application, then the rows of
// the detection.
void DescribeApplicationDetectEvent(text_t& out, ILocalizerCache& cache, const ApplicationDetectEventDetails& record);
// As an application's detection, the reason being the worded resource group.
void DescribeHipsResourceEvent(text_t& out, ILocalizerCache& cache, const HipsResourceEventDetails& record);
// As an application's detection, the reason saying what the scan of the application found.
void DescribeHipsScanResultEvent(text_t& out, ILocalizerCache& cache, const HipsScanResultEventDetails& record);
// The compact description of any detection record: the result first, the object's path and
// name as one value, and none of the event, component, danger or object-type rows.
void DescribeShortDetectEvent(text_t& out, ILocalizerCache& cache, const DetectEventFields& record);

}  // namespace report_localization
