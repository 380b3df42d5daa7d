// The converters of the report enumerations.
#include "reporting/report_localization/report_enums.h"

// Each use names an enumeration, its member list from the header, a number, and the function that
// composes the text of undeclared values. The number goes with the length of the list:
// DetectDanger has the six entries Unknown, High, Medium, Low, Informational and All, hence 6.
// When a list gains or loses a member, its number here has to follow. The last argument must be
// the name that the header declares for the type, ToFlagsString in the first group and
// FlagsToString in the second; with the other name, callers of the declared function would find no
// definition when linking.
OVALUNE_DEFINE_ENUM_TEXTS(avengine::DetectDanger::Enum, OVALUNE_DETECT_DANGER_MEMBERS, 6, ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(avengine::DetectStatus::Enum, OVALUNE_DETECT_STATUS_MEMBERS, 7, ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(web_control::manageability::format_categories::Enum, OVALUNE_FORMAT_CATEGORIES_MEMBERS, 8,
                          ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(web_control::verdict::Enum, OVALUNE_WEB_VERDICT_MEMBERS, 3, ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(web_control::verdict::DetectSource::Value, OVALUNE_WEB_DETECT_SOURCE_MEMBERS, 3,
                          ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(tovzel_common::secure_desktop_request_reason::Enum,
                          OVALUNE_SECURE_DESKTOP_REQUEST_REASON_MEMBERS, 49, ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(cf::engines::ContentCategory::Enum, OVALUNE_CONTENT_CATEGORY_MEMBERS, 122, ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(tDcDeviceCategory, OVALUNE_DC_DEVICE_CATEGORY_MEMBERS, 3, ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(tDcBusType, OVALUNE_DC_BUS_TYPE_MEMBERS, 6, ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(tDcDeviceType, OVALUNE_DC_DEVICE_TYPE_MEMBERS, 20, ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(tDcAction, OVALUNE_DC_ACTION_MEMBERS, 7, ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(tDcOperation, OVALUNE_DC_OPERATION_MEMBERS, 7, ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(tDcWirelessEncryptionType, OVALUNE_DC_WIRELESS_ENCRYPTION_TYPE_MEMBERS, 5, ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(tDcWirelessAuthenticationMode, OVALUNE_DC_WIRELESS_AUTHENTICATION_MODE_MEMBERS, 9,
                          ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(product_platform::updater_verdict::Enum, OVALUNE_UPDATER_VERDICT_MEMBERS, 26, ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::ApplicationType, OVALUNE_APPLICATION_TYPE_MEMBERS, 5,
                          ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::DetectType, OVALUNE_DETECT_TYPE_MEMBERS, 32, ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::HeuristicLevel, OVALUNE_HEURISTIC_LEVEL_MEMBERS, 5,
                          ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::SettingsLevel, OVALUNE_SETTINGS_LEVEL_MEMBERS, 5,
                          ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::WorkingMode, OVALUNE_WORKING_MODE_MEMBERS, 5, ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::ScanAction, OVALUNE_SCAN_ACTION_MEMBERS, 7, ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::AntiphisingState, OVALUNE_ANTIPHISING_STATE_MEMBERS, 3,
                          ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::MailScope, OVALUNE_MAIL_SCOPE_MEMBERS, 2, ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::MailAttachmentFilter, OVALUNE_MAIL_ATTACHMENT_FILTER_MEMBERS,
                          4, ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::EmbeddingIntoSystem, OVALUNE_EMBEDDING_INTO_SYSTEM_MEMBERS, 4,
                          ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::AppResult, OVALUNE_APP_RESULT_MEMBERS, 70, ToFlagsString)

OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::IdsAttackType, OVALUNE_IDS_ATTACK_TYPE_MEMBERS, 2,
                          FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::AddressTrustedStatus, OVALUNE_ADDRESS_TRUSTED_STATUS_MEMBERS,
                          2, FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::MacSpoofingAttackType,
                          OVALUNE_MAC_SPOOFING_ATTACK_TYPE_MEMBERS, 2, FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::UpdateSource, OVALUNE_UPDATE_SOURCE_MEMBERS, 4, FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::EacQOCategorySource, OVALUNE_EAC_QO_CATEGORY_SOURCE_MEMBERS, 2,
                          FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::EacResult, OVALUNE_EAC_RESULT_MEMBERS, 3, FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::EacRuleSpecificCategory,
                          OVALUNE_EAC_RULE_SPECIFIC_CATEGORY_MEMBERS, 4, FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::EacRuleTesting, OVALUNE_EAC_RULE_TESTING_MEMBERS, 2,
                          FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::EacReportComment, OVALUNE_EAC_REPORT_COMMENT_MEMBERS, 2,
                          FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::FirewallStatus, OVALUNE_FIREWALL_STATUS_MEMBERS, 4,
                          FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::FirewallNote, OVALUNE_FIREWALL_NOTE_MEMBERS, 2, FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(product::subsystem::reporting::InputCredentialResult, OVALUNE_INPUT_CREDENTIAL_RESULT_MEMBERS,
                          2, FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(ClearStorageIDs, OVALUNE_CLEAR_STORAGE_IDS_MEMBERS, 5, FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(product::task::wipe::ObjectType, OVALUNE_WIPE_OBJECT_TYPE_MEMBERS, 3, FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(enUserOrigin, OVALUNE_USER_ORIGIN_MEMBERS, 4, FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(EncryptionEvents::OperationType::Type, OVALUNE_ENCRYPTION_OPERATION_TYPE_MEMBERS, 5,
                          FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(EncryptionEvents::DiskType::Type, OVALUNE_ENCRYPTION_DISK_TYPE_MEMBERS, 4, FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(EncryptionEvents::EncryptionType::Type, OVALUNE_ENCRYPTION_TYPE_MEMBERS, 3, FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(enVerdict, OVALUNE_VERDICT_MEMBERS, 88, FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(enDecisionReason, OVALUNE_DECISION_REASON_MEMBERS, 83, FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(enTaskID, OVALUNE_TASK_ID_MEMBERS, 56, FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(enObjType, OVALUNE_OBJ_TYPE_MEMBERS, 63, FlagsToString)
OVALUNE_DEFINE_ENUM_TEXTS(EncryptionEvents::ReasonType::Type, OVALUNE_ENCRYPTION_REASON_MEMBERS, 81, FlagsToString)
