#pragma once
// Service events, seen through the application that used the service or through the service's
// address, and events whose details carry a ready-made description: the records and their
// descriptions.
#include <cstdint>

#include "reporting/report_localization/formating.h"
#include "reporting/report_localization/report_event_details.h"

namespace report_localization {

struct ServiceApplicationEventDetails : ReportEventDetails {
  static constexpr std::uint32_t kTypeId = 0x3cd6bbce;
  static constexpr const char* kTypeName = "ServiceApplicationEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  ApplicationInfo application{};  // the application that used the service
  enVerdict verdict{};            // what the reporting component decided
  text_t serviceName;
  text_t groupName;  // the group the service belongs to
};

struct ServiceUrlEventDetails : ReportEventDetails {
  static constexpr std::uint32_t kTypeId = 0x88cc8f99;
  static constexpr const char* kTypeName = "ServiceUrlEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  enVerdict verdict{};
  text_t serviceName;
  text_t groupName;
  text_t serviceUrl;  // the address through which the service was reached
};

struct DescriptionEventDetails : ReportEventDetails {
  static constexpr std::uint32_t kTypeId = 0x306870ea;
  static constexpr const char* kTypeName = "DescriptionEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  text_t userName;
  enUserOrigin userOrigin{};
  text_t description;  // already worded by the event's source
};

// The service descriptions end with the row "Result", whose template gets the worded verdict as
// "ResultDescription".
void DescribeServiceApplicationEvent(text_t& out, ILocalizerCache& cache, const ServiceApplicationEventDetails& record);
void DescribeServiceUrlEvent(text_t& out, ILocalizerCache& cache, const ServiceUrlEventDetails& record);
void DescribeDescriptionEvent(text_t& out, ILocalizerCache& cache, const DescriptionEventDetails& record);

}  // namespace report_localization
