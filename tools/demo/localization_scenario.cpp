// The localization scenario: report events described by the report localization library over
// the host's localization services and the shipped English folder.
#include <cstdio>
#include <memory>
#include <string>

#include "reporting/report_localization/localization_helpers.h"
#include "reporting/report_localization/map_localizer.h"
#include "reporting/report_localization/detect_description.h"
#include "reporting/report_localization/event_description.h"
#include "reporting/report_localization/formating.h"
#include "demo/localization_samples.h"
#include "scenario.h"
#include "yzo/exception.h"

namespace demo {

namespace {

using namespace report_localization;
namespace reporting = product::subsystem::reporting;

struct Sample {
  const char* title;
  DetectEventDetails record;
};

Sample MalwareOnAccess() { return {"a malicious file opened by a user", FullDetectionSample()}; }

Sample DeletedByScan() {
  DetectEventDetails r;
  r.eventId = eNotify_AV_ObjectDeleted;
  r.severity = eNotifySeverityImportant;
  r.taskId = eTASK_F_RUNTIME;
  r.detectType = reporting::DetectType::Virware;
  r.detectName = u"Virus.Sample.Infector";
  r.verdict = eDELETED;
  r.detectDanger = avengine::DetectDanger::High;
  r.detectStatus = avengine::DetectStatus::Sure;
  r.decisionReason = eDATABASE;
  r.objectType = eFile;
  r.objectName = u"setup.exe";
  r.objectPath = u"D:\\Installers";
  return {"an infected file deleted by an on-demand scan (no user, no hashes)", r};
}

Sample HeuristicRiskware() {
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
  r.detectStatus = avengine::DetectStatus::Heuristic;
  r.decisionReason = eHEURISTIC;
  r.objectType = eMailAttach;
  r.objectName = u"remote-help.zip";
  return {"a mail attachment found by heuristic analysis", r};
}

void PrintText(const product::localization::text_t& text) {
  std::string lines = ToUtf8(text.view());
  std::size_t start = 0;
  while (start <= lines.size()) {
    const std::size_t end = lines.find("\r\n", start);
    std::printf("    %s\n", lines.substr(start, end - start).c_str());
    if (end == std::string::npos) break;
    start = end + 2;
  }
}

}  // namespace

int RunLocalization(Context& context) {
  refhost::Host& host = context.host;
  const LocalizationDescriptor descriptor = GetLocalizationDescriptor(&host.environment(), &host.localizationSource());
  std::printf("localization folder: %s (%s)\n", descriptor.first.c_str(), descriptor.second.c_str());
  auto cache = std::make_shared<product::localization::MapLocalizerCache>(&host.localizationFactory(), descriptor.kind,
                                                                          descriptor.first, descriptor.second);

  int failures = 0;
  for (const Sample& sample : {MalwareOnAccess(), DeletedByScan(), HeuristicRiskware()}) {
    std::printf("-- %s\n", sample.title);
    product::localization::text_t text;
    GetEventDescription(text, *cache, MakeReportEvent(sample.record));
    PrintText(text);
    if (text.empty()) ++failures;
  }
  std::vector<EventSample> samples = DetectionAndControlSamples();
  for (EventSample& sample : ApplicationAndSystemEventSamples()) samples.push_back(std::move(sample));
  for (const EventSample& sample : samples) {
    std::printf("-- %s\n", sample.title);
    product::localization::text_t text;
    if (sample.compact)
      GetShortEventDescription(text, *cache, sample.event);
    else
      GetEventDescription(text, *cache, sample.event);
    PrintText(text);
    if (text.empty()) ++failures;
  }

  std::printf("-- the scan settings of an on-access file scan\n");
  ScanSettings settings{};
  settings.settingsLevel = reporting::SettingsLevel::Medium;
  settings.heuristicLevel = reporting::HeuristicLevel::Light;
  settings.workingMode = reporting::WorkingMode::Smart;
  settings.scanAction = reporting::ScanAction::CureOrDelete;
  settings.useTechnologies = true;
  PrintText(FormatFileScanSettings(*cache, settings));

  std::printf("-- an event whose details have no description\n");
  product::localization::text_t none = u"?";
  GetEventDescription(none, *cache, yzo::anyptr());
  std::printf("    (%s)\n", none.empty() ? "empty" : "unexpected text");
  if (!none.empty()) ++failures;

  std::printf("-- a value that the localization has no word for fails the whole description\n");
  try {
    DetectEventDetails record = MalwareOnAccess().record;
    record.verdict = static_cast<enVerdict>(3);  // no member: the key is a composition of member names
    product::localization::text_t text;
    GetEventDescription(text, *cache, MakeReportEvent(record));
    std::printf("    unexpected: the description was made\n");
    ++failures;
  } catch (const yzo::Exception& e) {
    std::printf("    %s\n", ToUtf8(e.GetDisplayText().view()).c_str());
  }

  std::printf("-- section localizers made, once each:\n");
  for (const auto& [section, calls] : host.localizationFactory().CreateCallsBySection()) {
    std::printf("    %-36s %u\n", ToUtf8(section).c_str(), static_cast<unsigned>(calls));
    if (calls != 1) ++failures;
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace demo
