// The shipped English folder words every kind of detection, network attack, rule-based, task,
// keyboard and device-control event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/localization_fixture.h"
#include "reporting/report_localization/application_control_description.h"
#include "reporting/report_localization/detect_description.h"
#include "reporting/report_localization/device_control_description.h"
#include "reporting/report_localization/event_description.h"
#include "reporting/report_localization/network_attack_description.h"
#include "reporting/report_localization/task_description.h"

namespace {

using namespace loctest;
using namespace report_localization;
namespace reporting = product::subsystem::reporting;

class DetectionAndControlShippedTest : public ShippedLocalization {};

TEST_F(DetectionAndControlShippedTest, WordsEveryKindInEnglish) {
  ApplicationDetectEventRecord<0xfbb4aff9> detection;
  detection.eventId = eNotify_AV_MalwareDetected;
  detection.taskId = eTASK_HIPS;
  detection.userName = u"ann";
  detection.userOrigin = eInteractive;
  detection.detectType = reporting::DetectType::Trojware;
  detection.verdict = eDENIED;
  detection.detectStatus = avengine::DetectStatus::Sure;
  detection.detectDanger = avengine::DetectDanger::High;
  detection.decisionReason = eDATABASE;
  detection.objectType = eFile;
  detection.objectPath = u"C:\\dir";
  detection.objectName = u"a.js";
  detection.application = {reporting::ApplicationType::Remote, 0, 4, u"wscript.exe", u""};
  detection.remoteSession.hostName = u"LAPTOP";
  HipsResourceEventDetails resource;
  static_cast<ApplicationDetectEventDetails&>(resource) = detection;
  resource.application.applicationType = reporting::ApplicationType::System;
  resource.resourceGroup = u"Browsers";
  HipsScanResultEventDetails scan;
  static_cast<ApplicationDetectEventDetails&>(scan) = resource;

  NetworkAttackEventDetails attack;
  attack.taskId = eTASK_IDS;
  attack.verdict = eDENIED;
  attack.decisionReason = eDATABASE;
  attack.ipProtocol = 17;
  attack.attackType = reporting::IdsAttackType::OnlyLocalPort;
  attack.localPort = 53;
  attack.attackerIp = attack.attackedIp = {0, 0, 0x0a000001, 4};
  MacSpoofingEventDetails spoofing;
  spoofing.taskId = eTASK_IDS;
  spoofing.verdict = eDETECTED;
  spoofing.decisionReason = eNONE;
  spoofing.ipProtocol = 255;
  spoofing.ethernetProtocol = 2054;
  spoofing.attackType = reporting::MacSpoofingAttackType::ReplyWithoutRequest;
  spoofing.entries.push_back({0, {0, 0, 0x0a000001, 4}, {0xaa}, 1, reporting::AddressTrustedStatus::Untrusted});

  AdaptiveAnomalyEventDetails anomaly;
  anomaly.eventId = eNotify_AAC_Blocked;
  anomaly.taskId = eTASK_AAC;
  anomaly.ruleName = u"Scripts from office";
  AppControlEventRecord<0x0375e0ad> appControl;
  appControl.eventId = eNotify_EntAppCtl_TestDenyed;
  appControl.ruleTesting = reporting::EacRuleTesting::Testing;
  appControl.result = reporting::EacResult::Deny;
  appControl.reportComment = reporting::EacReportComment::PostponedComment;

  ScanTaskEventRecord<0x6c1e173a> mailTask;
  mailTask.eventId = eNotify_Product_TaskStarted;
  mailTask.taskId = eTASK_MAV;
  mailTask.verdict = eTASK_STARTED;
  mailTask.resultCode = 0x80000046;
  KeyboardEventDetails keyboard;
  keyboard.eventId = eNotify_KbdAuth_AuthorizationFailed;
  keyboard.taskId = eTASK_KBDAUTH;
  keyboard.keyboardName = u"Keyboard";
  keyboard.verdict = eDENIED;

  DeviceControlEventDetails bus;
  bus.eventId = eNotify_DevCtl_Denyed;
  bus.busType = DcBus_PCMCIA;
  bus.action = DcDeny;
  bus.operation = DcOp_Connect;
  DeviceControlFileEventDetails file;
  file.eventId = eNotify_DevCtl_FileOperation;
  file.deviceType = DcDev_PortableDevice;
  file.action = DcAllow;
  file.operation = DcOp_Delete;
  file.fileName = u"X:\\a.txt";
  DeviceTemporaryAccessEventDetails access;
  access.eventId = eNotify_DevCtl_TemporaryAccessActivated;
  access.deviceType = DcDev_CD_DVD_ROM;
  access.action = DcAllowEmergencyAccess;
  access.operation = DcOp_Read;
  access.accessDuration = 8;
  DeviceBlockedConnectionEventDetails connection;
  connection.eventId = eNotify_DevCtl_NetworkConnectionDenyed;
  connection.deviceType = DcDev_Bluetooth;
  connection.action = DcBlockNetworkConnection;
  connection.operation = DcOp_Connect;
  WirelessNetworkEventDetails wireless;
  wireless.eventId = eNotify_DevCtl_Allowed;
  wireless.deviceType = DcDev_WiFi;
  wireless.action = DcAllow;
  wireless.operation = DcOp_Connect;
  wireless.authenticationMode = DcAuthMode_WPA2;
  wireless.encryptionType = DcEncType_TKIP;

  const struct {
    const char* name;
    yzo::anyptr event;
    std::vector<std::u16string> lines;
  } samples[] = {
      {"application detection", MakeReportEvent(detection),
       {u"Application type: Remote connection", u"Remote computer: LAPTOP", u"Precision: Exact"}},
      {"resource group", MakeReportEvent(resource), {u"Reason: Web browsers"}},
      {"scan result", MakeReportEvent(scan), {u"Reason: The anti-virus scan of the application found no threats"}},
      {"network attack", MakeReportEvent(attack), {u"Object: UDP attack on local port 53", u"Object type: Packet"}},
      {"MAC spoofing", MakeReportEvent(spoofing),
       {u"Object: ARP reply without a request", u" MAC aa, IP 10.0.0.1 (untrusted)"}},
      {"adaptive anomaly", MakeReportEvent(anomaly), {u"Rule: Scripts from office"}},
      {"application control", MakeReportEvent(appControl),
       {u"Comment: The module was checked after it had been loaded", u"Result: Blocked", u"Rule mode: Testing rules"}},
      {"mail scan task", MakeReportEvent(mailTask), {u"Scan settings: ", u"Object type: Task", u"Error: "}},
      {"keyboard", MakeReportEvent(keyboard), {u"Keyboard: Keyboard", u"Result: Denied"}},
      {"bus", MakeReportEvent(bus), {u"Device category: Bus", u"Device type: PCMCIA"}},
      {"file operation", MakeReportEvent(file), {u"Device category: Device", u"Operation: Delete"}},
      {"temporary access", MakeReportEvent(access), {u"Device type: CD/DVD drive", u"Access duration (hours): 8"}},
      {"blocked connection", MakeReportEvent(connection), {u"Decision: Network connection blocked"}},
      {"wireless network", MakeReportEvent(wireless), {u"Authentication: WPA2", u"Encryption type: TKIP"}},
  };
  for (const auto& sample : samples) {
    text_t text;
    GetEventDescription(text, *cache, sample.event);
    const std::u16string description = Text(text);
    for (const std::u16string& line : sample.lines)
      EXPECT_NE(description.find(line), std::u16string::npos) << sample.name << ": " << Utf8(line) << "\n"
                                                              << Utf8(description);
  }

  text_t compact;
  GetShortEventDescription(compact, *cache, MakeReportEvent(detection));
  EXPECT_NE(Text(compact).find(u"Object: C:\\dir\\a.js"), std::u16string::npos) << Utf8(Text(compact));
}

}  // namespace
