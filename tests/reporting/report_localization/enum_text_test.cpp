/*
 * Pins the text that enumeration values turn into, since those names also serve as look-up keys
 * for the report words. ToString returns the declared name on an exact match. Otherwise it joins,
 * in declaration order, each name whose bits all lie inside the value, and when nothing fits it
 * gives a message with the type and the number. ToFlagsString and FlagsToString skip the exact
 * match and go straight to joining.
 */
#include <gtest/gtest.h>

#include <string>

#include "reporting/report_localization/event_ids.h"
#include "reporting/report_localization/report_enums.h"

namespace {

namespace reporting = product::subsystem::reporting;

// Turns a plain number into the enumeration, so the cases can use numbers that no name was
// declared for. The parameter is signed: -1 sets all bits and therefore contains every name when
// the names are joined.
template <class E>
E Value(std::int32_t value) {
  return static_cast<E>(value);
}

// Joining follows declaration order, not numeric order: IdsAttackType 3 gives OnlyLocalPort, which
// is 2, before WithIPAddresses, which is 1. A name with value zero fits any number, so severity 8
// yields just eNotifySeverityNone. The verdict enumeration has no name for zero, so 0 and -8 end
// in the message, while -1 gives Allow|Deny|Ask.
TEST(EnumTextTest, NamesDeclaredValuesAndComposesTheOthersInDeclarationOrder) {
  // The exact match wins over joining: SettingsLevel 3 is High alone, but 7 has no name of its own
  // and becomes Custom|Low|Medium|High. A renamed, renumbered or reordered enumerator can change
  // these texts.
  const struct {
    std::string actual;
    const char* expected;
  } cases[] = {
      // Event ids and severities.
      {ToString(Value<enNotifySeverity>(-1)), "eNotifySeverityInvalidTaskId"},
      {ToString(Value<enNotifyIds>(-1)), "eNotify_InvalideTaskId"},
      {ToString(Value<enNotifyIds>(302)), "eNotify_AV_MalwareDetected"},
      {ToString(Value<enNotifyIds>(2253)), "eNotify_WIPE_Statistics"},
      {ToString(Value<enNotifyIds>(235)), "eNotify_Product_Started"},
      {ToString(Value<enNotifyIds>(236)), "eNotify_Product_Stopped"},
      {ToString(Value<enNotifyIds>(237)), "eNotify_Product_LastCrashed"},
      // No non-zero id has all its bits inside 304 (0x130).
      {ToString(Value<enNotifyIds>(304)), "eNotify_None"},
      {ToString(Value<enNotifySeverity>(5)), "eNotifySeverityNone|eNotifySeverityCritical|eNotifySeverityNotImportant"},
      {ToString(Value<enNotifySeverity>(7)),
       "eNotifySeverityNone|eNotifySeverityCritical|eNotifySeverityError|eNotifySeverityImportant|"
       "eNotifySeverityNotImportant"},
      {ToString(Value<enNotifySeverity>(8)), "eNotifySeverityNone"},
      // Enumerations of detections, web control, device control and scan settings.
      {ToString(Value<avengine::DetectDanger::Enum>(3)), "Unknown|High|Medium"},
      {ToString(Value<avengine::DetectDanger::Enum>(16)), "Unknown"},
      {ToString(Value<avengine::DetectDanger::Enum>(15)), "All"},
      {ToString(Value<avengine::DetectStatus::Enum>(5)), "Unknown|Sure|Probably"},
      {ToString(Value<web_control::manageability::format_categories::Enum>(9)), "Video|Other"},
      {ToString(Value<web_control::manageability::format_categories::Enum>(0)), "Other"},
      {ToString(Value<web_control::verdict::Enum>(0)),
       "convert to string undefined. type:'web_control::verdict::Enum' value:0"},
      {ToString(Value<web_control::verdict::Enum>(-8)),
       "convert to string undefined. type:'web_control::verdict::Enum' value:-8"},
      {ToString(Value<web_control::verdict::Enum>(-1)), "Allow|Deny|Ask"},
      {ToString(Value<web_control::verdict::DetectSource::Value>(5)), "Database|Cloud"},
      {ToString(Value<web_control::verdict::DetectSource::Value>(8)),
       "convert to string undefined. type:'web_control::verdict::DetectSource::Value' value:8"},
      {ToString(Value<reporting::ApplicationType>(5)), "OGD|System"},
      {ToString(Value<reporting::ApplicationType>(-1)), "Unknown"},
      {ToString(Value<tDcOperation>(15)), "DcOp_All"},
      {ToString(Value<tDcOperation>(31)),
       "DcOp_None|DcOp_Connect|DcOp_Read|DcOp_Write|DcOp_Disconnect|DcOp_Delete|DcOp_All"},
      {ToString(Value<tDcDeviceCategory>(65535)), "DcCategoryUnknown"},
      {ToString(Value<tDcDeviceCategory>(2)), "DcBus"},
      {ToString(Value<reporting::SettingsLevel>(3)), "High"},
      {ToString(Value<reporting::SettingsLevel>(4)), "Custom"},
      {ToString(Value<reporting::SettingsLevel>(7)), "Custom|Low|Medium|High"},
      {ToString(Value<reporting::AppResult>(0x10035)), "SysUnmappingFileFormMemory"},
      {ToString(Value<reporting::AppResult>(28)),
       "IrpOpeningCreating|IrpWritingData|IrpEditingExtendedAttributes|IrpManagingDirectory|IrpShutdown|"
       "IrpQueryingSecurityAttributes|IrpManagingDeviceStatus"},
      {ToString(Value<cf::engines::ContentCategory::Enum>(32)), "CryptocurAndMining"},
      {ToString(Value<tovzel_common::secure_desktop_request_reason::Enum>(1023)), "ZEL_ApproveProcessTermination"},
      {ToString(Value<product_platform::updater_verdict::Enum>(4025)), "PatchInstallationError"},
      // Enumerations of networks, application control, storages, users, encryption and tasks.
      {ToString(Value<reporting::IdsAttackType>(1)), "WithIPAddresses"},
      {ToString(Value<reporting::IdsAttackType>(2)), "OnlyLocalPort"},
      {ToString(Value<reporting::IdsAttackType>(3)), "OnlyLocalPort|WithIPAddresses"},
      {ToString(Value<enVerdict>(7)), "eENCRYPTED"},
      {ToString(Value<enVerdict>(3)), "eUNKNOWN|eCLEAN|eDETECTED"},
      {ToString(Value<reporting::EacReportComment>(-1)), "None"},
      {ToString(Value<reporting::EacReportComment>(0)), "PostponedComment"},
      {ToString(Value<reporting::EacReportComment>(5)), "PostponedComment"},
      {FlagsToString(Value<reporting::EacReportComment>(-1)), "None|PostponedComment"},
      {ToString(Value<enTaskID>(-1)), "eTASK_InvalidTaskId"},
      {ToString(Value<enTaskID>(0xffff)), "eTASK_None"},
      {ToString(Value<enTaskID>(5)), "eTASK_PROTECTION|eTASK_FAV|eTASK_HTTP"},
      {ToString(Value<EncryptionEvents::EncryptionType::Type>(3)), "None|FLE|FDE"},
      {ToString(Value<EncryptionEvents::ReasonType::Type>(0x44d)), "FDE_DomainControllerError"},
      {ToString(Value<enObjType>(0x19)), "eTask"},
      {ToString(Value<ClearStorageIDs>(4)), "rcsMaxStorageID"},
  };
  // A mismatch is reported and the loop goes on, so one run shows all the cases that differ.
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// EacReportComment in the table above shows the same difference: -1 is None by exact match, but
// None|PostponedComment when joined.
TEST(EnumTextTest, FlagsTextAloneIgnoresTheExactMatch) {
  // ToString gives All for this value of 15; joining lists the parts first and All last, because
  // its own bits fit as well.
  EXPECT_EQ(ToFlagsString(avengine::DetectDanger::All), "Unknown|High|Medium|Low|Informational|All");
  // When no name fits, the joined text is empty. The message about an undefined conversion belongs
  // to ToString.
  EXPECT_EQ(ToFlagsString(Value<web_control::verdict::Enum>(0)), "");
  EXPECT_EQ(FlagsToString(Value<enUserOrigin>(3)), "eUndefined|eInitiator|eInteractive|eSystem");
}

}  // namespace
