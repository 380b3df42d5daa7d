#pragma once
// The value formatters of report descriptions: dates, addresses, hashes, numbers, sizes, error
// codes and protocols, the row groups that many descriptions share, and the scan-settings texts.
// A formatter that returns an empty text leaves its row out of the description.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "reporting/report_localization/description_localizer.h"
#include "reporting/report_localization/map_localizer.h"
#include "reporting/report_localization/report_enums.h"
#include "yzo/types/vector.h"

namespace report_localization {

using product::localization::ILocalizer;
using product::localization::ILocalizerCache;
using product::localization::LocalizationParams;
using text_t = product::localization::text_t;

// An IPv4 or IPv6 address of a details record.
struct IpAddress {
  std::uint64_t ipv6High;  // groups 1 to 4, group 1 in the top 16 bits
  std::uint64_t ipv6Low;   // groups 5 to 8
  std::uint32_t ipv4;      // first octet in the top byte
  std::uint32_t version;   // 4 or 6
};
static_assert(sizeof(IpAddress) == 24);
static_assert(offsetof(IpAddress, ipv6Low) == 8);
static_assert(offsetof(IpAddress, ipv4) == 16);
static_assert(offsetof(IpAddress, version) == 20);

// The remote Windows session of a details record.
struct RemoteSessionInfo {
  std::uint32_t reserved[2];  // not read by the descriptions
  std::uint64_t sessionId;
  text_t hostName;
  text_t hostIpAddress;
};
static_assert(sizeof(RemoteSessionInfo) == 80);
static_assert(offsetof(RemoteSessionInfo, sessionId) == 8);
static_assert(offsetof(RemoteSessionInfo, hostName) == 16);
static_assert(offsetof(RemoteSessionInfo, hostIpAddress) == 48);

// The application of a details record.
struct ApplicationInfo {
  product::subsystem::reporting::ApplicationType applicationType;
  std::uint32_t reserved;  // not read by the descriptions
  std::uint64_t pid;
  text_t name;
  text_t path;
};
static_assert(sizeof(ApplicationInfo) == 80);
static_assert(offsetof(ApplicationInfo, pid) == 8);
static_assert(offsetof(ApplicationInfo, name) == 16);
static_assert(offsetof(ApplicationInfo, path) == 48);

// The scan settings that the task records of scanning tasks carry; each settings text reads the
// values of its kind of task.
struct ScanSettings {
  product::subsystem::reporting::SettingsLevel settingsLevel;
  product::subsystem::reporting::HeuristicLevel heuristicLevel;
  product::subsystem::reporting::WorkingMode workingMode;
  product::subsystem::reporting::ScanAction scanAction;
  product::subsystem::reporting::AntiphisingState antiphishingState;
  product::subsystem::reporting::MailScope mailScope;
  product::subsystem::reporting::MailAttachmentFilter attachmentFilter;
  product::subsystem::reporting::EmbeddingIntoSystem embeddingIntoSystem;
  bool useTechnologies;  // the two scan technologies are switched on and off together
  bool checkWmuf;
};

// The localizer of a section; throws what the cache throws.
std::shared_ptr<ILocalizer> GetLocalizer(ILocalizerCache& cache, const text_t& section);
// A DescriptionLocalizer on "report\description_rows" with the separator "\r\n": where every
// description builder starts.
DescriptionLocalizer OpenDescriptionRows(ILocalizerCache& cache);

// Seconds since 1970-01-01 UTC as local date and time; 0 or a time Windows cannot convert: empty.
text_t FormatUnixTime(std::uint32_t seconds);
// A FILETIME as local date and time; 0 or a time Windows cannot convert: empty.
text_t FormatFileTime(const std::uint64_t& fileTime);
// A dotted quad or the IPv6 text; a version other than 4 or 6 throws yzo::CheckFailedException.
text_t FormatIpAddress(const IpAddress& address);
// Upper-case hexadecimal, two digits per byte.
text_t BytesToHex(const yzo::types::vector_t<std::uint8_t>& bytes);
// Decimal digits; 0: empty.
text_t FormatUInt64(std::uint64_t value);
// The C library's multibyte conversion; std::bad_cast for text that does not convert.
text_t NarrowToWide(const std::string& text);
// The same, appended to out.
void AppendNarrowToWide(text_t& out, std::string_view text);
LocalizationParams::value_type MakeParam(const text_t& name, const text_t& value);
text_t JoinTexts(std::span<const text_t> texts, const text_t& separator);

// The worded error of a failure code from "report\system_error" (key Error_0x%08x, else
// Error_Other with ErrorCode); a code >= 0: empty.
text_t FormatSystemError(ILocalizerCache& cache, std::int32_t code);
text_t FormatSystemErrorWithParams(ILocalizerCache& cache, std::int32_t code, const LocalizationParams& params);
// The updater's own text of the code from "report\updater_error", else the system error text.
text_t FormatUpdaterError(ILocalizerCache& cache, std::uint32_t code);
text_t FormatIncompatiblePatchReason(ILocalizerCache& cache, const text_t& patchId);
// Key Protocol_<protocol>, or EthProtocol_<ethernetProtocol> for protocol 255, in the caller's section.
text_t FormatProtocol(ILocalizer& localizer, std::uint8_t protocol, std::uint16_t ethernetProtocol);
// The byte count in bytes, KB, MB or GB worded by "report\updater_params"; 0: empty.
text_t FormatSize(ILocalizerCache& cache, std::uint32_t bytes);
// The size key of a dimension (0 bytes to 4 terabytes); another throws yzo::CheckFailedException.
const char16_t* SizeDimensionKey(std::uint32_t dimension);

// Row "UserInfo" with UserName and UserOrigin; nothing for an empty user name.
void AddUserInfoRow(DescriptionLocalizer& description, const text_t& userName, const text_t& userOrigin);
void AddRemoteSessionRows(DescriptionLocalizer& description, const RemoteSessionInfo& session);
void AddApplicationRows(DescriptionLocalizer& description, const ApplicationInfo& application);

// The scan-settings texts of task events: rows of "report\scan_options_text" joined by that
// section's "Separator".
using ScanSettingsText = text_t (*)(ILocalizerCache& cache, const ScanSettings& settings);
DescriptionLocalizer OpenScanOptionsLocalizer(ILocalizerCache& cache);
text_t EmptySettingsText(ILocalizerCache& cache, const ScanSettings& settings);
text_t FormatFileScanSettings(ILocalizerCache& cache, const ScanSettings& settings);
text_t FormatWebScanSettings(ILocalizerCache& cache, const ScanSettings& settings);
text_t FormatMailScanSettings(ILocalizerCache& cache, const ScanSettings& settings);
text_t FormatBasicScanSettings(ILocalizerCache& cache, const ScanSettings& settings);

}  // namespace report_localization
