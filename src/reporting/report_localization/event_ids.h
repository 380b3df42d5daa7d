/*
 * Declares two enumerations of report events, each generated from a single member list that also
 * feeds its name table. The list macro takes another macro as X: one expansion makes the
 * enumerators here, and a second one, in the source file that defines the converters, makes the
 * value and name pairs. A change to a list therefore reaches the C++ names and the texts together,
 * but the member count given beside the converter definitions must be changed with it. Both
 * enumerations lie in the global namespace, and so do their converters, which overload the same
 * two function names.
 */
#pragma once
// Report event ids (enNotifyIds) and severities (enNotifySeverity) with their text converters. The
// member names are the keys of section "report\event_id" and appear in trace lines.
#include <cstdint>
#include <string>

#include "reporting/report_localization/enum_text.h"

// The member lists are laid out by hand.
// clang-format off
#define OVALUNE_NOTIFY_SEVERITY_MEMBERS(X) \
  X(eNotifySeverityInvalidTaskId, -1) X(eNotifySeverityNone, 0) X(eNotifySeverityCritical, 1) \
  X(eNotifySeverityError, 2) X(eNotifySeverityImportant, 3) X(eNotifySeverityNotImportant, 4)
// Expands to eNotifySeverityInvalidTaskId = -1, eNotifySeverityNone = 0 and so on. The fixed
// 32-bit signed type matches the value field of the name table, so conversion in either direction
// loses nothing and -1 stays -1. The enumeration is unscoped, which puts its members straight into
// the global namespace beside those of enNotifyIds; the longer prefix keeps eNotifySeverityNone
// and eNotify_None apart. A larger number does not mean a graver event: critical is 1 and not
// important is 4, so take care with the direction of any comparison.
enum enNotifySeverity : std::int32_t { OVALUNE_NOTIFY_SEVERITY_MEMBERS(OVALUNE_ENUM_MEMBER) };
// An exact member wins over its bits: 3 gives eNotifySeverityImportant although it also contains
// the bits of 1 and 2. A value outside the list falls back to the flags pass, so 5 gives
// eNotifySeverityNone|eNotifySeverityCritical|eNotifySeverityNotImportant. The member 0 matches in
// that pass for any value, which means that the undefined text of the shared converter does not
// occur for this enumeration.
std::string ToString(const enNotifySeverity& value);
// Skips the exact look-up, so even a listed value can give several names: 3 gives
// eNotifySeverityNone|eNotifySeverityCritical|eNotifySeverityError|eNotifySeverityImportant. For
// -1 all bits are set and all six names appear, beginning with eNotifySeverityInvalidTaskId
// because that one is declared first.
std::string ToFlagsString(const enNotifySeverity& value);

// Each name is also turned into a string, so renaming a member changes its section key and its
// trace text, and the spelling has to be kept even where it looks odd. Values are written out and
// have gaps, for example from 101 to 206, so a new member can be inserted without shifting the
// others. A value already in use stops the build when the table is made. The order matters only
// for the flags text, since exact look-ups use a sorted copy; that is why -1 can stand last. Every
// line except the last needs its closing backslash.
#define OVALUNE_NOTIFY_IDS_MEMBERS(X) \
  X(eNotify_None, 0) X(eNotify_Any_InternalError, 101) X(eNotify_Product_BasesAbsentOrInvalid, 206) \
  X(eNotify_Product_BasesVeryOld, 207) X(eNotify_Product_BasesOld, 208) X(eNotify_Product_AutorunOff, 209) \
  X(eNotify_Product_AutoUpdateOff, 210) X(eNotify_Product_SelfDefenceOff, 211) \
  X(eNotify_Product_TaskCantBeExecuted, 212) X(eNotify_Product_ActionBlockedBySelfDefence, 213) \
  X(eNotify_Product_ProtectionComponentsOff, 214) X(eNotify_Product_ComputerInSafeMode, 215) \
  X(eNotify_Product_ThreatsUntreated, 216) X(eNotify_Product_ReportCleaned, 217) \
  X(eNotify_Product_SettingsChanged, 218) X(eNotify_Product_GroupPolicyApplied, 219) \
  X(eNotify_Product_GroupPolicyDeactivated, 220) X(eNotify_Product_TaskStarted, 221) \
  X(eNotify_Product_TaskStopped, 222) X(eNotify_Product_TaskCompleted, 223) \
  X(eNotify_Product_ServiceRestartNeeded_Obsolete, 224) X(eNotify_Product_ComputerRestartNeeded, 225) \
  X(eNotify_Product_DumpsWereSent, 228) X(eNotify_Product_AdvancedDisinfectionNeeded, 231) \
  X(eNotify_Product_AdvancedDisinfectionStarted, 232) X(eNotify_Product_AdvancedDisinfectionFinished, 233) \
  X(eNotify_Product_Started, 235) X(eNotify_Product_Stopped, 236) X(eNotify_Product_LastCrashed, 237) \
  X(eNotify_Product_SystemSupportLimited, 245) X(eNotify_AV_ObjectProcessed, 301) \
  X(eNotify_AV_MalwareDetected, 302) X(eNotify_AV_RiskwareDetected, 303) X(eNotify_AV_ObjectCured, 306) \
  X(eNotify_AV_ObjectDeleted, 307) X(eNotify_AV_ObjectBackuped, 308) X(eNotify_AV_ObjectNotBackupped, 310) \
  X(eNotify_AV_NotDisinfected, 312) X(eNotify_AV_CantBeDeleted, 313) X(eNotify_AV_ObjectNotProcessed, 314) \
  X(eNotify_AV_ObjectSkipped, 315) X(eNotify_AV_ProcessingError, 317) X(eNotify_AV_ArchiveDetected, 318) \
  X(eNotify_AV_PackedObjectDetected, 319) X(eNotify_AV_ObjectEncrypted, 320) X(eNotify_AV_ObjectDamaged, 321) \
  X(eNotify_AV_ArchiveWithPasswordDetected, 322) X(eNotify_AV_ObjectWillBeDeletedOnReboot, 323) \
  X(eNotify_AV_ObjectWillBeCuredOnReboot, 324) X(eNotify_AV_ObjectOvewrittenByCured, 327) \
  X(eNotify_AV_ObjectRenamed, 329) X(eNotify_AV_Allowed, 330) X(eNotify_AV_Denied, 331) \
  X(eNotify_AV_PossibleThreat, 332) X(eNotify_AV_ObjectRestoredFromBackup, 335) \
  X(eNotify_AV_ObjectNotRestoredFromBackup, 336) X(eNotify_AV_ObjectTrustedByVzun, 340) \
  X(eNotify_AV_ObjectLoadDenied, 341) X(eNotify_AV_ObjectDeletedAccordingToSettings, 342) \
  X(eNotify_WAV_LinkProcessed, 361) X(eNotify_WAV_DangerousLinkBlocked, 362) \
  X(eNotify_WAV_DangerousLinkOpened, 363) X(eNotify_WAV_DangerousLinkMissed, 364) \
  X(eNotify_WAV_UrlTrustedByVzun, 370) X(eNotify_Hips_AppPlacedInTrustedGroup, 401) \
  X(eNotify_Hips_AppPlacedInLimitedGroup, 402) X(eNotify_Hips_AppActivityRuleApplied, 403) \
  X(eNotify_SW2_ProcessTerminated, 452) X(eNotify_SW2_ProcessCantBeTerminated, 453) \
  X(eNotify_SW2_RollbackCompleted, 455) X(eNotify_SW2_RollbackWasNotPerformed, 456) \
  X(eNotify_SW2_FileRestored, 457) X(eNotify_SW2_RegistryValueRestored, 458) \
  X(eNotify_SW2_RegistryValueDeleted, 459) X(eNotify_AAC_Blocked, 501) X(eNotify_AAC_Skipped, 502) \
  X(eNotify_AAC_FakeHX_UserRequest, 503) X(eNotify_Firewall_Allowed, 601) X(eNotify_Firewall_Denyed, 602) \
  X(eNotify_Ids_NetworkAttackDetected, 651) X(eNotify_EntAppCtl_Allowed, 701) X(eNotify_EntAppCtl_Denyed, 702) \
  X(eNotify_EntAppCtl_TestDenyed, 703) X(eNotify_EntAppCtl_TestAllowed, 704) \
  X(eNotify_EntAppCtl_FakeHX_UserRequest, 706) X(eNotify_EntAppCtl_SettingsError, 707) \
  X(eNotify_EntAppCtl_SettingsFixed, 708) X(eNotify_EntAppCtl_PostponedModule, 710) \
  X(eNotify_WebCtl_Allowed, 751) X(eNotify_WebCtl_Denyed, 752) X(eNotify_WebCtl_WarningVerdict, 753) \
  X(eNotify_WebCtl_WarningContentAccessed, 754) X(eNotify_WebCtl_FakeHX_UserRequest, 755) \
  X(eNotify_WebCtl_WebSessionCreated, 756) X(eNotify_DevCtl_Allowed, 801) X(eNotify_DevCtl_Denyed, 802) \
  X(eNotify_DevCtl_TemporaryAccessActivated, 803) X(eNotify_DevCtl_FakeHX_UserRequest, 804) \
  X(eNotify_DevCtl_FakeHX_DevicePlugged, 805) X(eNotify_DevCtl_FakeHX_DeviceUnplugged, 806) \
  X(eNotify_DevCtl_FakeHX_DevicePlugDenied, 807) X(eNotify_DevCtl_FileOperation, 808) \
  X(eNotify_DevCtl_NetworkConnectionDenyed, 809) X(eNotify_FLE_InitialEncryptionStarted, 901) \
  X(eNotify_FLE_InitialEncryptionFinished, 902) X(eNotify_FLE_InitialEncryptionInterrupted, 903) \
  X(eNotify_FLE_InitialEncryptionFailed, 904) X(eNotify_FLE_InitialEncryptionResumed, 905) \
  X(eNotify_FLE_FileEncryptionStarted, 910) X(eNotify_FLE_FileEncryptionFinished, 911) \
  X(eNotify_FLE_FileEncryptionFailed, 912) X(eNotify_FLE_FileSkipped, 913) \
  X(eNotify_FLE_FileEncryptionInterrupted, 914) X(eNotify_FLE_CryptoArchiveCreationFailed, 931) \
  X(eNotify_FLE_FileAccessBlocked, 940) X(eNotify_FLE_PortableModeActivated, 950) \
  X(eNotify_FLE_PortableModeActivationFailed, 951) X(eNotify_FLE_PortableModeDeactivated, 952) \
  X(eNotify_FLE_PortableModeDeactivationFailed, 953) X(eNotify_Update_SourceSelected, 1001) \
  X(eNotify_Update_ProxySelected, 1002) X(eNotify_Update_DownloadFileStarted, 1003) \
  X(eNotify_Update_FileDownloaded, 1004) X(eNotify_Update_NewFileInstalled, 1005) \
  X(eNotify_Update_FileUpdated, 1006) X(eNotify_Update_FileRolledBack, 1007) \
  X(eNotify_Update_StartInstallFilesForUpdate, 1008) X(eNotify_Update_StartInstallFilesForRetranslation, 1009) \
  X(eNotify_Update_StartCopyFilesForRollback, 1010) X(eNotify_Update_ComponentIsNotUpdated, 1011) \
  X(eNotify_Update_ComponentIsNotRetranslated, 1012) X(eNotify_Update_GeneratingFileListToDownload, 1013) \
  X(eNotify_Update_ErrorLocalDisk, 1014) X(eNotify_Update_ErrorNetworking, 1015) \
  X(eNotify_Update_UserCancelled, 1016) X(eNotify_Update_CantRunTwoTaskSimultaneously, 1017) \
  X(eNotify_Update_ErrorValidation, 1018) X(eNotify_Update_ErrorHxConsole, 1019) \
  X(eNotify_Update_NothingToUpdate, 1020) X(eNotify_Update_NotAllComponentsAreUpdated, 1021) \
  X(eNotify_Update_RetranslationSuccessful, 1022) X(eNotify_Update_UpdateSuccessRetranslationFail, 1023) \
  X(eNotify_FLDE_DiskEncryptionStarted, 1301) X(eNotify_FLDE_DiskEncryptionFinished, 1302) \
  X(eNotify_FLDE_DiskEncryptionInterrupted, 1303) X(eNotify_FLDE_DiskEncryptionContinued, 1304) \
  X(eNotify_FLDE_DiskEncryptionError, 1305) X(eNotify_FLDE_UserDeclinedPolicy, 1306) \
  X(eNotify_FLDE_DiskConversionSkipped, 1307) X(eNotify_FLDE_DiskConversionActiveState, 1308) \
  X(eNotify_FLDE_DiskConversionPassiveState, 1309) X(eNotify_FLDE_EncryptionModuleLoadedSuccessfully, 1310) \
  X(eNotify_FLDE_EncryptionModuleLoadFailed, 1311) X(eNotify_FLDE_PolicyCantBeApplied, 1312) \
  X(eNotify_FDE_AccountAdded, 1330) X(eNotify_FDE_AccountDeleted, 1331) \
  X(eNotify_FDE_AccountPasswordChanged, 1332) X(eNotify_FDE_AuthSucceeded, 1333) \
  X(eNotify_FDE_AuthFailed, 1334) X(eNotify_FDE_PasswordRecoverySucceeded, 1335) \
  X(eNotify_FDE_PasswordRecoveryFailed, 1336) X(eNotify_FDE_AccountAddSkipped_Exists, 1337) \
  X(eNotify_FDE_AccountReplaceSkipped_DoesntExist, 1338) X(eNotify_FDE_AccountDeleteSkipped_DoesntExist, 1339) \
  X(eNotify_FDE_AccountTaskFailed, 1340) X(eNotify_FDE_UpgradeSucceeded, 1341) \
  X(eNotify_FDE_UpgradeFailed, 1342) X(eNotify_FDE_UpgradeRollbackSucceeded, 1343) \
  X(eNotify_FDE_UpgradeRollbackFailed, 1344) X(eNotify_FDE_WindowsRecoveryDriversRenewalFailed, 1345) \
  X(eNotify_FDE_WindowsRecoveryDriversUninstallFailed, 1346) X(eNotify_Bitlocker_RecoveryUpdated, 1370) \
  X(eNotify_MIT_InstallationError, 1401) X(eNotify_MIT_InstallationSuccess, 1402) \
  X(eNotify_MIT_RebootRequired, 1403) X(eNotify_Product_LocalAuthorizationEvent, 2000) \
  X(eNotify_Product_SuspiciousNetActivityEvent, 2001) X(eNotify_Product_IntegrityCheckWarning, 2002) \
  X(eNotify_Product_SslConnectionBrokenEvent, 2003) X(eNotify_Product_ZunEnabled, 2020) \
  X(eNotify_Product_ZunDisabled, 2021) X(eNotify_Product_ZunAccessible, 2022) \
  X(eNotify_Product_ZunInaccessible, 2023) X(eNotify_Product_ZunUseRelevantLaws, 2024) \
  X(eNotify_KbdAuth_AuthorizationSucceeded, 2050) X(eNotify_KbdAuth_AuthorizationFailed, 2051) \
  X(eNotify_KbdAuth_AuthorizationError, 2052) X(eNotify_ZUNUsageMessage, 2070) \
  X(eNotify_AntiAPT_NUVAServerAnavailable, 2100) X(eNotify_AntiAPT_NUVAServerConnected, 2101) \
  X(eNotify_AntiAPT_NUVAServerConnectionRestored, 2102) X(eNotify_AntiAPT_NUVATasksDoesntWork, 2103) \
  X(eNotify_AntiAPT_NUVATasksWorks, 2104) X(eNotify_AntiAPT_NUVAAppLaunchBlocked, 2105) \
  X(eNotify_AntiAPT_NUVADocumentOpenBlocked, 2106) X(eNotify_AntiAPT_NUVANetworkIsolationActivated, 2107) \
  X(eNotify_AntiAPT_NUVANetworkIsolationDeactivated, 2108) X(eNotify_AntiAPT_NUVAFileQuarantined, 2109) \
  X(eNotify_AntiAPT_NUVAFileRestoredFromQuarantine, 2110) X(eNotify_AntiAPT_NUVAFileDeleted, 2111) \
  X(eNotify_AntiAPT_NUVAProcessTerminated, 2112) X(eNotify_AntiAPT_NUVAProgramExecuted, 2113) \
  X(eNotify_Patch_UpdateProcessStarted, 2150) X(eNotify_Patch_Installing, 2151) \
  X(eNotify_Patch_Installed, 2152) X(eNotify_Patch_InstallationError, 2153) X(eNotify_Patch_RollingBack, 2154) \
  X(eNotify_Patch_RolledBack, 2155) X(eNotify_Patch_RollBackError, 2156) X(eNotify_AMSI_AppBlackListed, 2200) \
  X(eNotify_AMSI_Reported, 2201) X(eNotify_CASB_Application_Started, 2210) \
  X(eNotify_CASB_Network_Service_Connected, 2211) X(eNotify_CASB_Application_Network_Activity_Blocked, 2212) \
  X(eNotify_CASB_Network_Service_Connection_Blocked, 2213) X(eNotify_WIPE_Object_Deleted, 2251) \
  X(eNotify_WIPE_Object_Deletion_Failed, 2252) X(eNotify_WIPE_Statistics, 2253) X(eNotify_InvalideTaskId, -1)
// clang-format on
enum enNotifyIds : std::int32_t { OVALUNE_NOTIFY_IDS_MEMBERS(OVALUNE_ENUM_MEMBER) };
// Gives the single name that serves as the section key when the value is listed: 302 gives
// eNotify_AV_MalwareDetected. An unlisted value still gives a text made of member names. For 102
// no member but 0 fits into its bits, so the result is eNotify_None, the same as for 0; for 109 it
// is eNotify_None|eNotify_Any_InternalError, because 109 contains all bits of 101. Code that must
// tell such values apart has to compare the number and not the text.
std::string ToString(const enNotifyIds& value);
// The ids are consecutive numbers and not bit masks, so the names listed are those whose numbers
// happen to fit into the bits of the value. For 303 the text is
// eNotify_None|eNotify_AV_ObjectProcessed|eNotify_AV_MalwareDetected|eNotify_AV_RiskwareDetected,
// as 301 and 302 are contained in 303. For -1 it names all 219 members. Use ToString where one
// event is meant.
std::string ToFlagsString(const enNotifyIds& value);
