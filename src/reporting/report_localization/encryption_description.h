#pragma once
// Data wiping and encryption events: the records of one wiped object, of a wipe run's counts, of
// full-disk and of file-level encryption, and their descriptions.
#include <cstdint>

#include "reporting/report_localization/formating.h"
#include "reporting/report_localization/report_event_details.h"

namespace report_localization {

struct WipeObjectEventDetails : ReportEventDetails {
  static constexpr std::uint32_t kTypeId = 0xaab16440;
  static constexpr const char* kTypeName = "WipeObjectEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  text_t userName;
  enUserOrigin userOrigin{};
  yzo::result_t resultCode = yzo::eOk;  // of wiping the object; negative is an error
  product::task::wipe::ObjectType wipeObjectType{};
  text_t wipeObjectPath;
};

struct WipeSummaryEventDetails : ReportEventDetails {
  static constexpr std::uint32_t kTypeId = 0xdeefa872;
  static constexpr const char* kTypeName = "WipeSummaryEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  text_t userName;
  enUserOrigin userOrigin{};
  std::uint64_t processedCount = 0;
  std::uint64_t deletedCount = 0;
  std::uint64_t failedCount = 0;  // objects whose deletion failed
};

// The fields that both encryption records begin with; 0 in an enumeration is "none".
struct EncryptionEventHead : ReportEventDetails {
  text_t userName;
  enUserOrigin userOrigin{};
  EncryptionEvents::OperationType::Type operation{};
  EncryptionEvents::ReasonType::Type reason{};
  text_t deviceId;
  text_t deviceName;
  EncryptionEvents::DiskType::Type diskType{};
};

struct DiskEncryptionEventDetails : EncryptionEventHead {
  static constexpr std::uint32_t kTypeId = 0xe3e2d86a;
  static constexpr const char* kTypeName = "DiskEncryptionEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  std::uint64_t pbaEventTime = 0;  // FILETIME of the pre-boot authentication event; 0 is none
  text_t pbaLogin;                 // the account used at pre-boot authentication
  text_t failArea;                 // where the operation failed
  text_t incompatiblePatchId;      // a system patch that is incompatible with the encryption
};

struct FileEncryptionEventDetails : EncryptionEventHead {
  static constexpr std::uint32_t kTypeId = 0x3007c3df;
  static constexpr const char* kTypeName = "FileEncryptionEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  text_t filePath;
  text_t applicationPath;
  std::uint32_t encryptionTypeFlag = 0;  // not 0: the description names file-level encryption
};

void DescribeWipeObjectEvent(text_t& out, ILocalizerCache& cache, const WipeObjectEventDetails& record);
void DescribeWipeSummaryEvent(text_t& out, ILocalizerCache& cache, const WipeSummaryEventDetails& record);
// The encryption descriptions word only the fields that are set: a value 0 or an empty text is
// never looked up, so it cannot fail the description.
void DescribeDiskEncryptionEvent(text_t& out, ILocalizerCache& cache, const DiskEncryptionEventDetails& record);
void DescribeFileEncryptionEvent(text_t& out, ILocalizerCache& cache, const FileEncryptionEventDetails& record);

}  // namespace report_localization
