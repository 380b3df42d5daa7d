#include "reporting/report_localization/detect_description.h"

#include "reporting/report_localization/report_value_resolvers.h"

namespace report_localization {

void DescribeDetectEvent(text_t& out, ILocalizerCache& cache, const DetectEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  description.AddRow(u"EventType", ResolveEventId(cache, record.eventId));
  AddUserInfoRow(description, record.userName, ResolveUserOrigin(cache, record.userOrigin));

  const text_t component = ResolveTaskId(cache, record.taskId);
  const text_t verdict = ResolveVerdict(cache, record.verdict);
  const text_t detectType = ResolveDetectType(cache, record.detectType);
  const text_t detectStatus = ResolveDetectStatus(cache, record.detectStatus);
  const text_t detectDanger = ResolveDetectDanger(cache, record.detectDanger);
  const text_t objectType = ResolveObjectType(cache, record.objectType);
  const text_t reason = ResolveDecisionReason(cache, record.decisionReason);
  const text_t basesRevision = FormatUnixTime(record.basesTime);
  const text_t sha256 = BytesToHex(record.sha256);
  const text_t md5 = BytesToHex(record.md5);

  // "ResultDetectDanger" carries the detection status and "ResultExact" the danger level.
  description.AddRow(u"Component", component)
      .AddRow(u"ResultDescription", verdict)
      .AddRow(u"ResultDetectType", detectType)
      .AddRow(u"ResultDetectName", record.detectName)
      .AddRow(u"ResultDetectDanger", detectStatus)
      .AddRow(u"ResultExact", detectDanger)
      .AddRow(u"ObjectType", objectType)
      .AddRow(u"ObjectPath", record.objectPath)
      .AddRow(u"ObjectName", record.objectName)
      .AddRow(u"Reason", reason)
      .AddRow(u"BasesRevision", basesRevision)
      .AddRow(u"HashSha256", sha256)
      .AddRow(u"HashMd5", md5);
  out = description.GetText();
}

}  // namespace report_localization
