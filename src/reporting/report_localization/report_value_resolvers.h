/*
 * Declares one function per enumeration, and one for bool, that turns a raw record value into
 * localized words for a report row. The description builders pass their ILocalizerCache through
 * and hand the returned text to AddRow, or wrap it in a template parameter. Because the text comes
 * back by value and not through an out parameter, the calls can be nested inside a chain of rows.
 * An undeclared value from a stored record gets no separate path: its composed text is looked up
 * like a name, and if there is no wording for it, the exception ends the whole description.
 */
#pragma once
// The report value resolvers: each words one value of one enumeration in its own section. The key
// is the value's converter text (a member name, or the composed text of an undeclared value)
// behind the resolver's prefix; a key that the section cannot word throws
// yzo::CheckResultFailedException, and so does a section whose localizer cannot be made.
#include "reporting/report_localization/event_ids.h"
#include "reporting/report_localization/formating.h"
#include "reporting/report_localization/report_enums.h"

namespace report_localization {

namespace reporting = product::subsystem::reporting;

// Words the eventId of the record's header; the descriptions show it in the row "EventType", which
// they add first.
text_t ResolveEventId(ILocalizerCache& cache, enNotifyIds value);
// In service and keyboard events this fills "Component"; a task event repeats the same text as
// "ObjectName".
text_t ResolveTaskId(ILocalizerCache& cache, enTaskID value);
text_t ResolveApplicationType(ILocalizerCache& cache, reporting::ApplicationType value);
// Gets no row of its own: the descriptions pass the result, together with the user name, to
// AddUserInfoRow.
text_t ResolveUserOrigin(ILocalizerCache& cache, enUserOrigin value);
text_t ResolveDecisionReason(ILocalizerCache& cache, enDecisionReason value);
// The value can come from the record, as in update events, or be fixed by the caller: task events
// pass eTask because their record holds no object type.
text_t ResolveObjectType(ILocalizerCache& cache, enObjType value);
text_t ResolveDetectDanger(ILocalizerCache& cache, avengine::DetectDanger::Enum value);
text_t ResolveDetectStatus(ILocalizerCache& cache, avengine::DetectStatus::Enum value);
text_t ResolveDetectType(ILocalizerCache& cache, reporting::DetectType value);
// enVerdict is a different type from the web and updater verdicts, which have resolvers of their
// own. Equal numbers in two of these enumerations need not mean the same outcome, so choose the
// resolver by the field's type instead of casting.
text_t ResolveVerdict(ILocalizerCache& cache, enVerdict value);
text_t ResolveClearStorageId(ILocalizerCache& cache, ClearStorageIDs value);
text_t ResolveSecureDesktopRequestReason(ILocalizerCache& cache,
                                         tovzel_common::secure_desktop_request_reason::Enum value);
text_t ResolveInputCredentialResult(ILocalizerCache& cache, reporting::InputCredentialResult value);
text_t ResolveSettingsLevel(ILocalizerCache& cache, reporting::SettingsLevel value);
text_t ResolveHeuristicLevel(ILocalizerCache& cache, reporting::HeuristicLevel value);
text_t ResolveWorkingMode(ILocalizerCache& cache, reporting::WorkingMode value);
text_t ResolveScanAction(ILocalizerCache& cache, reporting::ScanAction value);
text_t ResolveAntiphisingState(ILocalizerCache& cache, reporting::AntiphisingState value);
text_t ResolveMailScope(ILocalizerCache& cache, reporting::MailScope value);
text_t ResolveMailAttachmentFilter(ILocalizerCache& cache, reporting::MailAttachmentFilter value);
text_t ResolveEmbeddingIntoSystem(ILocalizerCache& cache, reporting::EmbeddingIntoSystem value);
text_t ResolveAppFunctionCode(ILocalizerCache& cache, reporting::AppResult value);
text_t ResolveEncryptionType(ILocalizerCache& cache, EncryptionEvents::EncryptionType::Type value);
text_t ResolveEncryptionOperationType(ILocalizerCache& cache, EncryptionEvents::OperationType::Type value);
text_t ResolveEncryptionReason(ILocalizerCache& cache, EncryptionEvents::ReasonType::Type value);
text_t ResolveEncryptionDiskType(ILocalizerCache& cache, EncryptionEvents::DiskType::Type value);
// The web control description calls this, ResolveContentCategory and ResolveWebDetectSource once
// per list item, so a single item that cannot be worded throws and ends the text for the whole
// list.
text_t ResolveFormatCategory(ILocalizerCache& cache, web_control::manageability::format_categories::Enum value);
text_t ResolveWebVerdict(ILocalizerCache& cache, web_control::verdict::Enum value);
text_t ResolveContentCategory(ILocalizerCache& cache, cf::engines::ContentCategory::Enum value);
text_t ResolveWebDetectSource(ILocalizerCache& cache, web_control::verdict::DetectSource::Value value);
text_t ResolveWipeObjectType(ILocalizerCache& cache, product::task::wipe::ObjectType value);
// The intrusion-detection words take the caller's parameters (the network event's, "Protocol"
// among them).
text_t ResolveMacSpoofingAttackType(ILocalizerCache& cache, reporting::MacSpoofingAttackType value,
                                    const LocalizationParams& params);
text_t ResolveIdsAttackType(ILocalizerCache& cache, reporting::IdsAttackType value, const LocalizationParams& params);
text_t ResolveAddressTrustedStatus(ILocalizerCache& cache, reporting::AddressTrustedStatus value,
                                   const LocalizationParams& params);
// Takes no parameters, unlike the three above, so a caller cannot pass details of the network
// event into the firewall wording.
text_t ResolveFirewallStatus(ILocalizerCache& cache, reporting::FirewallStatus value);
text_t ResolveFirewallNote(ILocalizerCache& cache, reporting::FirewallNote value);
text_t ResolveEacQOCategorySource(ILocalizerCache& cache, reporting::EacQOCategorySource value);
text_t ResolveEacResult(ILocalizerCache& cache, reporting::EacResult value);
text_t ResolveEacRuleSpecificCategory(ILocalizerCache& cache, reporting::EacRuleSpecificCategory value);
text_t ResolveEacRuleTesting(ILocalizerCache& cache, reporting::EacRuleTesting value);
text_t ResolveEacReportComment(ILocalizerCache& cache, reporting::EacReportComment value);
text_t ResolveUpdaterVerdict(ILocalizerCache& cache, product_platform::updater_verdict::Enum value);
text_t ResolveUpdateSource(ILocalizerCache& cache, reporting::UpdateSource value);
text_t ResolveDcDeviceCategory(ILocalizerCache& cache, const tDcDeviceCategory& value);
text_t ResolveDcDeviceType(ILocalizerCache& cache, const tDcDeviceType& value);
text_t ResolveDcBusType(ILocalizerCache& cache, const tDcBusType& value);
text_t ResolveDcAction(ILocalizerCache& cache, const tDcAction& value);
text_t ResolveDcOperation(ILocalizerCache& cache, const tDcOperation& value);
text_t ResolveDcWirelessAuthenticationMode(ILocalizerCache& cache, const tDcWirelessAuthenticationMode& value);
text_t ResolveDcWirelessEncryptionType(ILocalizerCache& cache, const tDcWirelessEncryptionType& value);
// "Yes" or "No" of "report\common", localized without parameters.
text_t ResolveYesNo(ILocalizerCache& cache, bool value);

}  // namespace report_localization
