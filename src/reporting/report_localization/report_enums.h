/*
 * Defines each enumeration from one list macro, which also feeds the converters, so that a
 * member's number and its text come from the same entry. A value read from a record is held in its
 * enumeration, and the converters turn it into the name under which its wording is looked up. All
 * the enumerations have a 32-bit signed underlying type, which fixes their width in stored records
 * and lets them hold numbers that no member declares. Renaming a member changes a look-up key, and
 * renumbering one changes the meaning of stored values.
 */
#pragma once
// The enumerations whose values report descriptions word, each with its text converters. The
// member names are keys of the localization sections (behind a prefix where a section holds
// several enumerations): letters, case and underscores are part of the contract with that data.
#include <cstdint>
#include <string>

#include "reporting/report_localization/enum_text.h"

// Enumerations of detections, web control, secure-desktop requests, device control, the updater
// and scan settings; ToFlagsString composes the text of undeclared values.

// The member lists are laid out by hand.
// clang-format off
#define OVALUNE_DETECT_DANGER_MEMBERS(X) \
  X(Unknown, 0) X(High, 1) X(Medium, 2) X(Low, 4) X(Informational, 8) X(All, 15)
namespace avengine::DetectDanger {
// The members are single bits, with All as their union: 1 + 2 + 4 + 8 = 15. High is the lowest
// bit, so a smaller number does not mean less danger and comparing with < misleads. The
// enumeration is unscoped, and its own namespace keeps names such as Unknown and High from
// clashing with others.
enum Enum : std::int32_t { OVALUNE_DETECT_DANGER_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace avengine::DetectDanger
// The converters are overloads at global scope, while many of the enumerations live in namespaces.
// Argument-dependent look-up searches the enumeration's namespace and not the global one, so code
// inside a namespace that has its own ToString must call ::ToString.
std::string ToString(const avengine::DetectDanger::Enum& value);
// Serves combinations as well as members: High with Medium is 3, which no entry declares, so its
// text has to be composed.
std::string ToFlagsString(const avengine::DetectDanger::Enum& value);

#define OVALUNE_DETECT_STATUS_MEMBERS(X) \
  X(Unknown, 0) X(Sure, 1) X(Partial, 2) X(Heuristic, 3) X(Probably, 4) X(Silent, 6) X(FalseAlarm, 7)
namespace avengine::DetectStatus {
// Consecutive codes rather than bits, with 5 unassigned. Heuristic is 3 and not Sure with Partial,
// so testing single bits gives wrong answers here.
enum Enum : std::int32_t { OVALUNE_DETECT_STATUS_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace avengine::DetectStatus
std::string ToString(const avengine::DetectStatus::Enum& value);
// The number 5 is the one value between 0 and 7 without a member, so it takes the path for
// undeclared values.
std::string ToFlagsString(const avengine::DetectStatus::Enum& value);

#define OVALUNE_FORMAT_CATEGORIES_MEMBERS(X) \
  X(Video, 1) X(Audio, 2) X(OfficeDocuments, 3) X(Executable, 4) X(Archives, 5) X(Images, 6) X(Scripts, 7) \
  X(Other, 0)
namespace web_control::manageability::format_categories {
// Other is listed last but has the value 0, so a zero-initialized value reads as Other. The place
// in the list does not give the number; each entry states its own.
enum Enum : std::int32_t { OVALUNE_FORMAT_CATEGORIES_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace web_control::manageability::format_categories
std::string ToString(const web_control::manageability::format_categories::Enum& value);
std::string ToFlagsString(const web_control::manageability::format_categories::Enum& value);

#define OVALUNE_WEB_VERDICT_MEMBERS(X) \
  X(Allow, 1) X(Deny, 2) X(Ask, 3)
namespace web_control::verdict {
// There is no member for 0, so a value-initialized verdict is neither Allow, Deny nor Ask and has
// no declared name. Ask is 3, a code of its own and not Allow with Deny.
enum Enum : std::int32_t { OVALUNE_WEB_VERDICT_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace web_control::verdict
std::string ToString(const web_control::verdict::Enum& value);
std::string ToFlagsString(const web_control::verdict::Enum& value);

#define OVALUNE_WEB_DETECT_SOURCE_MEMBERS(X) \
  X(Database, 1) X(Heuristic, 2) X(Cloud, 4)
namespace web_control::verdict::DetectSource {
// One bit for each source, so that several can be reported together: Database with Cloud is 1 + 4
// = 5. Neither a combination nor 0 (no source) has a member of its own. The type is called Value,
// unlike the Enum of the enclosing namespace.
enum Value : std::int32_t { OVALUNE_WEB_DETECT_SOURCE_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace web_control::verdict::DetectSource
std::string ToString(const web_control::verdict::DetectSource::Value& value);
// Needed for values such as 5 or 7, which hold several sources at once and match no single entry.
std::string ToFlagsString(const web_control::verdict::DetectSource::Value& value);

#define OVALUNE_SECURE_DESKTOP_REQUEST_REASON_MEMBERS(X) \
  X(IgnoreInvalidCertificate, 0) X(ApproveProcessTermination, 1) X(EditSettings, 2) X(SelectAction, 8) \
  X(AlertEditSettings, 9) X(EnableParentalControl, 10) X(DisableParentalControl, 11) \
  X(SyncTimezoneParentalControl, 12) X(PauseProtection, 13) X(ResumeProtection, 14) X(Exit, 15) \
  X(Uninstall, 16) X(DorvChangeAccount, 18) X(UnsafeAction, 19) X(ResetSettings, 24) X(ImportSettings, 25) \
  X(ExportSettings, 26) X(ChangingBackupTask, 27) X(BrimoRequiresElevation, 28) X(OpenBackup, 29) \
  X(OpenParentalControl, 30) X(OpenReports, 31) X(OpenTamblin, 32) X(EditPasswordSettings, 33) \
  X(EditSettingsAndStopProtection, 34) X(ManageParentalControl, 35) X(ZEL_GroupBegin, 1000) \
  X(ZEL_SaveSettings, 1001) X(ZEL_StopTask, 1002) X(ZEL_Exit, 1003) X(ZEL_StopService, 1004) \
  X(ZEL_StartTask, 1005) X(ZEL_ExitPolicy, 1006) X(ZEL_StartFDERecovery, 1008) X(ZEL_OpenReports, 1009) \
  X(ZEL_OpenFWSettings, 1010) X(ZEL_Rollback, 1011) X(ZEL_RestoreFromBackup, 1012) X(ZEL_StopProtection, 1013) \
  X(ZEL_StopControl, 1014) X(ZEL_StopProtectionAndControl, 1015) X(ZEL_SaveSettingsAndStopProtection, 1016) \
  X(ZEL_SaveSettingsAndStopControl, 1017) X(ZEL_SaveSettingsAndStopProtectionAndControl, 1018) \
  X(ZEL_GotoInsecureSite, 1019) X(ZEL_AlertConfirm, 1020) X(ZEL_ResetSettings, 1021) \
  X(ZEL_ImportSettings, 1022) X(ZEL_ApproveProcessTermination, 1023)
namespace tovzel_common::secure_desktop_request_reason {
// Two ranges share the enumeration: the plain names up to 35, with gaps such as 3 to 7 and 20 to
// 23, and the ZEL_ names from 1000 on, where 1007 is unassigned. The prefix keeps pairs such as
// Exit (15) and ZEL_Exit (1003) apart, since an unscoped enumeration cannot hold one name twice.
// ZEL_GroupBegin is a member too, although it names the start of a range.
enum Enum : std::int32_t { OVALUNE_SECURE_DESKTOP_REQUEST_REASON_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace tovzel_common::secure_desktop_request_reason
std::string ToString(const tovzel_common::secure_desktop_request_reason::Enum& value);
// A number in a gap, such as 17 or 1007, has no name in the list and gets a composed text.
std::string ToFlagsString(const tovzel_common::secure_desktop_request_reason::Enum& value);

#define OVALUNE_CONTENT_CATEGORY_MEMBERS(X) \
  X(Other, 0) X(Porno, 1) X(IllegalSoftware, 2) X(Drugs, 3) X(Violence, 4) X(Uncensored, 5) X(Weapons, 6) \
  X(Gambling, 7) X(ChatForum, 8) X(WebMail, 9) X(OnlineShops, 10) X(SocialNets, 11) X(JobSites, 12) \
  X(AnonymousProxy, 13) X(CreditCards, 14) X(CasualGames, 15) X(PaymentSystems, 16) X(Banks, 17) \
  X(Discrimination, 18) X(Discontent, 19) X(OnlineShopWithOwnPaymentSystem, 20) X(PoliceDecision, 21) \
  X(SoftwareAudioVideo, 22) X(FinanceEconomics, 23) X(Business, 24) X(ComputersElectronics, 25) \
  X(InformationSecurity, 26) X(GamblingLotteriesSweepstakes, 27) X(InternetCommunicationMedia, 28) \
  X(SpamSites, 29) X(Transportation, 30) X(Arts, 31) X(CryptocurAndMining, 32) X(LegislationBE, 33) \
  X(ECommerce, 34) X(ComputerGames, 35) X(Religions, 36) X(News, 37) X(PornoAndErotic, 38) X(Nudism, 39) \
  X(Lingerie, 40) X(SexEducation, 41) X(EighteenPlusDating, 42) X(LGBT, 43) X(SexShops, 44) X(Narcotics, 45) \
  X(Alcohol, 46) X(Tobacco, 47) X(CultureAndSociety, 48) X(GovernmentPoliticsLaws, 49) X(HomeAndFamily, 50) \
  X(Military, 51) X(RestaurantsCafeFood, 52) X(AstrologyAndEsoterica, 53) X(Torrents, 54) X(FileSharing, 55) \
  X(AudioAndVideo, 56) X(InformationTechnologies, 57) X(SearchEnginesAndServices, 58) X(HostingAndDomains, 59) \
  X(Ads, 60) X(BankSites, 61) X(RentRealEstateServices, 62) X(Phishing, 63) X(Malware, 64) X(SelfDamage, 65) \
  X(Blogs, 66) X(DatingSites, 67) X(Education, 68) X(SchoolsUniversities, 69) X(BooksAndWriting, 70) \
  X(EducationPortalsKnowledgeBases, 71) X(HobbyAndEntertainment, 72) X(FishingHunting, 73) X(TravelTrips, 74) \
  X(TVAndRadio, 75) X(PetsAnimals, 76) X(Humor, 77) X(Music, 78) X(HealthAndBeauty, 79) \
  X(SportAndSportGames, 80) X(Health, 81) X(FashionStyle, 82) X(MedicalPharmacy, 83) X(Lotteries, 84) \
  X(CasinoCardGames, 85) X(Betting, 86) X(HateAndDiscrimination, 87) X(ExtremismRacism, 88) \
  X(Miscellaneous, 89) X(Anorexia, 90) X(Abortion, 91) X(KidsInternet, 92) X(InternetServices, 93) \
  X(LegislationNational, 94) X(NationalChildProtectionLaw, 95) X(NationalExtremistMaterialsList, 96) \
  X(NationalRegulatorList, 97) X(LegislationGlobal, 98) X(AptDomain, 101) X(AptSinkhole, 102) \
  X(UFOResearch, 111) X(NERVAdditionalContent, 112) X(UFOAdware, 113) X(UFOOther, 114) X(UFOMaliciousIP, 115) \
  X(NERVAdditionalContentUBI, 116) X(FOHasAVDetect, 117) X(UFOHasParticularMalware, 118) X(Popular, 121) \
  X(Tor, 122) X(DynDNS, 123) X(RATNode, 124) X(DNSOverHttps, 126) X(Wargaming, 130) X(YellowWMUF, 136) \
  X(VZUNWhiteList, 137) X(VZUNBlackList, 138) X(ContainedPhishing, 139) X(ContainedMalware, 140) \
  X(VZUNDecodeSSL, 141) X(RevokedPhishing, 142)
namespace cf::engines::ContentCategory {
// The values run without a gap from 0 to 98 and then in separate groups up to 142; 99, 100 and 103
// to 110 are among the unassigned ones. They are ordinals and not bits: 3 is Drugs, not Porno with
// IllegalSoftware. Close names stay separate categories, as with Phishing (63), ContainedPhishing
// (139) and RevokedPhishing (142), so code that wants them all must name each.
enum Enum : std::int32_t { OVALUNE_CONTENT_CATEGORY_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace cf::engines::ContentCategory
std::string ToString(const cf::engines::ContentCategory::Enum& value);
std::string ToFlagsString(const cf::engines::ContentCategory::Enum& value);

#define OVALUNE_DC_DEVICE_CATEGORY_MEMBERS(X) \
  X(DcBus, 0) X(DcDevice, 1) X(DcCategoryUnknown, 0xFFFF)
// The unknown category is 0xFFFF, which is 65535 in this 32-bit type and not -1; a comparison with
// -1 would miss it. The enumeration stands at global scope without a namespace, so its members
// carry the Dc prefix to stay unique there.
enum tDcDeviceCategory : std::int32_t { OVALUNE_DC_DEVICE_CATEGORY_MEMBERS(OVALUNE_ENUM_MEMBER) };
std::string ToString(const tDcDeviceCategory& value);
std::string ToFlagsString(const tDcDeviceCategory& value);

#define OVALUNE_DC_BUS_TYPE_MEMBERS(X) \
  X(DcBus_InfraRed, 0) X(DcBus_SerialPort, 1) X(DcBus_ParallelPort, 2) X(DcBus_USB, 3) X(DcBus_FireWire, 4) \
  X(DcBus_PCMCIA, 5)
// There is no member for an unknown bus: 0 is DcBus_InfraRed, so a field that was never filled
// looks like a real bus.
enum tDcBusType : std::int32_t { OVALUNE_DC_BUS_TYPE_MEMBERS(OVALUNE_ENUM_MEMBER) };
std::string ToString(const tDcBusType& value);
std::string ToFlagsString(const tDcBusType& value);

#define OVALUNE_DC_DEVICE_TYPE_MEMBERS(X) \
  X(DcDev_HardDisk, 0) X(DcDev_RemovableDisk, 1) X(DcDev_Printer, 2) X(DcDev_Floppy, 3) X(DcDev_CD_DVD_ROM, 4) \
  X(DcDev_Modem, 5) X(DcDev_Tape, 6) X(DcDev_MTD, 7) X(DcDev_Multifunction, 8) X(DcDev_SmartCardReader, 9) \
  X(DcDev_WCEUSB, 10) X(DcDev_WiFi, 11) X(DcDev_CD_DVD_Media, 12) X(DcDev_ExtNetworkAdapter, 13) \
  X(DcDev_PortableDevice, 14) X(DcDev_Bluetooth, 15) X(DcDev_Imaging, 16) X(DcDev_NetworkAdapter, 17) \
  X(DcDev_MTP_ITunes, 18) X(DcDev_MTP_ADB, 19)
// Values run from 0 to 19 without gaps. They overlap those of the bus types: 3 is DcBus_USB there
// and DcDev_Floppy here, so a stored number means nothing until its enumeration is known.
enum tDcDeviceType : std::int32_t { OVALUNE_DC_DEVICE_TYPE_MEMBERS(OVALUNE_ENUM_MEMBER) };
std::string ToString(const tDcDeviceType& value);
std::string ToFlagsString(const tDcDeviceType& value);

#define OVALUNE_DC_ACTION_MEMBERS(X) \
  X(DcAllow, 0) X(DcDeny, 1) X(DcUnspecified, 2) X(DcUserChanged, 3) X(DcAllowEmergencyAccess, 4) \
  X(DcFileChanged, 5) X(DcBlockNetworkConnection, 6)
// Allowing is 0 and denying 1, whereas web_control::verdict and EacResult use 1 and 2. Casting
// between them would turn a denial here into Allow there, so convert by name. The state without a
// decision is DcUnspecified (2) and not 0.
enum tDcAction : std::int32_t { OVALUNE_DC_ACTION_MEMBERS(OVALUNE_ENUM_MEMBER) };
std::string ToString(const tDcAction& value);
std::string ToFlagsString(const tDcAction& value);

#define OVALUNE_DC_OPERATION_MEMBERS(X) \
  X(DcOp_None, 0) X(DcOp_Connect, 1) X(DcOp_Read, 2) X(DcOp_Write, 4) X(DcOp_Disconnect, 8) X(DcOp_Delete, 16) \
  X(DcOp_All, 15)
// Bits that combine: reading with writing is 2 + 4 = 6. DcOp_All is 15, the union of connect,
// read, write and disconnect; DcOp_Delete (16) lies outside it, so a mask of DcOp_All does not
// match a deletion, and all five bits together make 31.
enum tDcOperation : std::int32_t { OVALUNE_DC_OPERATION_MEMBERS(OVALUNE_ENUM_MEMBER) };
std::string ToString(const tDcOperation& value);
// Composes the text of sets such as 6 or 31, which have no entry; 15 has one, DcOp_All.
std::string ToFlagsString(const tDcOperation& value);

#define OVALUNE_DC_WIRELESS_ENCRYPTION_TYPE_MEMBERS(X) \
  X(DcEncType_Any, 0) X(DcEncType_Disabled, 1) X(DcEncType_WEP, 2) X(DcEncType_TKIP, 3) X(DcEncType_AES, 4)
// Zero stands for any encryption and not for none, which is DcEncType_Disabled (1). A value left
// at zero therefore reads as the widest choice.
enum tDcWirelessEncryptionType : std::int32_t { OVALUNE_DC_WIRELESS_ENCRYPTION_TYPE_MEMBERS(OVALUNE_ENUM_MEMBER) };
std::string ToString(const tDcWirelessEncryptionType& value);
std::string ToFlagsString(const tDcWirelessEncryptionType& value);

#define OVALUNE_DC_WIRELESS_AUTHENTICATION_MODE_MEMBERS(X) \
  X(DcAuthMode_Any, 0) X(DcAuthMode_Open, 1) X(DcAuthMode_Shared, 2) X(DcAuthMode_Switch, 3) \
  X(DcAuthMode_WPA, 4) X(DcAuthMode_WPAPSK, 5) X(DcAuthMode_WPANone, 6) X(DcAuthMode_WPA2, 7) \
  X(DcAuthMode_WPA2PSK, 8)
// As with the encryption type, 0 means any mode, while an open network is DcAuthMode_Open (1).
// Values follow the list order, so DcAuthMode_WPANone (6) stands between the WPA and the WPA2
// modes; a test such as >= DcAuthMode_WPA takes it in too.
enum tDcWirelessAuthenticationMode : std::int32_t {
  OVALUNE_DC_WIRELESS_AUTHENTICATION_MODE_MEMBERS(OVALUNE_ENUM_MEMBER)
};
std::string ToString(const tDcWirelessAuthenticationMode& value);
std::string ToFlagsString(const tDcWirelessAuthenticationMode& value);

#define OVALUNE_UPDATER_VERDICT_MEMBERS(X) \
  X(None, 0) X(Error, 257) X(NothingToUpdate, 268) X(UserCancelled, 277) X(SourceSelected, 358) \
  X(HxConsoleSourceSelected, 359) X(ProxyServerSelected, 360) X(DownloadFileStarted, 361) \
  X(FileDownloaded, 362) X(NewFileInstalled, 363) X(FileUpdated, 365) X(FileRolledBack, 366) \
  X(StartInstallFilesForUpdate, 370) X(StartInstallFilesForRetranslation, 371) \
  X(StartCopyFilesForRollback, 372) X(DnsNameResolved, 374) X(ComponentIsNotUpdated, 375) \
  X(GeneratingFileListToDownload, 376) X(ComponentIsNotRetranslated, 377) X(PatchUpdateProcessStarted, 4054) \
  X(PatchInstalling, 4055) X(PatchInstalled, 4056) X(PatchInstallationError, 4025) X(PatchRollingBack, 4058) \
  X(PatchRolledBack, 4059) X(PatchRollBackError, 4028)
namespace product_platform::updater_verdict {
// The numbers are sparse and do not follow the progress of an update. The patch steps run from
// 4054 to 4059 without 4057, while the two patch failures are 4025 and 4028, below all of them. A
// range test over the steps therefore misses the failures, which have to be named. Error is 257
// and 0 is None, so a test for non-zero takes in ordinary progress messages as well as errors.
enum Enum : std::int32_t { OVALUNE_UPDATER_VERDICT_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product_platform::updater_verdict
std::string ToString(const product_platform::updater_verdict::Enum& value);
// Numbers between the groups, such as 364, 373 or 4057, have no entry and are worded through this
// function.
std::string ToFlagsString(const product_platform::updater_verdict::Enum& value);

#define OVALUNE_APPLICATION_TYPE_MEMBERS(X) \
  X(Unknown, -1) X(OGD, 0) X(System, 1) X(Remote, 2) X(Other, 3)
namespace product::subsystem::reporting {
// The enumerations of this namespace are scoped because they share it: Unknown, None, Other and
// Medium occur in several of them and would clash as plain enumerators. Unknown is -1, so the
// underlying type has to be signed, and a value-initialized field is OGD (0), not Unknown.
enum class ApplicationType : std::int32_t { OVALUNE_APPLICATION_TYPE_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::ApplicationType& value);
std::string ToFlagsString(const product::subsystem::reporting::ApplicationType& value);

#define OVALUNE_DETECT_TYPE_MEMBERS(X) \
  X(Unknown, 0) X(Virware, 1) X(Trojware, 2) X(MaliciousTools, 3) X(Adware, 4) X(Pornware, 5) X(Riskware, 6) \
  X(Packed, 7) X(Xfiles, 20) X(Software, 21) X(Hidden, 22) X(Pupware, 23) X(Anomaly, 24) X(Undetect, 30) \
  X(Banner, 40) X(Attack, 50) X(Registry, 51) X(Suspicion, 52) X(Vulnerability, 60) X(Phishing, 70) \
  X(Attachment, 80) X(Urgent, 90) X(SuspicUrl, 100) X(Behavioral, 110) X(DangerUrl, 10000) \
  X(VZUNBlacklist, 10001) X(VZUNWhitelist, 10002) X(MaliciousUtil, 10003) X(MaliciousUrl, 10004) \
  X(AdwareWmuf, 10005) X(RiskwareWmuf, 10006) X(WebAv, 10007)
namespace product::subsystem::reporting {
// Numbers leave room between groups: 0 to 7, 20 to 24, then single values up to 110, and 10000 to
// 10007. VZUNBlacklist and VZUNWhitelist have a small l here, while ContentCategory spells
// VZUNBlackList and VZUNWhiteList. Since the names are keys and their case counts, the spellings
// must not be made alike.
enum class DetectType : std::int32_t { OVALUNE_DETECT_TYPE_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::DetectType& value);
// The same word can have another number elsewhere: Phishing is 70 here and 63 in ContentCategory.
// The argument's type picks the right list, so cast a stored integer to its own enumeration first.
std::string ToFlagsString(const product::subsystem::reporting::DetectType& value);

#define OVALUNE_HEURISTIC_LEVEL_MEMBERS(X) \
  X(Unknown, -1) X(Off, 0) X(Light, 1) X(Medium, 2) X(Deep, 3)
namespace product::subsystem::reporting {
// From Off to Deep the numbers grow with the level, but Unknown is -1 and so sorts below Off. A
// test such as < Light takes in both the switched-off and the unknown state.
enum class HeuristicLevel : std::int32_t { OVALUNE_HEURISTIC_LEVEL_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::HeuristicLevel& value);
std::string ToFlagsString(const product::subsystem::reporting::HeuristicLevel& value);

#define OVALUNE_SETTINGS_LEVEL_MEMBERS(X) \
  X(Unknown, -1) X(Custom, 0) X(Low, 1) X(Medium, 2) X(High, 3)
namespace product::subsystem::reporting {
// Custom is 0 and so compares lower than Low, although it is no step of the scale; only Low,
// Medium and High (1 to 3) can be ordered by number.
enum class SettingsLevel : std::int32_t { OVALUNE_SETTINGS_LEVEL_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::SettingsLevel& value);
std::string ToFlagsString(const product::subsystem::reporting::SettingsLevel& value);

#define OVALUNE_WORKING_MODE_MEMBERS(X) \
  X(Unknown, -1) X(Access, 0) X(Execute, 1) X(Open, 2) X(Smart, 3)
namespace product::subsystem::reporting {
// Alternatives and not bits: Smart is 3 and does not mean Execute with Open. A value-initialized
// field is Access.
enum class WorkingMode : std::int32_t { OVALUNE_WORKING_MODE_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::WorkingMode& value);
std::string ToFlagsString(const product::subsystem::reporting::WorkingMode& value);

#define OVALUNE_SCAN_ACTION_MEMBERS(X) \
  X(Unknown, -1) X(CureOrDelete, 0) X(CureOrBlock, 1) X(Block, 2) X(Inform, 3) X(DenyLoad, 4) X(Auto, 5)
namespace product::subsystem::reporting {
// Zero is CureOrDelete, one of the strongest actions, and not a neutral value, so a field that may
// be absent has to be set to Unknown (-1) explicitly.
enum class ScanAction : std::int32_t { OVALUNE_SCAN_ACTION_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::ScanAction& value);
std::string ToFlagsString(const product::subsystem::reporting::ScanAction& value);

#define OVALUNE_ANTIPHISING_STATE_MEMBERS(X) \
  X(Off, 0) X(HeuristicOff, 1) X(HeuristicOn, 2)
namespace product::subsystem::reporting {
// Three states in one number: 0 is off altogether, while 1 and 2 differ in the heuristic part. A
// test for non-zero therefore tells whether it is on, and only 2 includes the heuristics. The
// spelling of the type's name recurs in its list macro and its converters.
enum class AntiphisingState : std::int32_t { OVALUNE_ANTIPHISING_STATE_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::AntiphisingState& value);
// Unlike the neighbouring settings there is no Unknown member, so -1 counts as undeclared here.
std::string ToFlagsString(const product::subsystem::reporting::AntiphisingState& value);

#define OVALUNE_MAIL_SCOPE_MEMBERS(X) \
  X(Incoming, 0) X(AllMessages, 1)
namespace product::subsystem::reporting {
// Just two values, where 0 is the narrower scope: a field that was never filled reads as Incoming.
enum class MailScope : std::int32_t { OVALUNE_MAIL_SCOPE_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::MailScope& value);
std::string ToFlagsString(const product::subsystem::reporting::MailScope& value);

#define OVALUNE_MAIL_ATTACHMENT_FILTER_MEMBERS(X) \
  X(Unknown, -1) X(No, 0) X(Rename, 1) X(Delete, 2)
namespace product::subsystem::reporting {
// No (0) is a known setting that leaves attachments alone, and Unknown (-1) is the lack of one; a
// test for a filter in use is > 0, not != 0, which would take in Unknown.
enum class MailAttachmentFilter : std::int32_t { OVALUNE_MAIL_ATTACHMENT_FILTER_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::MailAttachmentFilter& value);
std::string ToFlagsString(const product::subsystem::reporting::MailAttachmentFilter& value);

#define OVALUNE_EMBEDDING_INTO_SYSTEM_MEMBERS(X) \
  X(Unknown, -1) X(MailTraffic, 0) X(ClientOutlook, 1) X(All, 2)
namespace product::subsystem::reporting {
// All is a choice of its own with the value 2 and not a union of bits: MailTraffic is 0 and
// ClientOutlook 1, so masking All with ClientOutlook gives 0. Code that asks for one of the places
// has to compare with All as well.
enum class EmbeddingIntoSystem : std::int32_t { OVALUNE_EMBEDDING_INTO_SYSTEM_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::EmbeddingIntoSystem& value);
std::string ToFlagsString(const product::subsystem::reporting::EmbeddingIntoSystem& value);

#define OVALUNE_APP_RESULT_MEMBERS(X) \
  X(Unknown, -1) X(IrpOpeningCreating, 0) X(IrpOpeningCreatingNamedPipe, 1) X(IrpClosing, 2) \
  X(IrpReadingData, 3) X(IrpWritingData, 4) X(IrpQueryingInformation, 5) X(IrpEditingInformation, 6) \
  X(IrpQueryingExtendedAttributes, 7) X(IrpEditingExtendedAttributes, 8) X(IrpFlushingBuffers, 9) \
  X(IrpQueryingVolumeInformation, 10) X(IrpEditingVolumeInformation, 11) X(IrpManagingDirectory, 12) \
  X(IrpManagingFileSystem, 13) X(IrpManagingDevice, 14) X(IrpManagingDeviceEx, 15) X(IrpShutdown, 16) \
  X(IrpManagingFileLock, 17) X(IrpClosingEx, 18) X(IrpOpeningCreatingMailslot, 19) \
  X(IrpQueryingSecurityAttributes, 20) X(IrpEditingSecurityAttributes, 21) X(IrpManagingPowerConsumption, 22) \
  X(IrpWMICommand, 23) X(IrpManagingDeviceStatus, 24) X(IrpQueryingDiskQuota, 25) X(IrpEditingDiskQuota, 26) \
  X(IrpPnPCommand, 27) X(InrcptCreatingKey, 255) X(InrcptRemoveKey, 256) X(InrcptRemovingKeyValue, 257) \
  X(InrcptEnumeratingKeys, 258) X(InrcptEnumeratingKeyValues, 259) X(InrcptSavingKey, 260) \
  X(InrcptInitializingRegistry, 261) X(InrcptLoadingKeyFromFile, 262) X(InrcptReceivingKeyChangeNotif, 263) \
  X(InrcptOpeningKey, 264) X(InrcptQueryingKeyInformation, 265) X(InrcptQueryingMultipleKeyValues, 266) \
  X(InrcptQueryingKeyValue, 267) X(InrcptChangingKeyStorageFile, 268) X(InrcptRestoringKeyFromFile, 269) \
  X(InrcptSavingKeyToFile, 270) X(InrcptEditingKeyInformation, 271) X(InrcptChangingKeyValue, 272) \
  X(InrcptUnloadingkey, 273) X(InrcptRenamingKey, 274) X(InrcptEditingKeySecurityAttributes, 275) \
  X(SysProcessCreation, 0x10005) X(SysOpeningProcess, 0x10002) X(SysCreatingDuplicateProcess, 0x10050) \
  X(SysSuspendingProcess, 0x1002A) X(SysTerminate, 0xFFFF) X(SysDebuggingActiveProcess, 0x1003A) \
  X(SysWritingToProcessMemory, 0x1000A) X(SysCallApplicationWindow, 0x1004D) \
  X(SysCallApplicationWindowEx, 0x10017) X(SysChangingProcessPrivilegeLevel, 0x10063) \
  X(SysMappingFileInMemory, 0x10034) X(SysUnmappingFileFormMemory, 0x10035) X(SysOpeningThread, 0x10031) \
  X(SysCreatingDuplicateThread, 0x10051) X(SysSuspendingThread, 0x10027) X(SysChangingThreadContext, 0x1000C) \
  X(SysSendingInterprocessMessage, 0x10016) X(SysCreatingThreadInProcess, 0x10007) \
  X(SysAddingAPCToThreadQueue, 0x10029) X(SysReceivingThreadTerminationNotif, 0x10009)
namespace product::subsystem::reporting {
// Three ranges tell the kinds of operation apart: Irp names from 0 to 27, Inrcpt names from 255 to
// 275, and Sys names from 0xFFFF up. The Sys values need more than 16 bits: SysProcessCreation is
// 0x10005, and cut to 16 bits it would become 5, IrpQueryingInformation. SysTerminate (0xFFFF)
// lies just below the others of its range, so a test for >= 0x10000 misses it. Spellings such as
// InrcptUnloadingkey and SysUnmappingFileFormMemory are keys and stay as they are.
enum class AppResult : std::int32_t { OVALUNE_APP_RESULT_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::AppResult& value);
// Values between the ranges, such as 28 or 254, have no entry and are worded here.
std::string ToFlagsString(const product::subsystem::reporting::AppResult& value);

// Enumerations of network attacks, application control, firewall, storages, wiping, users,
// encryption, verdicts, decisions, tasks and objects; FlagsToString composes the text of
// undeclared values.

#define OVALUNE_IDS_ATTACK_TYPE_MEMBERS(X) \
  X(OnlyLocalPort, 0) X(WithIPAddresses, 1)
namespace product::subsystem::reporting {
// Selects the wording of an intrusion, by its local port alone or with the addresses. The record's
// field starts at zero, which is OnlyLocalPort, so a record whose type was not filled in is worded
// without addresses.
enum class IdsAttackType : std::int32_t { OVALUNE_IDS_ATTACK_TYPE_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::IdsAttackType& value);
// Does for this second group what ToFlagsString does for the first. The two names are not
// interchangeable: each enumeration has just one of them, and calling the other does not compile.
std::string FlagsToString(const product::subsystem::reporting::IdsAttackType& value);

#define OVALUNE_ADDRESS_TRUSTED_STATUS_MEMBERS(X) \
  X(Untrusted, 0) X(Trusted, 1)
namespace product::subsystem::reporting {
// Stored in each entry of a MAC spoofing record, where it is the last four bytes; another
// underlying type would break the checked layout. A zeroed entry counts as Untrusted, so trust has
// to be stated explicitly.
enum class AddressTrustedStatus : std::int32_t { OVALUNE_ADDRESS_TRUSTED_STATUS_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::AddressTrustedStatus& value);
std::string FlagsToString(const product::subsystem::reporting::AddressTrustedStatus& value);

#define OVALUNE_MAC_SPOOFING_ATTACK_TYPE_MEMBERS(X) \
  X(ReplyWithoutRequest, 0) X(AddressConflict, 1)
namespace product::subsystem::reporting {
// Selects the wording of a MAC spoofing attack. It fills the four bytes at offset 108 of the
// record, directly before the entries at 112. There is no member for an unknown type, and zero
// reads as ReplyWithoutRequest.
enum class MacSpoofingAttackType : std::int32_t { OVALUNE_MAC_SPOOFING_ATTACK_TYPE_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::MacSpoofingAttackType& value);
std::string FlagsToString(const product::subsystem::reporting::MacSpoofingAttackType& value);

#define OVALUNE_UPDATE_SOURCE_MEMBERS(X) \
  X(None, 0) X(HX, 1) X(NetworkAgent, 2) X(AdministrationServer, 3)
namespace product::subsystem::reporting {
// Here None is 0, so a value-initialized field means that there is no source. The others are
// alternatives: AdministrationServer is 3 and not HX with NetworkAgent.
enum class UpdateSource : std::int32_t { OVALUNE_UPDATE_SOURCE_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::UpdateSource& value);
std::string FlagsToString(const product::subsystem::reporting::UpdateSource& value);

#define OVALUNE_EAC_QO_CATEGORY_SOURCE_MEMBERS(X) \
  X(LocalBases, 0) X(ZUNBases, 1)
namespace product::subsystem::reporting {
// Zero is LocalBases, a real source. There is no member for "no category", so that case has to be
// told from another field.
enum class EacQOCategorySource : std::int32_t { OVALUNE_EAC_QO_CATEGORY_SOURCE_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::EacQOCategorySource& value);
std::string FlagsToString(const product::subsystem::reporting::EacQOCategorySource& value);

#define OVALUNE_EAC_RESULT_MEMBERS(X) \
  X(Undefined, 0) X(Allow, 1) X(Deny, 2)
namespace product::subsystem::reporting {
// Allow and Deny have the numbers they have in web_control::verdict, but here 0 is declared as
// Undefined, and 3, which is Ask there, has no member.
enum class EacResult : std::int32_t { OVALUNE_EAC_RESULT_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::EacResult& value);
std::string FlagsToString(const product::subsystem::reporting::EacResult& value);

#define OVALUNE_EAC_RULE_SPECIFIC_CATEGORY_MEMBERS(X) \
  X(None, 0) X(TrustedUpdaters, 1) X(GoldenImage, 2) X(DefaultDeny, 3)
namespace product::subsystem::reporting {
// At most one special category applies to a rule: the values are ordinals, and DefaultDeny (3) is
// not TrustedUpdaters with GoldenImage.
enum class EacRuleSpecificCategory : std::int32_t { OVALUNE_EAC_RULE_SPECIFIC_CATEGORY_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::EacRuleSpecificCategory& value);
std::string FlagsToString(const product::subsystem::reporting::EacRuleSpecificCategory& value);

#define OVALUNE_EAC_RULE_TESTING_MEMBERS(X) \
  X(NotTesting, 0) X(Testing, 1)
namespace product::subsystem::reporting {
// Holds the same as a flag, with 0 for a rule in force, but stays an enumeration so that both
// states have a name to look up.
enum class EacRuleTesting : std::int32_t { OVALUNE_EAC_RULE_TESTING_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::EacRuleTesting& value);
std::string FlagsToString(const product::subsystem::reporting::EacRuleTesting& value);

#define OVALUNE_EAC_REPORT_COMMENT_MEMBERS(X) \
  X(None, -1) X(PostponedComment, 0)
namespace product::subsystem::reporting {
// None is -1 and PostponedComment 0, the reverse of the usual layout: a value-initialized field
// says PostponedComment. A record without a comment must set None itself, and a test for non-zero
// gives the opposite of what it gives for FirewallNote.
enum class EacReportComment : std::int32_t { OVALUNE_EAC_REPORT_COMMENT_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::EacReportComment& value);
std::string FlagsToString(const product::subsystem::reporting::EacReportComment& value);

#define OVALUNE_FIREWALL_STATUS_MEMBERS(X) \
  X(NotSpecified, 0) X(ActionAllowed, 1) X(ActionDenied, 2) X(ActionCreateRule, 3)
namespace product::subsystem::reporting {
// Zero means that no action was given, which differs from ActionDenied (2). ActionCreateRule is 3,
// an outcome of its own and not ActionAllowed with ActionDenied.
enum class FirewallStatus : std::int32_t { OVALUNE_FIREWALL_STATUS_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::FirewallStatus& value);
std::string FlagsToString(const product::subsystem::reporting::FirewallStatus& value);

#define OVALUNE_FIREWALL_NOTE_MEMBERS(X) \
  X(None, 0) X(VerdictCollision, 1)
namespace product::subsystem::reporting {
// With None at 0, a value-initialized field carries no note; compare EacReportComment, where it
// does.
enum class FirewallNote : std::int32_t { OVALUNE_FIREWALL_NOTE_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::FirewallNote& value);
std::string FlagsToString(const product::subsystem::reporting::FirewallNote& value);

#define OVALUNE_INPUT_CREDENTIAL_RESULT_MEMBERS(X) \
  X(InputFailed, 0) X(InputSuccess, 1)
namespace product::subsystem::reporting {
// Success is 1 and failure 0, so a field that was never filled reads as a failed input.
enum class InputCredentialResult : std::int32_t { OVALUNE_INPUT_CREDENTIAL_RESULT_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::subsystem::reporting
std::string ToString(const product::subsystem::reporting::InputCredentialResult& value);
std::string FlagsToString(const product::subsystem::reporting::InputCredentialResult& value);

#define OVALUNE_CLEAR_STORAGE_IDS_MEMBERS(X) \
  X(rcsNone, 0) X(rcsBackup, 1) X(rcsQuarantine, 2) X(rcsUnprocessedFiles, 3) X(rcsMaxStorageID, 4)
// rcsMaxStorageID (4) is the limit after the last storage, rcsUnprocessedFiles (3), yet it is an
// ordinary member with a text of its own. A loop over the storages runs from rcsBackup up to but
// not including it. A further storage would take the value 4 and move the limit, which changes the
// meaning of a 4 stored earlier.
enum ClearStorageIDs : std::int32_t { OVALUNE_CLEAR_STORAGE_IDS_MEMBERS(OVALUNE_ENUM_MEMBER) };
std::string ToString(const ClearStorageIDs& value);
std::string FlagsToString(const ClearStorageIDs& value);

#define OVALUNE_WIPE_OBJECT_TYPE_MEMBERS(X) \
  X(File, 0) X(SymLink, 1) X(Directory, 2)
namespace product::task::wipe {
// Not to be mixed with enObjType, which numbers the same things otherwise: File is 0 here and
// eFile 1 there, so a symbolic link (1) cast to the other type would read as a file. Only the
// directory is 2 in both.
enum class ObjectType : std::int32_t { OVALUNE_WIPE_OBJECT_TYPE_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace product::task::wipe
std::string ToString(const product::task::wipe::ObjectType& value);
std::string FlagsToString(const product::task::wipe::ObjectType& value);

#define OVALUNE_USER_ORIGIN_MEMBERS(X) \
  X(eUndefined, 0) X(eInitiator, 1) X(eInteractive, 2) X(eSystem, 3)
// Stored in the network attack records at offset 56, four bytes before the verdict. Zero is
// eUndefined, which is also what a new record starts with.
enum enUserOrigin : std::int32_t { OVALUNE_USER_ORIGIN_MEMBERS(OVALUNE_ENUM_MEMBER) };
std::string ToString(const enUserOrigin& value);
std::string FlagsToString(const enUserOrigin& value);

#define OVALUNE_ENCRYPTION_OPERATION_TYPE_MEMBERS(X) \
  X(None, 0) X(Encryption, 1) X(Decryption, 2) X(Reecryption, 3) X(Upgrade, 4)
namespace EncryptionEvents::OperationType {
// The encryption enumerations are unscoped and are all called Type; each has a namespace of its
// own, so None can occur in several. Reecryption is spelled as its key requires.
enum Type : std::int32_t { OVALUNE_ENCRYPTION_OPERATION_TYPE_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace EncryptionEvents::OperationType
std::string ToString(const EncryptionEvents::OperationType::Type& value);
std::string FlagsToString(const EncryptionEvents::OperationType::Type& value);

#define OVALUNE_ENCRYPTION_DISK_TYPE_MEMBERS(X) \
  X(None, 0) X(Fixed, 1) X(Removable, 2) X(Token, 3)
namespace EncryptionEvents::DiskType {
// Values tell one kind of disk from another and do not combine: Token is 3, not Fixed with
// Removable.
enum Type : std::int32_t { OVALUNE_ENCRYPTION_DISK_TYPE_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace EncryptionEvents::DiskType
std::string ToString(const EncryptionEvents::DiskType::Type& value);
std::string FlagsToString(const EncryptionEvents::DiskType::Type& value);

#define OVALUNE_ENCRYPTION_TYPE_MEMBERS(X) \
  X(None, 0) X(FLE, 1) X(FDE, 2)
namespace EncryptionEvents::EncryptionType {
// FLE (1) and FDE (2) are also the prefixes of most names in ReasonType. Both together would be 3,
// which has no entry.
enum Type : std::int32_t { OVALUNE_ENCRYPTION_TYPE_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace EncryptionEvents::EncryptionType
std::string ToString(const EncryptionEvents::EncryptionType::Type& value);
std::string FlagsToString(const EncryptionEvents::EncryptionType::Type& value);

#define OVALUNE_VERDICT_MEMBERS(X) \
  X(eUNKNOWN, 0x0) X(eCLEAN, 0x1) X(eDETECTED, 0x2) X(eSUSPICION, 0x4) X(eARCHIVED, 0x5) X(ePACKED, 0x6) \
  X(eENCRYPTED, 0x7) X(eCORRUPTED, 0x8) X(ePASSWORD_PROTECTED, 0x13) X(ePROCESSING_ERROR, 0x12) \
  X(eCANTCHANGEATTR, 0x14) X(eALLOWED, 0x22) X(eDENIED, 0x21) X(eREJECTED, 0x28) X(eNOT_PROCESSED, 0x11) \
  X(eOBJSTATUS_NOTPROCESSED_NOMEMORY, 0x15) X(eADDEDTOEXCLUDE, 0x1e) X(eTERMINATED, 0x26) \
  X(eTERMINATE_FAILED, 0x27) X(eDISINFECTED, 0x9) X(eDISINFECTED_ON_REBOOT, 0x19) \
  X(eDISINFECT_ON_REBOOT_FAILED, 0x1a) X(eNOT_DISINFECTED, 0xa) X(eCURED, 0x1c) X(eDELETED, 0xb) \
  X(eDELETED_ON_REBOOT, 0x17) X(eDELETE_ON_REBOOT_FAILED, 0x18) X(eNOT_DELETED, 0xc) X(eOVERWRITED, 0x1b) \
  X(eQUARANTINED, 0xf) X(eQUARANTINED_ON_REBOOT, 0x1f) X(eNOT_QUARANTINED, 0x10) X(eRESTORED, 0x20) \
  X(eRENAMED, 0x23) X(eNOT_RENAMED, 0x25) X(eUNTREATABLE, 0x29) X(eROLLBACKED, 0x2b) X(eROLLBACK_FAILED, 0x2c) \
  X(eBACKUPED, 0xd) X(eBACKUP_FAILED, 0xe) X(eREPARED, 0x2d) X(eREPAIR_FAILED, 0x2e) X(eDISABLED, 0x2f) \
  X(eCONNECTED, 0x30) X(eCOPIED, 0x31) X(eNOT_COPIED, 0x32) X(eRESTORE_FAILED, 0x33) X(eSSL_ESTABLISHED, 0x3c) \
  X(eSSL_NOT_ESTABLISHED, 0x3d) X(eSSL_TRY_TO_DECODE, 0x3e) X(eCREATED, 0x3f) X(ePROTECTION, 0x50) \
  X(eTASK_STARTED, 0xf1) X(eTASK_STOPPED, 0xf2) X(eTASK_FAILED, 0xf3) X(eTASK_COMPLETED, 0xf4) \
  X(eUPDATER_ERROR, 0x101) X(eUPDATER, 0x102) X(eURLFLT_SWITCHPROFILE, 0x200) X(eURLFLT_HEURISTICSTATUS, 0x201) \
  X(eANTISPAM_NOT_SPAM, 0x300) X(eANTISPAM_PROBABLE_SPAM, 0x301) X(eANTISPAM_SPAM, 0x302) \
  X(eANTISPAM_MANUALLY_BANNED, 0x303) X(eANTISPAM_MANUALLY_UNBANNED, 0x304) \
  X(eROLLBACK_PROCESS_TERMINATED, 0x400) X(eROLLBACK_FILE_DELETED, 0x401) X(eROLLBACK_FILE_RENAMED, 0x402) \
  X(eROLLBACK_FILE_RESTORED, 0x403) X(eROLLBACK_REGVALUE_DELETED, 0x404) X(eROLLBACK_REGVALUE_RESTORED, 0x405) \
  X(eROLLBACK_DONE, 0x406) X(eBACKUP_BACKUPED, 0x420) X(eBACKUP_RESTORED, 0x421) X(eNOT_BACKUPED, 0x422) \
  X(eCREATED_FOLDER, 0x423) X(ePATH_SKIPPED, 0x424) X(eTBOOT_GOOD, 0x450) X(ePROTECTION_EXTENDED_FIRST, 0x500) \
  X(ePROTECTION_EXTENDED_LAST, 0x6ff) X(ePATCH_ERROR, 0x750) X(ePATCH, 0x770) X(eINPUT_BLOCKED, 0x8000) \
  X(eINPUT_UNBLOCKED, 0x8001) X(eINPUT_FAILED, 0x8002) X(eINPUT_SUCCEEDED, 0x8003) X(ePAUSED, 0x8004) \
  X(eTASK_CANNOT_START, 0x8005)
// Codes and not bits, although the list is in hexadecimal: eARCHIVED is 5 and not eCLEAN with
// eSUSPICION. The entries are grouped by subject, so the next free number cannot be read off the
// end of a group; 0x3, 0x16, 0x1d, 0x24 and 0x2a are unassigned among the low ones. Similar names
// belong to different ranges, such as eBACKUPED (0xd) and eBACKUP_BACKUPED (0x420).
// ePROTECTION_EXTENDED_FIRST and ePROTECTION_EXTENDED_LAST name the ends 0x500 and 0x6ff only.
enum enVerdict : std::int32_t { OVALUNE_VERDICT_MEMBERS(OVALUNE_ENUM_MEMBER) };
std::string ToString(const enVerdict& value);
// A verdict inside the extended range, such as 0x510, has no entry and is worded here.
std::string FlagsToString(const enVerdict& value);

#define OVALUNE_DECISION_REASON_MEMBERS(X) \
  X(eNONE, 0x0) X(eSKIP, 0x1) X(eREPORTONLY, 0x2) X(ePOSTPONED, 0x3) X(eTASKSTOPPED, 0x4) X(eERROR, 0x5) \
  X(eDECISION_BYUSER, 0x6) X(eDATABASE, 0x21) X(eUSER_BLACK_LIST, 0x22) X(eWHITE_LIST, 0x23) \
  X(eUSER_WHITE_LIST, 0x24) X(eEMULATOR, 0x25) X(eBB, 0x26) X(eHEURISTIC, 0x27) X(eBAYES, 0x28) X(eGSG, 0x29) \
  X(ePDB, 0x30) X(eSFDB, 0x31) X(eTOLVANE, 0x32) X(eALLOWED_SENDER, 0x33) X(eBLOCKED_SENDER, 0x34) \
  X(eALLOWED_PHRASE, 0x35) X(eBLOCKED_PHRASE, 0x36) X(eRecentTerms, 0x37) X(eUNCHANGED, 0x38) X(eZUN, 0x39) \
  X(eDETECT_BYHASH, 0x41) X(eDETECT_INFORMATION, 0x42) X(eDETECT_BYIP, 0x43) X(eDETECT_AUTOMATIC, 0x50) \
  X(eDETECT_MACHINE_LEARNING, 0x51) X(eDETECT_BEHAVIOUR, 0x52) X(eDETECT_EXPERT, 0x53) X(eDETECT_CLOUD, 0x54) \
  X(eDETECT_SANDBOX, 0x55) X(eSIZE, 0x81) X(eTYPE, 0x82) X(eEXCLUDE, 0x83) X(eTIME, 0x84) X(eNORIGHTS, 0x85) \
  X(eNOTFOUND, 0x86) X(eLOCKED, 0x89) X(eALREADYSCANED, 0x90) X(eVIRTUALFILE, 0x91) X(eNONCURABLE, 0x102) \
  X(eWRITEPROTECT, 0x103) X(eNONOVERWRITABLE, 0x106) X(eCOPYFAILED, 0x107) X(eWRITEERROR, 0x108) \
  X(eOUTOFSPACE, 0x109) X(eREADERROR, 0x110) X(eDEVICENOTREADY, 0x111) X(eWRITENOTSUPPORTED, 0x112) \
  X(eCANNOTBACKUP, 0x113) X(eSCO, 0x114) X(eALREADYPROCESSED, 0x115) X(eSERVICESPECIFICERROR, 0x116) \
  X(eANTISPAM, 0x200) X(eANTISPAM_BASE, 0x210) X(eANTISPAM_END, 0x300) X(eHIPS_UNKNOWN, 0x301) \
  X(eHIPS_BYSIGNATURE, 0x302) X(eHIPS_BYZUN, 0x303) X(eHIPS_BYTEVORATING, 0x304) X(eHIPS_BYSCAN, 0x305) \
  X(eHIPS_BYDETECTNAME, 0x306) X(eHIPS_BYQOSRL, 0x307) X(eHIPS_BY_USER_RULES, 0x308) X(ePDM_BYDEFAULT, 0x320) \
  X(ePDM_BYUSER, 0x321) X(ePDM_BYSETTINGS, 0x322) X(ePDM_BYEXCLUDES, 0x323) X(ePDM_BYPREVDECISION, 0x324) \
  X(eSSL_INCORRECT_CERTIFICATE, 0x400) X(eSSL_DECODING_ERROR, 0x401) X(eFILE_CHANGED, 0x500) \
  X(eFILE_NOTCHANGED, 0x501) X(eUSER_SELECTED, 0x502) X(eSTORAGE_FOLDER, 0x503) X(eFILE_EXISTS, 0x504) \
  X(eDANGER, 0x1000) X(eWEB_FILTER, 0x1001) X(eDETECT_CLOUD_VZUN, 0x1002)
// This enumeration, enVerdict, enTaskID and enObjType all put their members into the global scope,
// so a name added to one must not occur in another, or the header stops compiling. The steps are
// hexadecimal: eOUTOFSPACE is 0x109 and eREADERROR 0x110, which leaves 0x10a to 0x10f between
// them. eANTISPAM_BASE (0x210) and eANTISPAM_END (0x300) are the only members of their range, and
// eHIPS_UNKNOWN follows directly at 0x301.
enum enDecisionReason : std::int32_t { OVALUNE_DECISION_REASON_MEMBERS(OVALUNE_ENUM_MEMBER) };
std::string ToString(const enDecisionReason& value);
// A reason between eANTISPAM_BASE and eANTISPAM_END, such as 0x250, is undeclared and gets its
// text here.
std::string FlagsToString(const enDecisionReason& value);

#define OVALUNE_TASK_ID_MEMBERS(X) \
  X(eTASK_None, 0xffff) X(eTASK_PROTECTION, 0x0) X(eTASK_FAV, 0x1) X(eTASK_MAV, 0x2) X(eTASK_HTTP, 0x4) \
  X(eTASK_IDS, 0x7) X(eTASK_AB, 0x8) X(eTASK_AS, 0x9) X(eTASK_PC, 0xa) X(eTASK_HIPS, 0xb) X(eTASK_SW2, 0xc) \
  X(eTASK_SELFPROT, 0xd) X(eTASK_PDM, 0xe) X(eTASK_FIREWALL, 0x10) X(eTASK_TRAFMON, 0x11) \
  X(eTASK_IM_CHECKER, 0x12) X(eTASK_COMMON_BLTASK, 0x13) X(eTASK_SANDBOX, 0x14) X(eTASK_NETWORK_WATCHER, 0x15) \
  X(eTASK_QOTBAR, 0x16) X(eTASK_WIFI_PROTECTION, 0x17) X(eTASK_ENT_APPCTRL, 0x20) X(eTASK_WEBCTRL, 0x21) \
  X(eTASK_DEVCTRL, 0x22) X(eTASK_VULSCAN_RT, 0x23) X(eTASK_ENCRYPTION, 0x24) X(eTASK_MODIFYINST, 0x25) \
  X(eTASK_KBDAUTH, 0x26) X(eTASK_SAFE_BANKING, 0x27) X(eTASK_DEFAULTDENY, 0x28) X(eTASK_ANTI_APT, 0x29) \
  X(eTASK_EP, 0x2a) X(eTASK_BD, 0x2b) X(eTASK_AAC, 0x2c) X(eTASK_AMSI, 0x2d) X(eTASK_CASB, 0x2e) \
  X(eTASK_DNT, 0x2f) X(eTASK_VORP, 0x30) X(eTASK_GALM_BACKUP, 0x31) X(eTASK_SOFTWARECLEANER, 0x32) \
  X(eTASK_MPM, 0x33) X(eTASK_MPM_UPDATE, 0x34) X(eTASK_DRIVE_HEALTH_MONITORING, 0x35) X(eTASK_F_RUNTIME, 0x80) \
  X(eTASK_UPDATER, 0x81) X(eTASK_ROLLBACK, 0x82) X(eTASK_SNIFFER, 0x83) X(eTASK_BACKUP, 0x84) \
  X(eTASK_BRIMO_COLLECT, 0x85) X(eTASK_BRIMO_SCAN, 0x86) X(eTASK_RESTORE, 0x87) X(eTASK_TBOOT, 0x88) \
  X(eTASK_VULSCAN, 0x89) X(eTASK_INTEGRITY_CHECK, 0x8a) X(eTASK_WIPE, 0x8b) X(eTASK_InvalidTaskId, -1)
// Two members stand for the lack of a task, and they differ: eTASK_None is 0xffff, which is 65535
// in 32 bits, and eTASK_InvalidTaskId is -1. Passing -1 through an unsigned 16-bit field would
// turn it into eTASK_None. Zero is neither of them but eTASK_PROTECTION, so a zeroed field names a
// real component. The other values lie in two blocks, up to 0x35 and from 0x80 to 0x8b.
enum enTaskID : std::int32_t { OVALUNE_TASK_ID_MEMBERS(OVALUNE_ENUM_MEMBER) };
std::string ToString(const enTaskID& value);
// Numbers between the two blocks, such as 0x40, match no task and are worded through this
// function.
std::string FlagsToString(const enTaskID& value);

#define OVALUNE_OBJ_TYPE_MEMBERS(X) \
  X(enObjTypeUnknown, 0x0) X(eFile, 0x1) X(eDirectory, 0x2) X(eRegKey, 0x3) X(eRegValue, 0x4) X(eProcess, 0x5) \
  X(eThread, 0x6) X(eModule, 0x7) X(eLogSector, 0x8) X(ePhysSector, 0x9) X(eMemory, 0xa) X(eMailMessage, 0xb) \
  X(eMailAttach, 0xc) X(eURL, 0xd) X(eScript, 0xe) X(ePort, 0xf) X(eConnection, 0x10) X(ePacket, 0x11) \
  X(eDialStr, 0x12) X(eDetectName, 0x13) X(eLogicalDisk, 0x14) X(eDevice, 0x15) X(eVolume, 0x16) \
  X(eString, 0x17) X(eRegRoot, 0x18) X(eTask, 0x19) X(eNetwork, 0x1a) X(eUNC, 0x1b) X(eNetworkAddr, 0x1c) \
  X(eFirewallLog, 0x1d) X(eNetArpChangeInfo, 0x1e) X(eDriver, 0x1f) X(eUserName, 0x20) X(ePagerData, 0x21) \
  X(eHipsAppGroup, 0x22) X(eContactId, 0x23) X(eKeywords, 0x25) X(ePersonalInfo, 0x26) X(eMsgText, 0x27) \
  X(eSubjText, 0x28) X(eComObj, 0x29) X(ePriv, 0x2a) X(eDoNothing, 0x2b) X(eWinspool, 0x2c) \
  X(eDeleteService, 0x2d) X(eStartService, 0x2e) X(eControlService, 0x2f) X(eChangeServiceConfig, 0x30) \
  X(eOpenService, 0x31) X(eReadOpenService, 0x32) X(eCreateService, 0x33) X(eAttachThreadInput, 0x34) \
  X(eVector, 0x35) X(eProcessDump, 0x36) X(eBSODDump, 0x37) X(eProductTrace, 0x38) X(eVMOperation, 0x39) \
  X(eVideoCamera, 0x3a) X(eOpenAudioSource, 0x3b) X(eFailSafeMode, 0x3c) X(eKeyboardDevice, 0x3d) \
  X(eFirstProductSpecificVerdict, 0x80) X(eLastProductSpecificVerdict, 0xff)
// Both network attack descriptions use ePacket (0x11) for their object type, so its name must keep
// its wording in the localization data. The values run up to 0x3d with 0x24 left out. The members
// at 0x80 and 0xff mark the ends of a range whose inner numbers are undeclared.
enum enObjType : std::int32_t { OVALUNE_OBJ_TYPE_MEMBERS(OVALUNE_ENUM_MEMBER) };
std::string ToString(const enObjType& value);
// An object type such as 0x90, between the two range members, has no name of its own and comes
// here.
std::string FlagsToString(const enObjType& value);

#define OVALUNE_ENCRYPTION_REASON_MEMBERS(X) \
  X(Unknown, 0x0) X(FLE_OutOfSpace, 0x1) X(FLE_AccessDenied, 0x2) X(FLE_Exclusion, 0x3) \
  X(FLE_GlobalExclusion, 0x4) X(FLE_RedirectionDetected, 0x6) X(FLE_EncryptionInterrupted, 0x7) \
  X(FLE_Shutdown, 0x8) X(FLE_RefusedByUser, 0x9) X(FLE_CreationCancelled, 0xa) \
  X(FLE_OperationModeSuspended, 0xb) X(FLE_FileLocked, 0xc) X(FLE_FileEncryptionKeyIsNotAvailable, 0xd) \
  X(FLE_FileNotFound, 0xe) X(FLE_FileLockBroken, 0x10) X(FLE_PolicyChanged, 0x11) X(FLE_BatteryPower, 0x12) \
  X(FLE_ConsistencyCheckFailed, 0x13) X(FLE_FileEncryptedByWindows, 0x14) \
  X(FLDE_CryptoModuleNotInstalled, 0x15) X(FLDE_FailedToStoreRecoveryInfo, 0x16) \
  X(FLDE_CryptoServiceNotAccessible, 0x17) X(FLDE_CryptoServiceAccessDenied, 0x18) \
  X(FLDE_CryptoServiceResponseCorrupted, 0x19) X(FLDE_CryptoServiceWrongProtocolVersion, 0x1a) \
  X(FLDE_CryptoServiceInvalidData, 0x1b) X(FLE_UnsupportedFileSystem, 0x1c) X(FLE_AlienDevice, 0x1d) \
  X(FDE_PolicyChanged, 0x65) X(FDE_PowerFailure, 0x66) X(FDE_ProductTerminated, 0x67) \
  X(FDE_BadSectorsFound, 0x68) X(FDE_QZIsUnavailable, 0x69) X(FDE_WriteProtectedDiskDetected, 0x6a) \
  X(FDE_IncompatibleBootLoader, 0x6b) X(FDE_UnsupportedDriveType, 0x6c) X(FDE_UnsupportedDriveConnection, 0x6d) \
  X(FDE_IntelRapidStartPartition, 0x6e) X(FDE_UnsupportedPartitioning, 0x3f2) X(FDE_NotEnoughFreeSpace, 0x3f3) \
  X(FDE_DynamicDiskDetected, 0x3f4) X(FDE_NonStandardSectorSizeDetected, 0x3f5) X(FDE_RecoveryNeeded, 0x3f7) \
  X(FDE_FDEMetaDataMoved, 0x3f8) X(FDE_UnknownError, 0x3f9) X(FDE_Excluded, 0x3fa) X(FDE_NoActiveUsers, 0x3fb) \
  X(FDE_PBAIncompatible, 0x3fc) X(FDE_InternaErrorRestart, 0x3fd) X(FDE_SIDValidation, 0x3fe) \
  X(FDE_CannotGetUserSID, 0x3ff) X(FDE_PasswordDecryption, 0x400) X(FDE_InternaErrorDiskRecovery, 0x401) \
  X(FDE_CannotEmptyUsers, 0x402) X(FDE_DuplicateAccount, 0x403) X(FDE_LoginByPassword, 0x404) \
  X(FDE_LoginByToken, 0x405) X(FDE_BlockedByUpdate, 0x406) X(FDE_CryptoModuleKernelNeedReboot, 0x407) \
  X(FDE_UpgradeInitiationFailed, 0x408) X(FDE_UpgradePBAIncompatible, 0x409) \
  X(FDE_UpgradeCompletionFailed, 0x40a) X(FDE_BitlockerEncryptionDetected, 0x41a) \
  X(FDE_BitlockerFeatureNotInstalled, 0x41b) X(FDE_FDEEncryptionDetected, 0x41c) \
  X(FDE_BitlockerNotSupported, 0x41d) X(FDE_BitlockerTPMNotFound, 0x41e) \
  X(FDE_BitlockerUnsupportedAuthenticationMethod, 0x41f) X(FDE_BitlockerFailedToPrepare, 0x420) \
  X(FDE_BitlockerFailedToInitiateHardwareTest, 0x421) X(FDE_BitlockerVolumeLocked, 0x422) \
  X(FDE_BitlockerVolumeEncryptionIncompatible, 0x423) X(FDE_BitlockerVolumeProtectionDisabled, 0x424) \
  X(FDE_BitlockerSystemVolumeNotReady, 0x425) X(FDE_BitlockerVolumeDecryptionInProgress, 0x426) \
  X(FDE_BitlockerInvalidPinOrPasswordLength, 0x427) X(FDE_BitlockerNoPrebootKeyboardDetected, 0x428) \
  X(FDE_FDEAuditFailed, 0x429) X(FDE_BitlockerVolumeAccessDenied, 0x42a) X(FDE_FDENotInstalled, 0x42b) \
  X(FDE_DomainControllerError, 0x44d)
// clang-format on
namespace EncryptionEvents::ReasonType {
// The prefix tells which kind of encryption a reason belongs to, and equal endings are different
// reasons: FLE_PolicyChanged is 0x11 and FDE_PolicyChanged 0x65. The FLE_ and FLDE_ reasons end at
// 0x1d; the FDE_ ones come in blocks from 0x65, 0x3f2 and 0x41a, with FDE_DomainControllerError
// alone at 0x44d. The hexadecimal numbers hide decimal starts: 0x65 is 101 and 0x3f2 is 1010.
// Names such as FDE_InternaErrorRestart are keys and keep their spelling.
enum Type : std::int32_t { OVALUNE_ENCRYPTION_REASON_MEMBERS(OVALUNE_ENUM_MEMBER) };
}  // namespace EncryptionEvents::ReasonType
std::string ToString(const EncryptionEvents::ReasonType::Type& value);
// Covers the numbers left out of the blocks, such as 0x5, 0xf and 0x3f6, as well as those between
// them.
std::string FlagsToString(const EncryptionEvents::ReasonType::Type& value);
