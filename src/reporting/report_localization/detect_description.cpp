/*
 * Turns a detection record into rows of text. Each description opens a DescriptionLocalizer from
 * the cache, has the record's codes worded by the Resolve functions, adds the rows in display
 * order and copies the text to out as its last step. The application records share
 * DescribeInApplication and differ in how they word the reason; the plain detection ends with the
 * same rows through AddDetectionRows. The compact description lists its own rows. An empty value
 * merely loses its row, so most values are passed on without a test.
 */
#include "reporting/report_localization/detect_description.h"

#include <cstddef>

#include "reporting/report_localization/report_value_resolvers.h"
#include "yzo/text.h"

// The record layouts are what the report storage writes: every size and offset is checked.

namespace report_localization {

// A field added, removed or moved shifts those after it and stops the build here. The numbers
// chain: detectName at 64 takes 32 bytes, which puts verdict at 96, and sha256 at 180 takes 16,
// which puts md5 at 196.
static_assert(sizeof(DetectEventFields) == 216 && offsetof(DetectEventFields, userName) == 24 &&
              offsetof(DetectEventFields, userOrigin) == 56 && offsetof(DetectEventFields, detectType) == 60 &&
              offsetof(DetectEventFields, detectName) == 64 && offsetof(DetectEventFields, verdict) == 96 &&
              offsetof(DetectEventFields, detectDanger) == 100 && offsetof(DetectEventFields, detectStatus) == 104 &&
              offsetof(DetectEventFields, decisionReason) == 108 && offsetof(DetectEventFields, objectType) == 112 &&
              offsetof(DetectEventFields, objectName) == 116 && offsetof(DetectEventFields, objectPath) == 148 &&
              offsetof(DetectEventFields, sha256) == 180 && offsetof(DetectEventFields, md5) == 196 &&
              offsetof(DetectEventFields, basesTime) == 212);
// The derived record declares only static members, so it must add no bytes.
static_assert(sizeof(DetectEventDetails) == sizeof(DetectEventFields));
static_assert(sizeof(ApplicationDetectEventDetails) == 376 &&
              offsetof(ApplicationDetectEventDetails, application) == 216 &&
              offsetof(ApplicationDetectEventDetails, remoteSession) == 296);
// TypeId reaches only a constant and no field, so checking one instantiation covers the layout of
// the others.
static_assert(sizeof(ApplicationDetectEventRecord<0>) == sizeof(ApplicationDetectEventDetails));
static_assert(sizeof(HipsResourceEventDetails) == 408 && offsetof(HipsResourceEventDetails, resourceGroup) == 376);
static_assert(sizeof(HipsScanResultEventDetails) == sizeof(ApplicationDetectEventDetails));

namespace {

// The words of the detection's rows from "Component" on, worked out before any row is added.
struct DetectionWords {
  text_t component;
  text_t verdict;
  text_t detectType;
  text_t detectStatus;
  text_t detectDanger;
  text_t objectType;
  // The text of basesTime, so a release time and not a revision number.
  text_t basesRevision;
  text_t sha256;
  text_t md5;
};

DetectionWords WordDetection(ILocalizerCache& cache, const DetectEventFields& record) {
  // Filled by position: all nine members are text_t, so a swapped pair would compile and put words
  // in the wrong rows.
  return {ResolveTaskId(cache, record.taskId),
          ResolveVerdict(cache, record.verdict),
          ResolveDetectType(cache, record.detectType),
          ResolveDetectStatus(cache, record.detectStatus),
          ResolveDetectDanger(cache, record.detectDanger),
          ResolveObjectType(cache, record.objectType),
          FormatUnixTime(record.basesTime),
          BytesToHex(record.sha256),
          BytesToHex(record.md5)};
}

// The reason comes from the caller, because a resource group or a scan result can stand in place
// of the worded decisionReason. Names and paths go from the record as they are.
void AddDetectionRows(DescriptionLocalizer& description, const DetectionWords& words, const DetectEventFields& record,
                      const text_t& reason) {
  // "ResultDetectDanger" carries the detection status and "ResultExact" the danger level.
  description.AddRow(u"Component", words.component)
      .AddRow(u"ResultDescription", words.verdict)
      .AddRow(u"ResultDetectType", words.detectType)
      .AddRow(u"ResultDetectName", record.detectName)
      .AddRow(u"ResultDetectDanger", words.detectStatus)
      .AddRow(u"ResultExact", words.detectDanger)
      .AddRow(u"ObjectType", words.objectType)
      .AddRow(u"ObjectPath", record.objectPath)
      .AddRow(u"ObjectName", record.objectName)
      .AddRow(u"Reason", reason)
      .AddRow(u"BasesRevision", words.basesRevision)
      .AddRow(u"HashSha256", words.sha256)
      .AddRow(u"HashMd5", words.md5);
}

// The full description of an application's detection with the reason its builder worded.
void DescribeInApplication(text_t& out, ILocalizerCache& cache, const ApplicationDetectEventDetails& record,
                           const text_t& reason) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  const text_t eventType = ResolveEventId(cache, record.eventId);
  const text_t applicationType = ResolveApplicationType(cache, record.application.applicationType);
  const text_t origin = ResolveUserOrigin(cache, record.userOrigin);
  const DetectionWords words = WordDetection(cache, record);

  description.AddRow(u"EventType", eventType).AddRow(u"ApplicationType", applicationType);
  AddApplicationRows(description, record.application);
  AddUserInfoRow(description, record.userName, origin);
  // For any other application type remoteSession stays unread, whatever it holds.
  if (record.application.applicationType == product::subsystem::reporting::ApplicationType::Remote)
    AddRemoteSessionRows(description, record.remoteSession);
  AddDetectionRows(description, words, record, reason);
  // Reached only when every lookup has succeeded; an exception before this leaves out as the
  // caller passed it.
  out = description.GetText();
}

}  // namespace

void DescribeDetectEvent(text_t& out, ILocalizerCache& cache, const DetectEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  description.AddRow(u"EventType", ResolveEventId(cache, record.eventId));
  AddUserInfoRow(description, record.userName, ResolveUserOrigin(cache, record.userOrigin));
  const DetectionWords words = WordDetection(cache, record);
  AddDetectionRows(description, words, record, ResolveDecisionReason(cache, record.decisionReason));
  out = description.GetText();
}

void DescribeApplicationDetectEvent(text_t& out, ILocalizerCache& cache, const ApplicationDetectEventDetails& record) {
  DescribeInApplication(out, cache, record, ResolveDecisionReason(cache, record.decisionReason));
}

void DescribeHipsResourceEvent(text_t& out, ILocalizerCache& cache, const HipsResourceEventDetails& record) {
  // A group that the section does not word is shown by its own name.
  text_t reason = record.resourceGroup;
  // reason already holds the group's name, so a failed lookup needs no handling. The key is read
  // from the record and not from reason, which the call writes. An empty group means no lookup and
  // no "Reason" row; decisionReason is not consulted in its place.
  if (!reason.empty()) GetLocalizer(cache, u"report\\resource_group")->TryLocalize(record.resourceGroup, reason);
  DescribeInApplication(out, cache, record, reason);
}

void DescribeHipsScanResultEvent(text_t& out, ILocalizerCache& cache, const HipsScanResultEventDetails& record) {
  const std::shared_ptr<ILocalizer> localizer = GetLocalizer(cache, u"report\\hips_params");
  text_t reason;
  localizer->Localize(reason, u"AntivirusScanResultsText");
  // Localize replaces its output, which DescriptionLocalizer::AddRow also relies on when it reuses
  // m_row. A named threat therefore puts "DetectedText" in place of the general text, and an empty
  // detectName leaves the general text.
  if (!record.detectName.empty())
    localizer->Localize(reason, u"DetectedText", LocalizationParams{MakeParam(u"Detected", record.detectName)});
  DescribeInApplication(out, cache, record, reason);
}

// Reads just the fields common to the detection records, so for a resource group record the reason
// here is the worded decisionReason and not the group.
void DescribeShortDetectEvent(text_t& out, ILocalizerCache& cache, const DetectEventFields& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  const text_t verdict = ResolveVerdict(cache, record.verdict);
  const text_t detectType = ResolveDetectType(cache, record.detectType);
  const text_t origin = ResolveUserOrigin(cache, record.userOrigin);
  // A copy, since the name is appended to it and the record is const.
  text_t object = record.objectPath;
  AppendPathComponent(object, record.objectName.view());
  const text_t reason = ResolveDecisionReason(cache, record.decisionReason);
  const text_t basesRevision = FormatUnixTime(record.basesTime);
  const text_t sha256 = BytesToHex(record.sha256);
  const text_t md5 = BytesToHex(record.md5);

  description.AddRow(u"ResultDescription", verdict)
      .AddRow(u"ResultDetectType", detectType)
      .AddRow(u"ResultDetectName", record.detectName);
  AddUserInfoRow(description, record.userName, origin);
  description.AddRow(u"Object", object)
      .AddRow(u"Reason", reason)
      .AddRow(u"BasesRevision", basesRevision)
      .AddRow(u"HashSha256", sha256)
      .AddRow(u"HashMd5", md5);
  out = description.GetText();
}

}  // namespace report_localization
