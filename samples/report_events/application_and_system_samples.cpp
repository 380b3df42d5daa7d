// Sample firewall, application and object, wipe and encryption, update, web control, service and
// plain events.
#include "samples/report_events/report_event_samples.h"

#include "reporting/report_localization/application_event_description.h"
#include "reporting/report_localization/encryption_description.h"
#include "reporting/report_localization/firewall_description.h"
#include "reporting/report_localization/service_description.h"
#include "reporting/report_localization/update_description.h"
#include "reporting/report_localization/web_control_description.h"

namespace samples::report_events {

namespace {

using namespace report_localization;
namespace reporting = product::subsystem::reporting;

// 2024-03-01 08:30:00 UTC as FILETIME.
constexpr std::uint64_t kMarchFirst = (1709281800ull + 11644473600ull) * 10000000ull;

// The samples pass the bare file name and, as path, its folder without a closing backslash.
// Starting from {} keeps members that are not set here from being undefined.
ApplicationInfo Application(std::uint64_t pid, const char16_t* name, const char16_t* path) {
  ApplicationInfo application{};
  application.applicationType = reporting::ApplicationType::Other;
  application.pid = pid;
  application.name = name;
  application.path = path;
  return application;
}

// Fills the members shared by events of a signed-in user and returns the record, so the caller
// goes on with its own type R, which needs these five members. Severity and user are fixed; a
// sample that wants others, or leaves some unset, fills its record by hand, as BasesDownloaded
// does.
template <class R>
R WithUser(R record, enNotifyIds eventId, enTaskID taskId) {
  record.eventId = eventId;
  record.severity = eNotifySeverityImportant;
  record.taskId = taskId;
  record.userName = u"CONTOSO\\ann";
  record.userOrigin = eInteractive;
  return record;
}

EventSample BlockedConnection() {
  auto r = WithUser(FirewallEventDetails{}, eNotify_Firewall_Denyed, eTASK_FIREWALL);
  r.application = Application(2212, u"chat.exe", u"C:\\Program Files\\Chat");
  r.direction = 2;
  r.protocol = 6;
  r.status = reporting::FirewallStatus::ActionDenied;
  // The last member is 6 here and 4 in localAddress. With 6 the first two words carry the address,
  // with 4 the third alone does, so one event covers both layouts.
  r.remoteAddress = {0x20010db800000000, 0x0000000000000042, 0, 6};
  r.remotePort = 5222;
  r.localAddress = {0, 0, 0xc0a80117, 4};
  r.localPort = 50412;
  r.zone = 1;
  r.ruleName = u"Block chat in public networks";
  return {"firewall", "a connection blocked by a firewall rule", MakeReportEvent(r)};
}

// Sets the application's name and folder as separate members instead of through Application, so no
// process id is given.
EventSample BlockedRegistryWrite() {
  auto r = WithUser(ApplicationObjectEventDetails{}, eNotify_Product_ActionBlockedBySelfDefence, eTASK_SELFPROT);
  r.applicationName = u"cleaner.exe";
  r.applicationPath = u"C:\\Users\\ann\\Downloads";
  r.objectType = eRegKey;
  r.objectName = u"Services";
  r.objectPath = u"HKLM\\SYSTEM\\CurrentControlSet";
  // The full name is objectPath, a backslash and objectName; the three have to change together.
  r.object = u"HKLM\\SYSTEM\\CurrentControlSet\\Services";
  r.resultCode = 0x80000045;
  return {"object", "a registry change refused by self-defense", MakeReportEvent(r)};
}

EventSample QuarantineCleared() {
  auto r = WithUser(ClearStorageEventDetails{}, eNotify_Product_ReportCleaned, eTASK_PROTECTION);
  r.application = Application(4410, u"console.exe", u"C:\\Program Files\\Product");
  r.storageId = rcsQuarantine;
  return {"storage", "the quarantine cleared", MakeReportEvent(r)};
}

EventSample PauseRequest() {
  auto r = WithUser(SecureDesktopEventDetails{}, eNotify_Product_LocalAuthorizationEvent, eTASK_PROTECTION);
  r.application = Application(4410, u"console.exe", u"C:\\Program Files\\Product");
  r.requestReason = tovzel_common::secure_desktop_request_reason::PauseProtection;
  r.credentialResult = reporting::InputCredentialResult::InputSuccess;
  return {"secure desktop", "credentials given on the secure desktop to pause protection", MakeReportEvent(r)};
}

// Sets the same members as LimitedApplication but in ApplicationEventRecordA, so the record type
// handed to MakeReportEvent separates the two. object holds a group name here, not a file.
EventSample TrustedApplication() {
  auto r = WithUser(ApplicationEventRecordA{}, eNotify_Hips_AppPlacedInTrustedGroup, eTASK_HIPS);
  r.application = Application(3120, u"editor.exe", u"C:\\Program Files\\Editor");
  r.object = u"Trusted";
  return {"application, first type", "an application placed in the trusted group", MakeReportEvent(r)};
}

EventSample LimitedApplication() {
  auto r = WithUser(ApplicationEventRecordB{}, eNotify_Hips_AppPlacedInLimitedGroup, eTASK_HIPS);
  r.application = Application(5120, u"loader.exe", u"C:\\Temp");
  r.object = u"Low Restricted";
  return {"application, second type", "an unknown application placed in a restricted group", MakeReportEvent(r)};
}

// application is the one that acts, while object is the program written into; swapping them would
// reverse the event.
EventSample ProcessMemoryWrite() {
  auto r = WithUser(ApplicationFunctionEventDetails{}, eNotify_Hips_AppActivityRuleApplied, eTASK_HIPS);
  r.application = Application(5120, u"loader.exe", u"C:\\Temp");
  r.module = u"hook.dll";
  r.functionCode = reporting::AppResult::SysWritingToProcessMemory;
  r.object = u"C:\\Windows\\explorer.exe";
  return {"application function", "an application writing into another process", MakeReportEvent(r)};
}

EventSample BrokenCertificate() {
  auto r = WithUser(SslConnectionEventDetails{}, eNotify_Product_SslConnectionBrokenEvent, eTASK_HTTP);
  r.application = Application(6100, u"browser.exe", u"C:\\Program Files\\Browser");
  r.applicationText = u"Web browser";
  r.object = u"https://intranet.contoso.example";
  r.sslError = 0;
  return {"ssl", "an SSL connection with an incorrect certificate", MakeReportEvent(r)};
}

// The event id reports a deletion that failed, so a non-zero resultCode goes with it.
// wipeObjectPath includes the file name, unlike the folder given to Application.
EventSample FileWiped() {
  auto r = WithUser(WipeObjectEventDetails{}, eNotify_WIPE_Object_Deletion_Failed, eTASK_WIPE);
  r.resultCode = 0x80000045;
  r.wipeObjectType = product::task::wipe::ObjectType::File;
  r.wipeObjectPath = u"C:\\Users\\ann\\Documents\\salaries.xlsx";
  return {"wiped object", "a file that could not be wiped", MakeReportEvent(r)};
}

// The counts have to add up: 119 deleted and 1 failed make the 120 processed.
EventSample WipeStatistics() {
  auto r = WithUser(WipeSummaryEventDetails{}, eNotify_WIPE_Statistics, eTASK_WIPE);
  r.processedCount = 120;
  r.deletedCount = 119;
  r.failedCount = 1;
  return {"wipe run", "the counts of a wipe run", MakeReportEvent(r)};
}

// The reason is an FDE_ value to suit a disk event; FileEncrypted takes an FLE_ value of the same
// enum.
EventSample DiskEncryptionFailed() {
  auto r = WithUser(DiskEncryptionEventDetails{}, eNotify_FLDE_DiskEncryptionError, eTASK_ENCRYPTION);
  r.operation = EncryptionEvents::OperationType::Encryption;
  r.reason = EncryptionEvents::ReasonType::FDE_BadSectorsFound;
  r.deviceId = u"SCSI\\DISK&VEN_SAMPLE\\0001";
  r.deviceName = u"System disk";
  r.diskType = EncryptionEvents::DiskType::Fixed;
  // FILETIME counts 100 ns ticks: (1709281800 + 11644473600) * 10000000 = 133537554000000000.
  r.pbaEventTime = kMarchFirst;
  r.pbaLogin = u"ann";
  r.incompatiblePatchId = u"KB5000001";
  return {"disk encryption", "full disk encryption stopped by bad sectors", MakeReportEvent(r)};
}

// The disk type, the USB device id and the drive in filePath describe one medium and have to
// change together.
EventSample FileEncrypted() {
  auto r = WithUser(FileEncryptionEventDetails{}, eNotify_FLE_FileEncryptionFailed, eTASK_ENCRYPTION);
  r.operation = EncryptionEvents::OperationType::Encryption;
  r.reason = EncryptionEvents::ReasonType::FLE_FileLocked;
  r.deviceName = u"USB stick";
  r.deviceId = u"USBSTOR\\DISK&VEN_SAMPLE\\0002";
  r.diskType = EncryptionEvents::DiskType::Removable;
  r.filePath = u"E:\\budget.xlsx";
  r.applicationPath = u"C:\\Program Files\\Office\\sheets.exe";
  r.encryptionTypeFlag = 1;
  return {"file encryption", "a file that could not be encrypted", MakeReportEvent(r)};
}

// Filled by hand because WithUser would mark it important and name a person; here the system
// account acts and the severity is low. No task id is set.
EventSample BasesDownloaded() {
  UpdateEventDetails r;
  r.eventId = eNotify_Update_FileDownloaded;
  r.severity = eNotifySeverityNotImportant;
  r.userName = u"SYSTEM";
  r.userOrigin = eSystem;
  r.updaterVerdict = product_platform::updater_verdict::FileDownloaded;
  r.objectName = u"daily.avc";
  r.objectType = eFile;
  r.releaseDate = kMarchFirst;
  // 3145728 + 524288 = 3670016 bytes, or 3.5 MiB, so the size is not a whole number of MiB.
  r.size = 3 * 1024 * 1024 + 512 * 1024;
  r.updateSource = reporting::UpdateSource::AdministrationServer;
  return {"update", "an anti-virus database file downloaded", MakeReportEvent(r)};
}

// The event id, verdict and decisionReason each state the failure in their own terms, so a variant
// with another outcome has to change them together.
EventSample UpdateTaskFailed() {
  auto r = WithUser(UpdateTaskEventDetails{}, eNotify_Update_ErrorNetworking, eTASK_UPDATER);
  r.applicationName = u"updater.exe";
  r.applicationPath = u"C:\\Program Files\\Product";
  r.resultCode = 0x80000101;
  r.verdict = eUPDATER_ERROR;
  r.decisionReason = eERROR;
  return {"update task", "an update task that found no update source", MakeReportEvent(r)};
}

EventSample GamblingPageDenied() {
  auto r = WithUser(WebControlEventDetails{}, eNotify_WebCtl_Denyed, eTASK_WEBCTRL);
  r.application = Application(6100, u"browser.exe", u"C:\\Program Files\\Browser");
  r.applicationText = u"Web browser";
  r.requestedWebPage = u"http://casino.example/play";
  // The rule's lists hold two values each except the sources, which hold one, so both a single
  // value and a series occur.
  r.rule.contentCategories = {cf::engines::ContentCategory::Gambling, cf::engines::ContentCategory::Betting};
  r.rule.contentCategorySources = {web_control::verdict::DetectSource::Database};
  // The first account equals the userName that WithUser sets, so the rule covers the user of this
  // event; the two have to stay equal.
  r.rule.accounts = {text_t(u"CONTOSO\\ann"), text_t(u"CONTOSO\\bob")};
  r.rule.addressMasks = {text_t(u"*.casino.example"), text_t(u"*.bet.example")};
  r.webVerdict = web_control::verdict::Deny;
  return {"web control", "a gambling page denied by the default rule", MakeReportEvent(r)};
}

// Bypasses WithUser and sets no severity or user. eALLOWED goes with the Started event, as eDENIED
// does with the Blocked one in CloudServiceBlocked.
EventSample CloudServiceUsed() {
  ServiceApplicationEventDetails r;
  r.eventId = eNotify_CASB_Application_Started;
  r.taskId = eTASK_CASB;
  r.application = Application(7001, u"sync.exe", u"C:\\Program Files\\Sync");
  r.verdict = eALLOWED;
  r.serviceName = u"Cloud Drive";
  r.groupName = u"File storage";
  return {"service application", "a cloud service started by an application", MakeReportEvent(r)};
}

// Gives serviceUrl where CloudServiceUsed gives an application, hence the different record type.
EventSample CloudServiceBlocked() {
  ServiceUrlEventDetails r;
  r.eventId = eNotify_CASB_Network_Service_Connection_Blocked;
  r.taskId = eTASK_CASB;
  r.verdict = eDENIED;
  r.serviceName = u"Paste Share";
  r.groupName = u"Text sharing";
  r.serviceUrl = u"https://paste.example";
  return {"service address", "a connection to a cloud service blocked", MakeReportEvent(r)};
}

// description is a complete sentence handed over as it is; no other sample here sets that member.
EventSample IntegrityWarning() {
  DescriptionEventDetails r;
  r.eventId = eNotify_Product_IntegrityCheckWarning;
  r.userName = u"SYSTEM";
  r.userOrigin = eSystem;
  r.description = u"The signature of module engine_core.dll does not match";
  return {"plain", "an event whose source worded its description", MakeReportEvent(r)};
}

}  // namespace

// Builds fresh samples on each call, in the order of their definitions above; a new one is
// returned only once it is added here. The braces form an initializer list whose elements are
// copied into the vector, so EventSample has to be copyable.
std::vector<EventSample> ApplicationAndSystemEventSamples() {
  return {BlockedConnection(),    BlockedRegistryWrite(), QuarantineCleared(), PauseRequest(),     TrustedApplication(),
          LimitedApplication(),   ProcessMemoryWrite(),   BrokenCertificate(), FileWiped(),        WipeStatistics(),
          DiskEncryptionFailed(), FileEncrypted(),        BasesDownloaded(),   UpdateTaskFailed(), GamblingPageDenied(),
          CloudServiceUsed(),     CloudServiceBlocked(),  IntegrityWarning()};
}

}  // namespace samples::report_events
