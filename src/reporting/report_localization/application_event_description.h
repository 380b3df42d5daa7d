#pragma once
// Events about an application and the objects it touched: the records of application and
// object events, storage clean-ups, secure-desktop requests, application operations and SSL
// connections, and their descriptions.
#include <cstdint>

#include "reporting/report_localization/formating.h"
#include "reporting/report_localization/report_event_details.h"

namespace report_localization {

struct ApplicationObjectEventDetails : ReportEventDetails {
  static constexpr std::uint32_t kTypeId = 0xf92831e6;
  static constexpr const char* kTypeName = "ApplicationObjectEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  text_t applicationName;
  text_t applicationPath;
  enObjType objectType{};
  text_t objectName;
  text_t objectPath;
  text_t object;                        // the object as one text
  yzo::result_t resultCode = yzo::eOk;  // of the operation; negative is an error
  text_t userName;
  enUserOrigin userOrigin{};
};

// The head that the records of application events share after the event's own fields.
struct ApplicationEventHead : ReportEventDetails {
  ApplicationInfo application{};  // process id, name and path
  text_t applicationText;         // a further text about the application, shown unchanged
  text_t userName;
  enUserOrigin userOrigin{};
};

struct ClearStorageEventDetails : ApplicationEventHead {
  static constexpr std::uint32_t kTypeId = 0xb55a44ec;
  static constexpr const char* kTypeName = "ClearStorageEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  ClearStorageIDs storageId{};  // the storage that was cleared
};

struct SecureDesktopEventDetails : ApplicationEventHead {
  static constexpr std::uint32_t kTypeId = 0x06d31df8;
  static constexpr const char* kTypeName = "SecureDesktopEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  tovzel_common::secure_desktop_request_reason::Enum requestReason{};  // why credentials were asked
  product::subsystem::reporting::InputCredentialResult credentialResult{};
};

struct ApplicationEventDetails : ApplicationEventHead {
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers
  text_t object;
};

// The two record types of application events: one layout under two type ids.
template <std::uint32_t TypeId>
struct ApplicationEventRecord final : ApplicationEventDetails {
  static constexpr std::uint32_t kTypeId = TypeId;
  static constexpr const char* kTypeName = "ApplicationEventDetails";
};
using ApplicationEventRecordA = ApplicationEventRecord<0xba8688a5>;
using ApplicationEventRecordB = ApplicationEventRecord<0xfd3cb1ba>;

struct ApplicationFunctionEventDetails : ApplicationEventHead {
  static constexpr std::uint32_t kTypeId = 0x6f218b57;
  static constexpr const char* kTypeName = "ApplicationFunctionEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  text_t module;  // the application's module that performed the operation
  product::subsystem::reporting::AppResult functionCode{};
  text_t object;
};

struct SslConnectionEventDetails : ApplicationEventHead {
  static constexpr std::uint32_t kTypeId = 0xedb2aab9;
  static constexpr const char* kTypeName = "SslConnectionEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  text_t object;
  std::uint32_t sslError = 0;  // 0: an incorrect certificate, 1: a decoding error
};

void DescribeApplicationObjectEvent(text_t& out, ILocalizerCache& cache, const ApplicationObjectEventDetails& record);
// The "Object" row names the cleared storage only for the report clean-up event.
void DescribeClearStorageEvent(text_t& out, ILocalizerCache& cache, const ClearStorageEventDetails& record);
void DescribeSecureDesktopEvent(text_t& out, ILocalizerCache& cache, const SecureDesktopEventDetails& record);
void DescribeApplicationEvent(text_t& out, ILocalizerCache& cache, const ApplicationEventDetails& record);
void DescribeApplicationFunctionEvent(text_t& out, ILocalizerCache& cache,
                                      const ApplicationFunctionEventDetails& record);
void DescribeSslConnectionEvent(text_t& out, ILocalizerCache& cache, const SslConnectionEventDetails& record);

}  // namespace report_localization
