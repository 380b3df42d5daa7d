/*
 * Checks the full and the compact text made from detection records. RemoteDetection supplies one
 * richly filled record, its fields are copied into the other record types, and the tests then
 * clear or change single fields to see a row vanish or its value change. DetectionRows and Lines
 * build the expected texts from the same pieces, so a change in the order of rows shows up in
 * several tests. Where a test removes a template or word, it does so after the comparisons that
 * still need it.
 */
#include "reporting/report_localization/detect_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "description_lines.h"
#include "description_table_fixture.h"
#include "reporting/report_localization/application_control_description.h"
#include "yzo/exception.h"

namespace {

using namespace loctest;
using namespace report_localization;
namespace reporting = product::subsystem::reporting;

// These ids are used as template arguments and so must be compile-time constants.
// ApplicationDetectEvents takes its count from the array, so an id added here joins the tests that
// loop over its result, provided that the record type exists for it.
constexpr std::uint32_t kApplicationDetectTypeIds[] = {0xfbb4aff9, 0x2b799215, 0x7a6f97ad, 0xac8507db,
                                                       0xd23f19da, 0xf6074b6e, 0x1adff5cb, 0x980f9fcc};

yzo::types::vector_t<std::uint8_t> Bytes(std::initializer_list<std::uint8_t> bytes) { return {bytes}; }

class DetectionDescriptionTest : public DescriptionTableTest {
 protected:
  // Runs before each test, so keys removed by one test are there again for the next. UserInfo is
  // missing from the list because Rows adds it itself.
  void SetUp() override {
    Rows({u"EventType",        u"ApplicationType",  u"ApplicationName",
          u"ApplicationPath",  u"ApplicationPID",   u"RemoteSession",
          u"RemoteHost",       u"Component",        u"ResultDescription",
          u"ResultDetectType", u"ResultDetectName", u"ResultDetectDanger",
          u"ResultExact",      u"ObjectType",       u"ObjectPath",
          u"ObjectName",       u"Object",           u"Reason",
          u"BasesRevision",    u"HashSha256",       u"HashMd5",
          u"RuleNameAAC",      u"SourceProcess",    u"TargetProcess"});
    factory->SetTemplate(u"report\\description_rows", u"RemoteHostWithIP",
                         u"RemoteHostWithIP={HostName}/{HostIpAddress}");
    Words(u"report\\event_id", {u"eNotify_AV_MalwareDetected", u"eNotify_AV_ObjectProcessed", u"eNotify_AAC_Blocked"});
    // ApplicationType::Other has no word here, and the last test depends on that.
    Words(u"report\\application_type", {u"Remote", u"System"});
    Words(u"report\\user_origin", {u"eInteractive", u"eUndefined"});
    Words(u"report\\task_id", {u"eTASK_HIPS", u"eTASK_FAV", u"eTASK_AAC"});
    Words(u"report\\verdict", {u"eDETECTED", u"eDENIED"});
    Words(u"report\\detect_type", {u"Trojware", u"Behavioral"});
    Words(u"report\\detect_status", {u"Sure", u"Heuristic"});
    Words(u"report\\detect_danger", {u"High", u"Medium"});
    Words(u"report\\object_type", {u"eFile", u"eProcess"});
    Words(u"report\\decision_reason", {u"eDATABASE", u"eHIPS_BYSCAN", u"eBB"});
    // Only one group is worded. A group without an entry is printed under its own name and, unlike
    // other missing words, does not fail the description.
    Section(u"report\\resource_group", {{u"Browsers", u"Web browsers"}});
    Section(u"report\\hips_params",
            {{u"AntivirusScanResultsText", u"scan found nothing"}, {u"DetectedText", u"scan found {Detected}"}});
  }

  // The compact counterpart of Describe. It starts from a stale text so that anything left over
  // from before the call would show in the result.
  std::u16string DescribeShort(const yzo::anyptr& event) {
    text_t text = u"a stale text";
    GetShortEventDescription(text, *cache, event);
    return Text(text);
  }
};

// A remote application's detection with every value set.
ApplicationDetectEventDetails RemoteDetection() {
  ApplicationDetectEventDetails r;
  r.eventId = eNotify_AV_MalwareDetected;
  r.taskId = eTASK_HIPS;
  r.userName = u"ann";
  r.userOrigin = eInteractive;
  r.detectType = reporting::DetectType::Trojware;
  r.detectName = u"Trojan.Generic";
  r.verdict = eDETECTED;
  r.detectDanger = avengine::DetectDanger::High;
  r.detectStatus = avengine::DetectStatus::Sure;
  r.decisionReason = eDATABASE;
  r.objectType = eFile;
  r.objectName = u"a.exe";
  r.objectPath = u"C:\\dir";
  // Each byte prints as two upper-case digits with its leading zero kept: 0x0a, 0xff gives 0AFF,
  // and 0x01 gives 01.
  r.sha256 = Bytes({0x0a, 0xff});
  r.md5 = Bytes({0x01});
  r.application.applicationType = reporting::ApplicationType::Remote;
  r.application.pid = 4;
  r.application.name = u"rdp.exe";
  r.application.path = u"C:\\Windows";
  // Printed in hexadecimal, as "RemoteSession=0x1f", while the pid is printed in decimal. Since
  // both a host name and an address are set, the RemoteHostWithIP row is expected and not
  // RemoteHost.
  r.remoteSession.sessionId = 0x1f;
  r.remoteSession.hostName = u"HOST";
  r.remoteSession.hostIpAddress = u"10.0.0.7";
  return r;
}

// R must derive from ApplicationDetectEventDetails. The cast to a reference assigns the base part
// of record itself; a cast to the plain type would assign to a temporary copy. Fields that R adds
// keep their defaults until the caller sets them.
template <class R>
R As(const ApplicationDetectEventDetails& fields) {
  R record;
  static_cast<ApplicationDetectEventDetails&>(record) = fields;
  return record;
}

// The record type depends on a template argument, so a run-time loop could not go through the ids.
// The pack expansion builds one event for each index, in the order of the array.
template <std::size_t... I>
std::vector<yzo::anyptr> ApplicationDetectEvents(const ApplicationDetectEventDetails& fields,
                                                 std::index_sequence<I...>) {
  return {MakeReportEvent(As<ApplicationDetectEventRecord<kApplicationDetectTypeIds[I]>>(fields))...};
}
std::vector<yzo::anyptr> ApplicationDetectEvents(const ApplicationDetectEventDetails& fields) {
  return ApplicationDetectEvents(fields, std::make_index_sequence<std::size(kApplicationDetectTypeIds)>());
}

// The rows from "Component" on of RemoteDetection with the given reason.
std::u16string DetectionRows(std::u16string_view reason) {
  // The reason must be a complete line such as "Reason=eDATABASE". An empty one would leave an
  // empty line between ObjectName and HashSha256, so texts without that row are written out
  // separately.
  return Lines({u"Component=eTASK_HIPS", u"ResultDescription=eDETECTED", u"ResultDetectType=Trojware",
                u"ResultDetectName=Trojan.Generic", u"ResultDetectDanger=Sure", u"ResultExact=High",
                u"ObjectType=eFile", u"ObjectPath=C:\\dir", u"ObjectName=a.exe", reason, u"HashSha256=0AFF",
                u"HashMd5=01"});
}

TEST_F(DetectionDescriptionTest, DescribesADetectionInAnApplicationWithTheApplicationFirst) {
  const std::u16string remote =
      Lines({u"EventType=eNotify_AV_MalwareDetected", u"ApplicationType=Remote", u"ApplicationName=rdp.exe",
             u"ApplicationPath=C:\\Windows", u"ApplicationPID=4", u"UserInfo=ann/eInteractive", u"RemoteSession=0x1f",
             u"RemoteHostWithIP=HOST/10.0.0.7", DetectionRows(u"Reason=eDATABASE")});

  // The copy still holds the remote session and host. With the type System their rows must not
  // appear, so the expected text also shows that the application type decides about them. The pid
  // of 0, the empty user name and the empty hashes drop their rows too.
  ApplicationDetectEventDetails local = RemoteDetection();
  local.eventId = eNotify_AV_ObjectProcessed;
  local.application.applicationType = reporting::ApplicationType::System;
  local.application.pid = 0;
  local.userName.clear();
  local.userOrigin = eUndefined;
  local.sha256 = {};
  local.md5 = {};
  // Gives the BasesRevision row, which comes last. RemoteDetection leaves the time unset, and its
  // text has no such row. The expected value is made with FormatUnixTime, so the test does not fix
  // how a time is written.
  local.basesTime = 1700000000;
  const std::u16string system =
      Lines({u"EventType=eNotify_AV_ObjectProcessed", u"ApplicationType=System", u"ApplicationName=rdp.exe",
             u"ApplicationPath=C:\\Windows", u"Component=eTASK_HIPS", u"ResultDescription=eDETECTED",
             u"ResultDetectType=Trojware", u"ResultDetectName=Trojan.Generic", u"ResultDetectDanger=Sure",
             u"ResultExact=High", u"ObjectType=eFile", u"ObjectPath=C:\\dir", u"ObjectName=a.exe", u"Reason=eDATABASE",
             u"BasesRevision=" + Text(FormatUnixTime(1700000000))});

  // Every one of the eight record types of the layout, full and compact (event 301 has no compact form).
  std::vector<DescribedEvent> events;
  for (const yzo::anyptr& event : ApplicationDetectEvents(local)) events.push_back({"local", event, system});
  ExpectDescriptions(events);
  // These events keep eNotify_AV_MalwareDetected, which has a compact form that differs from the
  // full one. ExpectDescriptions demands that both are equal, so only the full text is compared
  // here.
  for (const yzo::anyptr& event : ApplicationDetectEvents(RemoteDetection()))
    EXPECT_EQ(Describe(event), remote) << std::hex << event.type_id();
}

// For these two record types the Reason row comes from the resource group or from the scan result.
// The records still carry eDATABASE as their decision reason, and no expected text shows it, not
// even when the group is empty and the row is left out.
TEST_F(DetectionDescriptionTest, TheReasonOfAnIntrusionPreventionDetection) {
  const std::u16string head =
      Lines({u"EventType=eNotify_AV_ObjectProcessed", u"ApplicationType=Remote", u"ApplicationName=rdp.exe",
             u"ApplicationPath=C:\\Windows", u"ApplicationPID=4", u"UserInfo=ann/eInteractive", u"RemoteSession=0x1f",
             u"RemoteHostWithIP=HOST/10.0.0.7"}) +
      u"\r\n";
  ApplicationDetectEventDetails fields = RemoteDetection();
  // An event id without a compact form, as ExpectDescriptions needs.
  fields.eventId = eNotify_AV_ObjectProcessed;
  auto resource = [&](const char16_t* group) {
    HipsResourceEventDetails record = As<HipsResourceEventDetails>(fields);
    record.resourceGroup = group;
    return MakeReportEvent(record);
  };
  // The threat's name has two effects: it fills the ResultDetectName row and it chooses the
  // reason. "Trojan.Generic" gives "scan found Trojan.Generic"; an empty name drops the row and
  // gives "scan found nothing".
  auto scan = [&](const char16_t* detectName) {
    HipsScanResultEventDetails record = As<HipsScanResultEventDetails>(fields);
    record.detectName = detectName;
    return MakeReportEvent(record);
  };
  const std::u16string noThreatName =
      Lines({u"Component=eTASK_HIPS", u"ResultDescription=eDETECTED", u"ResultDetectType=Trojware",
             u"ResultDetectDanger=Sure", u"ResultExact=High", u"ObjectType=eFile", u"ObjectPath=C:\\dir",
             u"ObjectName=a.exe", u"Reason=scan found nothing", u"HashSha256=0AFF", u"HashMd5=01"});
  const DescribedEvent events[] = {
      {"a worded resource group", resource(u"Browsers"), head + DetectionRows(u"Reason=Web browsers")},
      {"a group the section lacks", resource(u"My tools"), head + DetectionRows(u"Reason=My tools")},
      {"no group", resource(u""),
       head +
           Lines({u"Component=eTASK_HIPS", u"ResultDescription=eDETECTED", u"ResultDetectType=Trojware",
                  u"ResultDetectName=Trojan.Generic", u"ResultDetectDanger=Sure", u"ResultExact=High",
                  u"ObjectType=eFile", u"ObjectPath=C:\\dir", u"ObjectName=a.exe", u"HashSha256=0AFF", u"HashMd5=01"})},
      {"the scan found a threat", scan(u"Trojan.Generic"), head + DetectionRows(u"Reason=scan found Trojan.Generic")},
      {"the scan found nothing", scan(u""), head + noThreatName},
  };
  ExpectDescriptions(events);

  // The text for a clean scan is needed also when the threat's name replaces it.
  factory->RemoveKey(u"report\\hips_params", u"AntivirusScanResultsText");
  ExpectLookupFailure(scan(u"Trojan.Generic"));
}

TEST_F(DetectionDescriptionTest, TheCompactDescriptionJoinsPathAndNameAndLeavesOutTheDetailRows) {
  // The compact text has no EventType, application or Component rows, and UserInfo stands between
  // the threat's name and the object. The argument is the whole Object line.
  auto compact = [](std::u16string_view object) {
    return Lines({u"ResultDescription=eDETECTED", u"ResultDetectType=Trojware", u"ResultDetectName=Trojan.Generic",
                  u"UserInfo=ann/eInteractive", object, u"Reason=eDATABASE", u"HashSha256=0AFF", u"HashMd5=01"});
  };
  // Copies only the DetectEventFields part of the sample, so the application and remote session
  // are cut off.
  auto located = [](const char16_t* path, const char16_t* name) {
    DetectEventDetails record;
    static_cast<DetectEventFields&>(record) = RemoteDetection();
    record.objectPath = path;
    record.objectName = name;
    return record;
  };
  // A backslash is put between path and name only when both are present and the path does not
  // already end in a separator. "C:\dir" and "a.exe" give "C:\dir\a.exe", while "C:\dir/" keeps
  // its own slash. With an empty name the path stands alone, without a trailing backslash.
  const struct {
    const char16_t* path;
    const char16_t* name;
    const char16_t* object;
  } objects[] = {
      {u"C:\\dir", u"a.exe", u"Object=C:\\dir\\a.exe"},
      {u"C:\\dir\\", u"a.exe", u"Object=C:\\dir\\a.exe"},
      {u"C:\\dir/", u"a.exe", u"Object=C:\\dir/a.exe"},
      {u"", u"a.exe", u"Object=a.exe"},
      {u"C:\\dir", u"", u"Object=C:\\dir"},
  };
  for (const auto& o : objects)
    EXPECT_EQ(DescribeShort(MakeReportEvent(located(o.path, o.name))), compact(o.object)) << Utf8(o.object);

  // Every detection type reads only its detection fields, also the adaptive anomaly's.
  AdaptiveAnomalyEventDetails anomaly;
  static_cast<DetectEventFields&>(anomaly) = RemoteDetection();
  // Set so that these values would show up if the compact form printed the fields of the anomaly
  // record; the expected text has neither.
  anomaly.ruleName = u"Office starts scripts";
  anomaly.sourceProcess = u"winword.exe";
  std::vector<yzo::anyptr> events = ApplicationDetectEvents(RemoteDetection());
  events.push_back(MakeReportEvent(anomaly));
  events.push_back(MakeReportEvent(located(u"C:\\dir", u"a.exe")));
  for (const yzo::anyptr& event : events)
    EXPECT_EQ(DescribeShort(event), compact(u"Object=C:\\dir\\a.exe")) << std::hex << event.type_id();

  // An event without compact form gets the full description.
  DetectEventDetails processed = located(u"C:\\dir", u"a.exe");
  // Only the event id changes, so the switch from the compact to the full text depends on the id
  // and not on the record type.
  processed.eventId = eNotify_AV_ObjectProcessed;
  EXPECT_EQ(DescribeShort(MakeReportEvent(processed)), Describe(MakeReportEvent(processed)));
  // rfind with position 0 can match only at the start, which makes this a prefix test. It shows
  // that the two equal texts really are the full form, since a compact one starts with
  // ResultDescription.
  EXPECT_EQ(Describe(MakeReportEvent(processed)).rfind(u"EventType=eNotify_AV_ObjectProcessed", 0), 0u);
}

TEST_F(DetectionDescriptionTest, AMissingWordFailsTheDetectionAndItsCompactForm) {
  ApplicationDetectEventDetails unworded = RemoteDetection();
  unworded.application.applicationType = reporting::ApplicationType::Other;
  ExpectLookupFailure(ApplicationDetectEvents(unworded).front());

  // In these tests only the compact form prints an Object row; the full one uses ObjectPath and
  // ObjectName.
  factory->RemoveKey(u"report\\description_rows", u"Object");
  DetectEventDetails detection;
  static_cast<DetectEventFields&>(detection) = RemoteDetection();
  text_t text = u"stale";
  // ExpectLookupFailure calls only GetEventDescription, so the compact form is checked by hand:
  // the same result code, and the stale text emptied.
  EXPECT_EQ(Thrown<yzo::CheckResultFailedException>([&] {
              GetShortEventDescription(text, *cache, MakeReportEvent(detection));
            }).GetResult(),
            yzo::eNotFound);
  EXPECT_EQ(Text(text), u"");
}

}  // namespace
