// Sample events of file detections, detections in applications, network attacks, adaptive anomaly
// and application control, tasks, keyboards and device control.
#include <string>

#include "samples/report_events/report_event_samples.h"

#include "reporting/report_localization/application_control_description.h"
#include "reporting/report_localization/detect_description.h"
#include "reporting/report_localization/device_control_description.h"
#include "reporting/report_localization/network_attack_description.h"
#include "reporting/report_localization/task_description.h"

namespace samples::report_events {

namespace {

using namespace report_localization;
namespace reporting = product::subsystem::reporting;

// The value is fixed rather than taken from the clock, so the described samples stay the same from
// run to run. A FILETIME counts steps of 100 ns, which matters when an offset is added to it, as
// MacSpoofing does.
constexpr std::uint64_t kLastWeek = 134095104000000000;  // a FILETIME

// Turns a digest written as hex digits into bytes, two digits for each byte: "9f86" gives 0x9f,
// 0x86. An empty text gives an empty vector, and a last digit without a partner is dropped. A pair
// that does not start with a number makes std::stoul throw, so pass plain hex digits without
// separators or spaces.
yzo::types::vector_t<std::uint8_t> Hash(const char* hex) {
  yzo::types::vector_t<std::uint8_t> bytes;
  // Testing p[0] before p[1] keeps the loop from reading past the terminator, and since both are
  // non-zero inside the loop, the step of two lands on the terminator at the furthest.
  for (const char* p = hex; p[0] && p[1]; p += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(p, 2), nullptr, 16)));
  return bytes;
}

IpAddress V4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return {0, 0, a << 24 | b << 16 | c << 8 | d, 4};
}

// Serves as the template for several samples: the application detection uses it as it stands,
// while the intrusion prevention and adaptive anomaly samples copy it and overwrite what differs.
// A value changed here therefore changes the descriptions of all of those samples.
ApplicationDetectEventDetails RemoteDetection() {
  ApplicationDetectEventDetails r;
  r.eventId = eNotify_AV_MalwareDetected;
  r.severity = eNotifySeverityCritical;
  r.taskId = eTASK_HIPS;
  r.userName = u"CONTOSO\\ann";
  r.userOrigin = eInteractive;
  r.detectType = reporting::DetectType::Trojware;
  r.detectName = u"Trojan.Script.Dropper";
  r.verdict = eDENIED;
  r.detectDanger = avengine::DetectDanger::High;
  r.detectStatus = avengine::DetectStatus::Sure;
  r.decisionReason = eDATABASE;
  r.objectType = eFile;
  r.objectName = u"update.js";
  r.objectPath = u"\\\\fileserver\\share\\scripts";
  r.sha256 = {0x9f, 0x86, 0xd0, 0x81, 0x88, 0x4c, 0x7d, 0x65};
  r.basesTime = 1700000000;
  r.application.applicationType = reporting::ApplicationType::Remote;
  r.application.pid = 4312;
  r.application.name = u"wscript.exe";
  r.application.path = u"C:\\Windows\\System32";
  r.remoteSession.sessionId = 3;
  r.remoteSession.hostName = u"LAPTOP-17";
  r.remoteSession.hostIpAddress = u"10.20.0.17";
  return r;
}

// Makes a record of type R whose ApplicationDetectEventDetails part equals fields. R must derive
// from that type and be default constructible; what R adds on top keeps the values its constructor
// gave it.
template <class R>
R With(const ApplicationDetectEventDetails& fields) {
  R record;
  // Assigning through a reference to the base replaces just that part of the record, so one filled
  // set of fields can serve record types that have no common constructor.
  static_cast<ApplicationDetectEventDetails&>(record) = fields;
  return record;
}

EventSample HipsResource() {
  ApplicationDetectEventDetails fields = RemoteDetection();
  fields.eventId = eNotify_Hips_AppActivityRuleApplied;
  // The decision comes from a user's rule here, so the threat name inherited from RemoteDetection
  // must not remain in the record.
  fields.detectName.clear();
  fields.decisionReason = eHIPS_BY_USER_RULES;
  // Replaces the Remote type of the template. The remote session values that RemoteDetection
  // filled in are still in the record; the type is what sets this sample apart from the remote
  // one.
  fields.application.applicationType = reporting::ApplicationType::System;
  // With copies the fields, so changes to them have to be finished by now. The resource group
  // belongs to the derived record and can be set only afterwards.
  HipsResourceEventDetails r = With<HipsResourceEventDetails>(fields);
  r.resourceGroup = u"Browsers";
  return {"hips resource", "the intrusion prevention kept an application from a resource group", MakeReportEvent(r),
          false};
}

// An application that the intrusion prevention placed in its limited group after scanning it.
EventSample HipsScanResult(const char* name, const char* title, bool threatFound) {
  ApplicationDetectEventDetails fields = RemoteDetection();
  fields.eventId = eNotify_Hips_AppPlacedInLimitedGroup;
  fields.application.applicationType = reporting::ApplicationType::System;
  // Without a threat name the reason says that the scan found nothing.
  if (!threatFound) fields.detectName.clear();
  // EventSample keeps name and title as bare pointers, so the caller must pass texts that outlive
  // the sample, such as string literals.
  return {name, title, MakeReportEvent(With<HipsScanResultEventDetails>(fields)), false};
}

// An attack that the network threat protection blocked by its databases.
NetworkAttackEventDetails BlockedAttack(std::uint8_t ipProtocol, const char16_t* detectName,
                                        reporting::IdsAttackType attackType) {
  NetworkAttackEventDetails r;
  r.eventId = eNotify_Ids_NetworkAttackDetected;
  r.severity = eNotifySeverityCritical;
  r.taskId = eTASK_IDS;
  r.verdict = eDENIED;
  r.decisionReason = eDATABASE;
  // This is the protocol number of the IP header. The callers pass 6 for TCP and 17 for UDP, and
  // the port they set afterwards should fit that protocol.
  r.ipProtocol = ipProtocol;
  r.detectName = detectName;
  // The attack type and the addresses are set in different places, so a caller that picks a type
  // also has to fill the addresses and the port that go with it.
  r.attackType = attackType;
  return r;
}

EventSample NetworkAttack() {
  NetworkAttackEventDetails r =
      BlockedAttack(6, u"Intrusion.Win.MS17-010.o", reporting::IdsAttackType::WithIPAddresses);
  // The three addresses of the title are this one, ending in 41, and the two additional ones,
  // ending in 42 and 43. The additional list does not repeat the main attacker.
  r.attackerIp = V4(192, 168, 7, 41);
  // Port 445 is SMB over TCP, which agrees with protocol 6 above.
  r.localPort = 445;
  r.attackedIp = V4(192, 168, 7, 10);
  r.additionalIps.push_back(V4(192, 168, 7, 42));
  r.additionalIps.push_back(V4(192, 168, 7, 43));
  return {"network attack", "a network attack from three addresses", MakeReportEvent(r), false};
}

EventSample LocalPortAttack() {
  NetworkAttackEventDetails r = BlockedAttack(17, u"DoS.Generic.UDPFlood", reporting::IdsAttackType::OnlyLocalPort);
  // Attacker and target are deliberately the same address, so this sample tells a local port
  // attack apart from one with two distinct ends. Port 53 below is DNS, which agrees with protocol
  // 17, UDP.
  r.attackerIp = r.attackedIp = V4(10, 0, 0, 1);
  r.localPort = 53;
  return {"local port attack", "a flood of the local name server's port", MakeReportEvent(r), false};
}

// An ARP packet that the network threat protection found, with no verdict of its databases.
MacSpoofingEventDetails ArpSpoofing(reporting::MacSpoofingAttackType attackType) {
  // Unlike BlockedAttack, this leaves the severity as the record's own constructor sets it, and it
  // adds no entries: each caller must append the address pairs that its attack type is about.
  MacSpoofingEventDetails r;
  r.eventId = eNotify_Ids_NetworkAttackDetected;
  r.taskId = eTASK_IDS;
  r.verdict = eDETECTED;
  r.decisionReason = eNONE;
  // ARP travels directly in Ethernet frames and not inside IP, so no real IP protocol applies; 255
  // is a reserved number in that list. The Ethernet protocol below identifies the packet instead:
  // 2054 is 0x0806, the EtherType of ARP.
  r.ipProtocol = 255;
  r.ethernetProtocol = 2054;
  r.attackType = attackType;
  return r;
}

EventSample MacSpoofing() {
  MacSpoofingEventDetails r = ArpSpoofing(reporting::MacSpoofingAttackType::AddressConflict);
  r.entries.push_back({kLastWeek,
                       V4(192, 168, 7, 1),
                       {0x00, 0x1a, 0x2b, 0x03, 0x04, 0xff},
                       6,
                       reporting::AddressTrustedStatus::Trusted});
  // The offset is 600000000 steps of 100 ns, which is 60 seconds, so the second claim comes one
  // minute after the first.
  r.entries.push_back({kLastWeek + 600000000,
                       V4(192, 168, 7, 1),
                       {0x00, 0x0c, 0x29, 0x8a, 0x10, 0x01},
                       6,
                       reporting::AddressTrustedStatus::Untrusted});
  return {"mac spoofing", "a MAC spoofing attack on the gateway's address", MakeReportEvent(r), false};
}

EventSample UnrequestedArpReply() {
  MacSpoofingEventDetails r = ArpSpoofing(reporting::MacSpoofingAttackType::ReplyWithoutRequest);
  // One entry is enough here, because the attack is the unasked reply itself and not a clash
  // between two owners of an address.
  r.entries.push_back({kLastWeek,
                       V4(192, 168, 7, 10),
                       {0xaa, 0x00, 0x04, 0x00, 0x0a, 0x04},
                       6,
                       reporting::AddressTrustedStatus::Untrusted});
  return {"unrequested arp reply", "an ARP reply that nobody asked for", MakeReportEvent(r), false};
}

EventSample AdaptiveAnomaly() {
  AdaptiveAnomalyEventDetails r;
  // Copies just the DetectEventFields part of the detection; whatever
  // ApplicationDetectEventDetails adds to it is cut off. It stands before the assignments below so
  // that those have the last word on the event and the task.
  static_cast<DetectEventFields&>(r) = RemoteDetection();
  r.eventId = eNotify_AAC_Blocked;
  r.taskId = eTASK_AAC;
  r.ruleName = u"Start of a script by an office application";
  // The source process is the one that started the target process, and the target object is the
  // script handed to it, so the three values have to tell the same story as the rule name.
  r.sourceProcess = u"C:\\Program Files\\Office\\winword.exe";
  r.sourceProcessHash = u"5d41402abc4b2a76b9719d911017c592";
  r.targetProcess = u"C:\\Windows\\System32\\wscript.exe";
  r.targetProcessHash = u"7d793037a0760186574b0282f2f435e7";
  r.targetObject = u"C:\\Users\\ann\\AppData\\Local\\Temp\\update.js";
  return {"adaptive anomaly", "an adaptive anomaly rule blocked a script", MakeReportEvent(r), false};
}

// Fills the fields that both application control samples share, whichever record type TypeId
// selects. The caller still has to set the event, the testing flag, the result and the report
// comment.
template <std::uint32_t TypeId>
AppControlEventRecord<TypeId> TorrentClient() {
  AppControlEventRecord<TypeId> r;
  r.objectName = u"torrent.exe";
  r.objectVersion = u"3.6.0";
  r.productName = u"Torrent Client";
  r.objectPath = u"C:\\Users\\ann\\Downloads";
  r.vendorName = u"Example Software";
  // This record takes the digest as text, 64 hex digits for 32 bytes, so it does not go through
  // Hash.
  r.sha256Text = u"2C26B46B68FFC68FF99B453C1D30413413422D706483BFA0F98A5E886266E7AE";
  r.applicationName = u"Torrent Client";
  r.qoCategoryName = u"File sharing";
  r.qoCategorySource = reporting::EacQOCategorySource::ZUNBases;
  r.userName = u"CONTOSO\\ann";
  r.userOrigin = eInteractive;
  r.ruleSpecificCategory = reporting::EacRuleSpecificCategory::DefaultDeny;
  return r;
}

EventSample AppControl() {
  auto r = TorrentClient<0xf15fdff1>();
  r.eventId = eNotify_EntAppCtl_Denyed;
  // Together with the Deny below this means a real block. AppControlTesting has the same result
  // with the rule under test, so the result alone does not tell whether the program was stopped.
  r.ruleTesting = reporting::EacRuleTesting::NotTesting;
  r.result = reporting::EacResult::Deny;
  r.reportComment = reporting::EacReportComment::None;
  return {"application control", "the application control blocked a program", MakeReportEvent(r), false};
}

// The record type whose events the framework hands over held rather than copied.
EventSample AppControlTesting() {
  auto r = TorrentClient<0x0375e0ad>();
  r.eventId = eNotify_EntAppCtl_TestDenyed;
  r.ruleTesting = reporting::EacRuleTesting::Testing;
  r.result = reporting::EacResult::Deny;
  // Goes with the title: the module was already loaded when the verdict came, unlike in
  // AppControl, where no comment is attached.
  r.reportComment = reporting::EacReportComment::PostponedComment;
  return {"application control testing", "a rule under test would have blocked a module already loaded",
          MakeReportEvent(r), false};
}

EventSample FileScanTask() {
  ScanTaskEventRecord<0x453f42a3> r;
  // A run that failed is still reported under the completed event; the verdict, the reason and the
  // result code below carry the failure.
  r.eventId = eNotify_Product_TaskCompleted;
  r.taskId = eTASK_F_RUNTIME;
  r.userName = u"CONTOSO\\ann";
  r.userOrigin = eInitiator;
  // The same code that GetPathByFunction answers when it cannot get its buffer, out of memory,
  // which is what the title says.
  r.resultCode = 0x80000041;
  r.verdict = eTASK_FAILED;
  r.decisionReason = eERROR;
  // The mail scope and the attachment filter are left alone, since they concern mail; MailScanTask
  // fills them and in turn skips the heuristic level and the working mode.
  r.scanSettings.settingsLevel = reporting::SettingsLevel::High;
  r.scanSettings.heuristicLevel = reporting::HeuristicLevel::Deep;
  r.scanSettings.workingMode = reporting::WorkingMode::Smart;
  r.scanSettings.scanAction = reporting::ScanAction::CureOrDelete;
  r.scanSettings.useTechnologies = true;
  return {"file scan task", "a file scan task that ran out of memory", MakeReportEvent(r), false};
}

EventSample Keyboard() {
  KeyboardEventDetails r;
  r.eventId = eNotify_KbdAuth_AuthorizationSucceeded;
  r.taskId = eTASK_KBDAUTH;
  r.keyboardVendor = u"Example Peripherals";
  // The backslashes are doubled for the compiler; the path itself has single ones between the
  // enumerator, the device and the instance.
  r.keyboardPath = u"HID\\VID_046D&PID_C31C\\7&1A2B3C&0&0000";
  r.keyboardName = u"USB Keyboard";
  r.verdict = eALLOWED;
  r.userName = u"CONTOSO\\ann";
  r.userOrigin = eInteractive;
  return {"keyboard", "a new keyboard was authorized", MakeReportEvent(r), false};
}

EventSample BusBlocked() {
  DeviceControlEventDetails r;
  r.eventId = eNotify_DevCtl_Denyed;
  // The bus is all that identifies the device: no device type, vendor and product pair or device
  // id is set, in contrast to the removable drive samples.
  r.busType = DcBus_FireWire;
  r.userName = u"CONTOSO\\ann";
  r.userOrigin = eInteractive;
  r.action = DcDeny;
  r.operation = DcOp_Connect;
  return {"bus", "a device on a blocked bus", MakeReportEvent(r), false};
}

EventSample FileWriteBlocked() {
  DeviceControlFileEventDetails r;
  r.eventId = eNotify_DevCtl_FileOperation;
  r.deviceType = DcDev_RemovableDisk;
  r.vidPid = u"VID_0781&PID_5581";
  // TemporaryAccess uses the same drive, with this id and the same vendor and product pair, so the
  // two samples can be read as one device.
  r.deviceId = u"USBSTOR\\DISK&VEN_SANDISK&PROD_ULTRA\\4C530001";
  r.userName = u"CONTOSO\\ann";
  r.userOrigin = eInteractive;
  r.action = DcDeny;
  r.operation = DcOp_Write;
  r.fileName = u"E:\\quarterly-report.xlsx";
  return {"file operation", "a file written to a removable drive", MakeReportEvent(r), false};
}

EventSample TemporaryAccess() {
  DeviceTemporaryAccessEventDetails r;
  r.eventId = eNotify_DevCtl_TemporaryAccessActivated;
  r.deviceType = DcDev_RemovableDisk;
  r.vidPid = u"VID_0781&PID_5581";
  r.deviceId = u"USBSTOR\\DISK&VEN_SANDISK&PROD_ULTRA\\4C530001";
  r.userName = u"CONTOSO\\ann";
  r.userOrigin = eInteractive;
  // The action allows rather than denies, and it covers all operations instead of a single one as
  // in FileWriteBlocked. The start below is a FILETIME.
  r.action = DcAllowEmergencyAccess;
  r.operation = DcOp_All;
  r.accessGrantedTime = kLastWeek;
  r.accessDuration = 24;
  return {"temporary access", "temporary access to a removable drive", MakeReportEvent(r), false};
}

EventSample ConnectionBlocked() {
  DeviceBlockedConnectionEventDetails r;
  r.eventId = eNotify_DevCtl_NetworkConnectionDenyed;
  r.deviceType = DcDev_ExtNetworkAdapter;
  r.vidPid = u"VID_0B95&PID_1790";
  r.deviceId = u"USB\\VID_0B95&PID_1790\\00001";
  // A distinct action from the plain DcDeny of the other blocked devices: what is refused is the
  // named connection below. No user is set, so this sample also covers an event without one.
  r.action = DcBlockNetworkConnection;
  r.operation = DcOp_Connect;
  r.blockedConnection = u"Ethernet 3";
  return {"blocked connection", "a network connection through an external adapter", MakeReportEvent(r), false};
}

EventSample WirelessNetwork() {
  WirelessNetworkEventDetails r;
  r.eventId = eNotify_DevCtl_Denyed;
  r.deviceType = DcDev_WiFi;
  r.deviceId = u"PCI\\VEN_8086&DEV_2723\\3&11583659";
  r.action = DcDeny;
  r.operation = DcOp_Connect;
  r.ssid = u"Free Airport WiFi";
  // Open authentication and disabled encryption belong together and make this the unprotected
  // network of the title; a change to one calls for a change to the other.
  r.authenticationMode = DcAuthMode_Open;
  r.encryptionType = DcEncType_Disabled;
  return {"wireless network", "a connection to an open wireless network", MakeReportEvent(r), false};
}

EventSample MailScanTask() {
  // The type id differs from that of the file scan task, which makes this a separate record type
  // although the fields look alike. No result code is set, as the task has only started.
  ScanTaskEventRecord<0x6c1e173a> r;
  r.eventId = eNotify_Product_TaskStarted;
  r.taskId = eTASK_MAV;
  r.userName = u"SYSTEM";
  r.userOrigin = eSystem;
  r.verdict = eTASK_STARTED;
  r.decisionReason = eNONE;
  r.scanSettings.settingsLevel = reporting::SettingsLevel::Medium;
  r.scanSettings.scanAction = reporting::ScanAction::CureOrDelete;
  r.scanSettings.mailScope = reporting::MailScope::AllMessages;
  r.scanSettings.attachmentFilter = reporting::MailAttachmentFilter::Rename;
  return {"mail scan task", "the mail threat protection started", MakeReportEvent(r), false};
}

EventSample DeletedByScan() {
  DetectEventDetails r;
  r.eventId = eNotify_AV_ObjectDeleted;
  r.severity = eNotifySeverityImportant;
  r.taskId = eTASK_F_RUNTIME;
  r.detectType = reporting::DetectType::Virware;
  // The user and both digests are left out on purpose, as the title says, so that a description
  // with those values missing is covered too.
  r.detectName = u"Virus.Sample.Infector";
  r.verdict = eDELETED;
  r.detectDanger = avengine::DetectDanger::High;
  r.detectStatus = avengine::DetectStatus::Sure;
  r.decisionReason = eDATABASE;
  r.objectType = eFile;
  r.objectName = u"setup.exe";
  r.objectPath = u"D:\\Installers";
  return {"deleted by scan", "an infected file deleted by an on-demand scan (no user, no hashes)", MakeReportEvent(r),
          false};
}

EventSample HeuristicRiskware() {
  DetectEventDetails r;
  r.eventId = eNotify_AV_RiskwareDetected;
  r.severity = eNotifySeverityError;
  r.taskId = eTASK_MAV;
  r.userName = u"bob";
  r.userOrigin = eSystem;
  r.detectType = reporting::DetectType::Riskware;
  r.detectName = u"RemoteAdmin.Tool.Generic";
  r.verdict = eSUSPICION;
  r.detectDanger = avengine::DetectDanger::Medium;
  // Status, verdict and reason agree with one another: a heuristic finding is reported as a
  // suspicion, with medium danger, and not as a sure match of the databases. The object is an
  // attachment, so it has a name but no path.
  r.detectStatus = avengine::DetectStatus::Heuristic;
  r.decisionReason = eHEURISTIC;
  r.objectType = eMailAttach;
  r.objectName = u"remote-help.zip";
  return {"heuristic riskware", "a mail attachment found by heuristic analysis", MakeReportEvent(r), false};
}

}  // namespace

DetectEventDetails FullDetectionSample() {
  DetectEventDetails r;
  r.eventId = eNotify_AV_MalwareDetected;
  r.severity = eNotifySeverityCritical;
  r.taskId = eTASK_FAV;
  r.userName = u"CONTOSO\\ann";
  r.userOrigin = eInteractive;
  r.detectType = reporting::DetectType::Trojware;
  r.detectName = u"Trojan.Generic.Dropper";
  r.verdict = eDETECTED;
  r.detectDanger = avengine::DetectDanger::High;
  r.detectStatus = avengine::DetectStatus::Sure;
  r.decisionReason = eDATABASE;
  r.objectType = eFile;
  r.objectName = u"invoice.pdf.exe";
  r.objectPath = u"C:\\Users\\ann\\Downloads";
  // The 64 digits become 32 bytes and the 32 digits of the MD5 below become 16. Since this sample
  // stands for a completely filled detection, a field added to DetectEventDetails should get a
  // value here as well.
  r.sha256 = Hash("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
  r.md5 = Hash("098f6bcd4621d373cade4e832627b4f6");
  r.basesTime = 1700000000;
  return r;
}

std::vector<EventSample> DetectionAndControlSamples() {
  // Held in a variable because two samples describe this same record, once in full and once
  // compact; building both from it keeps them comparable.
  const ApplicationDetectEventRecord<0xfbb4aff9> detection =
      With<ApplicationDetectEventRecord<0xfbb4aff9>>(RemoteDetection());
  // The full detection has to stay first. A new sample needs a name that no other sample uses,
  // including those of ApplicationAndSystemEventSamples.
  return {{"full detection", "a malicious file opened by a user", MakeReportEvent(FullDetectionSample()), false},
          DeletedByScan(),
          HeuristicRiskware(),
          {"application detection", "a script detected in a remote session", MakeReportEvent(detection), false},
          {"application detection, compact", "the same detection, as the administration server gets it",
           MakeReportEvent(detection), true},
          HipsResource(),
          HipsScanResult("hips scan result", "the intrusion prevention's scan of an application found a threat", true),
          HipsScanResult("hips clean scan result", "the intrusion prevention's scan of an application found nothing",
                         false),
          NetworkAttack(),
          LocalPortAttack(),
          MacSpoofing(),
          UnrequestedArpReply(),
          AdaptiveAnomaly(),
          AppControl(),
          AppControlTesting(),
          FileScanTask(),
          MailScanTask(),
          Keyboard(),
          BusBlocked(),
          FileWriteBlocked(),
          TemporaryAccess(),
          ConnectionBlocked(),
          WirelessNetwork()};
}

}  // namespace samples::report_events
