/*
 * Turns the values of report events into localized text. Each public resolver binds one type to a
 * section and, where needed, a key prefix, and passes both to a shared template. That template
 * gets the section's localizer from the cache, converts the value to text, joins prefix and text
 * into a key and lets the localizer fill in the result. The only state kept here is the section
 * names, each built at first use; the cache belongs to the caller. Yes and no take a shorter path
 * with fixed keys.
 */
#include "reporting/report_localization/report_value_resolvers.h"

namespace report_localization {

namespace {

// A section's name as the cache takes it, made once (at first use) rather than on every call.
template <const char16_t* Name>
const text_t& SectionName() {
  // Each section constant makes its own instance of this function and so its own static string.
  // The language guarantees that it is initialised once even when threads arrive together, and the
  // returned reference stays valid after the call.
  static const text_t name(Name);
  return name;
}

// One resolver: the section is asked for before the value is converted; the key is the prefix
// followed directly by the widened converter text.
template <const char16_t* Section, class E>
text_t ResolveValue(ILocalizerCache& cache, std::u16string_view prefix, const E& value,
                    const LocalizationParams& params) {
  // Held as a shared pointer for the whole call, so the localizer cannot go away between here and
  // Localize, whatever happens to the cache meanwhile.
  const std::shared_ptr<ILocalizer> localizer = GetLocalizer(cache, SectionName<Section>());
  // The leading :: restricts the lookup to the global namespace and turns off argument-dependent
  // lookup. A converter for a new type must therefore be declared globally and before this
  // template, which in practice means through the included header.
  const std::string name = ::ToString(value);
  // With the prefix "Wipe_" and a converter text "X" the key becomes "Wipe_X"; with an empty
  // prefix it is just "X". No separator is inserted, so a prefix has to bring its own underscore.
  text_t key(prefix);
  AppendNarrowToWide(key, name);
  text_t text;
  // The result is delivered through text, which starts empty. Should the localizer leave it
  // untouched, the caller receives an empty string.
  localizer->Localize(text, key, params);
  return text;
}

// The form for texts without parameters. The empty parameter object is a temporary that lives
// until the inner call has returned. Only Section is named in the call; E is deduced from the
// value.
template <const char16_t* Section, class E>
text_t ResolveValue(ILocalizerCache& cache, std::u16string_view prefix, const E& value) {
  return ResolveValue<Section>(cache, prefix, value, LocalizationParams());
}

// These arrays serve as template arguments, which requires static storage; a string literal could
// not be passed directly. The doubled backslash is an escape, so the section's name contains a
// single one.
constexpr char16_t kEventIds[] = u"report\\event_id";
constexpr char16_t kTaskIds[] = u"report\\task_id";
constexpr char16_t kApplicationTypes[] = u"report\\application_type";
constexpr char16_t kUserOrigins[] = u"report\\user_origin";
constexpr char16_t kDecisionReasons[] = u"report\\decision_reason";
constexpr char16_t kObjectTypes[] = u"report\\object_type";
constexpr char16_t kDetectDangers[] = u"report\\detect_danger";
constexpr char16_t kDetectStatuses[] = u"report\\detect_status";
constexpr char16_t kDetectTypes[] = u"report\\detect_type";
constexpr char16_t kVerdicts[] = u"report\\verdict";
// Two resolvers read this section without a prefix, for storage ids and for secure desktop
// requests. The texts of their converters must differ, or both would reach the same entry.
constexpr char16_t kStorageObjects[] = u"report\\object_name_by_event_id";
constexpr char16_t kCommon[] = u"report\\common";
// One section for eight enumerations, told apart by prefix. Without it, values of two settings
// with the same converter text would get the same key.
constexpr char16_t kScanOptions[] = u"report\\scan_options_text";
constexpr char16_t kAppFunctionCodes[] = u"report\\app_function_code";
constexpr char16_t kEncryptionCommon[] = u"report\\encryption_common";
constexpr char16_t kEncryptionReasons[] = u"report\\encryption_reason";
constexpr char16_t kWebCategories[] = u"report\\wc_categories";
constexpr char16_t kWebVerdicts[] = u"report\\wc_verdict";
constexpr char16_t kIdsParams[] = u"report\\ids_params";
constexpr char16_t kFirewallParams[] = u"report\\firewall_params";
constexpr char16_t kEacParams[] = u"report\\eac_params";
constexpr char16_t kUpdaterVerdicts[] = u"report\\updater_verdict";
constexpr char16_t kUpdaterSources[] = u"report\\updater_source";
// Shared by all seven device control resolvers with no prefix, so here the converter texts alone
// keep the keys apart.
constexpr char16_t kDeviceControlParams[] = u"report\\dc_params";

}  // namespace

// With no prefix the converter's text is the entire key. Renaming that text therefore means
// renaming the key in the section as well.
text_t ResolveEventId(ILocalizerCache& cache, enNotifyIds value) { return ResolveValue<kEventIds>(cache, u"", value); }
text_t ResolveTaskId(ILocalizerCache& cache, enTaskID value) { return ResolveValue<kTaskIds>(cache, u"", value); }
text_t ResolveApplicationType(ILocalizerCache& cache, reporting::ApplicationType value) {
  return ResolveValue<kApplicationTypes>(cache, u"", value);
}
text_t ResolveUserOrigin(ILocalizerCache& cache, enUserOrigin value) {
  return ResolveValue<kUserOrigins>(cache, u"", value);
}
text_t ResolveDecisionReason(ILocalizerCache& cache, enDecisionReason value) {
  return ResolveValue<kDecisionReasons>(cache, u"", value);
}
text_t ResolveObjectType(ILocalizerCache& cache, enObjType value) {
  return ResolveValue<kObjectTypes>(cache, u"", value);
}
text_t ResolveDetectDanger(ILocalizerCache& cache, avengine::DetectDanger::Enum value) {
  return ResolveValue<kDetectDangers>(cache, u"", value);
}
text_t ResolveDetectStatus(ILocalizerCache& cache, avengine::DetectStatus::Enum value) {
  return ResolveValue<kDetectStatuses>(cache, u"", value);
}
text_t ResolveDetectType(ILocalizerCache& cache, reporting::DetectType value) {
  return ResolveValue<kDetectTypes>(cache, u"", value);
}
text_t ResolveVerdict(ILocalizerCache& cache, enVerdict value) { return ResolveValue<kVerdicts>(cache, u"", value); }
text_t ResolveClearStorageId(ILocalizerCache& cache, ClearStorageIDs value) {
  return ResolveValue<kStorageObjects>(cache, u"", value);
}
text_t ResolveSecureDesktopRequestReason(ILocalizerCache& cache,
                                         tovzel_common::secure_desktop_request_reason::Enum value) {
  return ResolveValue<kStorageObjects>(cache, u"", value);
}
// Reads the common section, which also holds the "Yes" and "No" entries of ResolveYesNo; a
// converter text equal to either would share its entry.
text_t ResolveInputCredentialResult(ILocalizerCache& cache, reporting::InputCredentialResult value) {
  return ResolveValue<kCommon>(cache, u"", value);
}
text_t ResolveSettingsLevel(ILocalizerCache& cache, reporting::SettingsLevel value) {
  return ResolveValue<kScanOptions>(cache, u"SettingsLevel_", value);
}
text_t ResolveHeuristicLevel(ILocalizerCache& cache, reporting::HeuristicLevel value) {
  return ResolveValue<kScanOptions>(cache, u"HeuristicLevel_", value);
}
text_t ResolveWorkingMode(ILocalizerCache& cache, reporting::WorkingMode value) {
  return ResolveValue<kScanOptions>(cache, u"WorkingMode_", value);
}
text_t ResolveScanAction(ILocalizerCache& cache, reporting::ScanAction value) {
  return ResolveValue<kScanOptions>(cache, u"ScanAction_", value);
}
// The prefix is part of the stored key, so its spelling must match the section's entries exactly
// and cannot be changed here alone.
text_t ResolveAntiphisingState(ILocalizerCache& cache, reporting::AntiphisingState value) {
  return ResolveValue<kScanOptions>(cache, u"AntiphisingState_", value);
}
text_t ResolveMailScope(ILocalizerCache& cache, reporting::MailScope value) {
  return ResolveValue<kScanOptions>(cache, u"MailScope_", value);
}
text_t ResolveMailAttachmentFilter(ILocalizerCache& cache, reporting::MailAttachmentFilter value) {
  return ResolveValue<kScanOptions>(cache, u"MailAttachmentFilter_", value);
}
text_t ResolveEmbeddingIntoSystem(ILocalizerCache& cache, reporting::EmbeddingIntoSystem value) {
  return ResolveValue<kScanOptions>(cache, u"EmbeddingIntoSystem_", value);
}
text_t ResolveAppFunctionCode(ILocalizerCache& cache, reporting::AppResult value) {
  return ResolveValue<kAppFunctionCodes>(cache, u"", value);
}
text_t ResolveEncryptionType(ILocalizerCache& cache, EncryptionEvents::EncryptionType::Type value) {
  return ResolveValue<kEncryptionCommon>(cache, u"EncryptionType_", value);
}
text_t ResolveEncryptionOperationType(ILocalizerCache& cache, EncryptionEvents::OperationType::Type value) {
  return ResolveValue<kEncryptionCommon>(cache, u"OperationType_", value);
}
text_t ResolveEncryptionReason(ILocalizerCache& cache, EncryptionEvents::ReasonType::Type value) {
  return ResolveValue<kEncryptionReasons>(cache, u"", value);
}
// The prefix is "DeviceType_" although the type is DiskType; the keys follow the prefix, not the
// name of the type.
text_t ResolveEncryptionDiskType(ILocalizerCache& cache, EncryptionEvents::DiskType::Type value) {
  return ResolveValue<kEncryptionCommon>(cache, u"DeviceType_", value);
}
// This resolver and the two for content category and detection source share one section under the
// prefixes "DTC_", "CC_" and "CCS_". Each takes a single value, so a vector of categories needs
// one call per element.
text_t ResolveFormatCategory(ILocalizerCache& cache, web_control::manageability::format_categories::Enum value) {
  return ResolveValue<kWebCategories>(cache, u"DTC_", value);
}
text_t ResolveWebVerdict(ILocalizerCache& cache, web_control::verdict::Enum value) {
  return ResolveValue<kWebVerdicts>(cache, u"", value);
}
text_t ResolveContentCategory(ILocalizerCache& cache, cf::engines::ContentCategory::Enum value) {
  return ResolveValue<kWebCategories>(cache, u"CC_", value);
}
text_t ResolveWebDetectSource(ILocalizerCache& cache, web_control::verdict::DetectSource::Value value) {
  return ResolveValue<kWebCategories>(cache, u"CCS_", value);
}
// Uses the section of ResolveObjectType; the prefix "Wipe_" separates these entries from the
// unprefixed ones there.
text_t ResolveWipeObjectType(ILocalizerCache& cache, product::task::wipe::ObjectType value) {
  return ResolveValue<kObjectTypes>(cache, u"Wipe_", value);
}
// This and the next two resolvers pass the caller's parameters on to the localizer along with the
// key. All three use one section and differ by prefix.
text_t ResolveMacSpoofingAttackType(ILocalizerCache& cache, reporting::MacSpoofingAttackType value,
                                    const LocalizationParams& params) {
  return ResolveValue<kIdsParams>(cache, u"MacSpoofingAttackType_", value, params);
}
text_t ResolveIdsAttackType(ILocalizerCache& cache, reporting::IdsAttackType value, const LocalizationParams& params) {
  return ResolveValue<kIdsParams>(cache, u"IdsAttackType_", value, params);
}
text_t ResolveAddressTrustedStatus(ILocalizerCache& cache, reporting::AddressTrustedStatus value,
                                   const LocalizationParams& params) {
  return ResolveValue<kIdsParams>(cache, u"Address_", value, params);
}
// The status and the note share the firewall section, separated by their prefixes.
text_t ResolveFirewallStatus(ILocalizerCache& cache, reporting::FirewallStatus value) {
  return ResolveValue<kFirewallParams>(cache, u"FirewallStatus_", value);
}
text_t ResolveFirewallNote(ILocalizerCache& cache, reporting::FirewallNote value) {
  return ResolveValue<kFirewallParams>(cache, u"FirewallNote_", value);
}
// The first of five resolvers over one section, in which the prefix repeats the name of the
// enumeration.
text_t ResolveEacQOCategorySource(ILocalizerCache& cache, reporting::EacQOCategorySource value) {
  return ResolveValue<kEacParams>(cache, u"EacQOCategorySource_", value);
}
text_t ResolveEacResult(ILocalizerCache& cache, reporting::EacResult value) {
  return ResolveValue<kEacParams>(cache, u"EacResult_", value);
}
text_t ResolveEacRuleSpecificCategory(ILocalizerCache& cache, reporting::EacRuleSpecificCategory value) {
  return ResolveValue<kEacParams>(cache, u"EacRuleSpecificCategory_", value);
}
text_t ResolveEacRuleTesting(ILocalizerCache& cache, reporting::EacRuleTesting value) {
  return ResolveValue<kEacParams>(cache, u"EacRuleTesting_", value);
}
text_t ResolveEacReportComment(ILocalizerCache& cache, reporting::EacReportComment value) {
  return ResolveValue<kEacParams>(cache, u"EacReportComment_", value);
}
text_t ResolveUpdaterVerdict(ILocalizerCache& cache, product_platform::updater_verdict::Enum value) {
  return ResolveValue<kUpdaterVerdicts>(cache, u"", value);
}
text_t ResolveUpdateSource(ILocalizerCache& cache, reporting::UpdateSource value) {
  return ResolveValue<kUpdaterSources>(cache, u"", value);
}
// The device control values are taken by const reference, and the template passes them on the same
// way, so none is copied on the way to its converter.
text_t ResolveDcDeviceCategory(ILocalizerCache& cache, const tDcDeviceCategory& value) {
  return ResolveValue<kDeviceControlParams>(cache, u"", value);
}
text_t ResolveDcDeviceType(ILocalizerCache& cache, const tDcDeviceType& value) {
  return ResolveValue<kDeviceControlParams>(cache, u"", value);
}
text_t ResolveDcBusType(ILocalizerCache& cache, const tDcBusType& value) {
  return ResolveValue<kDeviceControlParams>(cache, u"", value);
}
text_t ResolveDcAction(ILocalizerCache& cache, const tDcAction& value) {
  return ResolveValue<kDeviceControlParams>(cache, u"", value);
}
text_t ResolveDcOperation(ILocalizerCache& cache, const tDcOperation& value) {
  return ResolveValue<kDeviceControlParams>(cache, u"", value);
}
text_t ResolveDcWirelessAuthenticationMode(ILocalizerCache& cache, const tDcWirelessAuthenticationMode& value) {
  return ResolveValue<kDeviceControlParams>(cache, u"", value);
}
text_t ResolveDcWirelessEncryptionType(ILocalizerCache& cache, const tDcWirelessEncryptionType& value) {
  return ResolveValue<kDeviceControlParams>(cache, u"", value);
}

// A bool needs no converter, so this goes around ResolveValue and picks one of two literal keys.
// It still shares the cached section name with the credential result, as both use the same
// instance of SectionName.
text_t ResolveYesNo(ILocalizerCache& cache, bool value) {
  const std::shared_ptr<ILocalizer> localizer = GetLocalizer(cache, SectionName<kCommon>());
  text_t text;
  localizer->Localize(text, value ? u"Yes" : u"No");
  return text;
}

}  // namespace report_localization
