// The localization scenario: report events described by the report localization library over
// the host's localization services and the shipped English folder.
#include <cstdio>
#include <memory>
#include <string>

#include "reporting/report_localization/detect_description.h"
#include "reporting/report_localization/event_description.h"
#include "reporting/report_localization/formating.h"
#include "reporting/report_localization/localization_helpers.h"
#include "reporting/report_localization/map_localizer.h"
#include "samples/report_events/report_event_samples.h"
#include "scenario.h"
#include "yzo/exception.h"

namespace demo {

namespace {

using namespace report_localization;
using namespace samples::report_events;
namespace reporting = product::subsystem::reporting;

// Prints each line of a CRLF text with an indent. For "a\r\nb" the first search stops at 1 and
// prints "a", the next starts at 3, finds no break and prints "b".
void PrintText(const product::localization::text_t& text) {
  std::string lines = ToUtf8(text.view());
  std::size_t start = 0;
  // Using <= rather than < lets an empty text, or one that ends in a line break, still print its
  // last, empty line.
  while (start <= lines.size()) {
    const std::size_t end = lines.find("\r\n", start);
    // Without a further break, end is npos and the length becomes huge; substr cuts it to what is
    // left.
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
  // All descriptions below share this one cache, which is what the count of section localizers at
  // the end depends on.
  auto cache = std::make_shared<product::localization::MapLocalizerCache>(&host.localizationFactory(), descriptor.kind,
                                                                          descriptor.first, descriptor.second);

  int failures = 0;
  std::vector<EventSample> samples = DetectionAndControlSamples();
  // The returned vector lives until the loop ends, so its elements can be moved out instead of
  // copied.
  for (EventSample& sample : ApplicationAndSystemEventSamples()) samples.push_back(std::move(sample));
  for (const EventSample& sample : samples) {
    std::printf("-- %s\n", sample.title);
    // Starts empty for each sample, so the check below can't be met by the text of the sample
    // before.
    product::localization::text_t text;
    if (sample.compact)
      GetShortEventDescription(text, *cache, sample.event);
    else
      GetEventDescription(text, *cache, sample.event);
    PrintText(text);
    if (text.empty()) ++failures;
  }

  std::printf("-- the scan settings of an on-access file scan\n");
  // The braces zero the members that are not set below.
  ScanSettings settings{};
  settings.settingsLevel = reporting::SettingsLevel::Medium;
  settings.heuristicLevel = reporting::HeuristicLevel::Light;
  settings.workingMode = reporting::WorkingMode::Smart;
  settings.scanAction = reporting::ScanAction::CureOrDelete;
  settings.useTechnologies = true;
  PrintText(FormatFileScanSettings(*cache, settings));

  std::printf("-- an event whose details have no description\n");
  // Filled beforehand so that an empty result proves the call cleared the text rather than left it
  // alone.
  product::localization::text_t none = u"?";
  GetEventDescription(none, *cache, yzo::anyptr());
  std::printf("    (%s)\n", none.empty() ? "empty" : "unexpected text");
  if (!none.empty()) ++failures;

  std::printf("-- a value that the localization has no word for fails the whole description\n");
  // The exception is the expected outcome here, and reaching the end of the try block is the
  // failure. Other exception types are not caught in this scenario and end the whole run in main.
  try {
    // The sample is complete apart from the verdict changed below, so the verdict is what makes
    // the description fail.
    DetectEventDetails record = FullDetectionSample();
    record.verdict = static_cast<enVerdict>(3);  // no member: the key is a composition of member names
    product::localization::text_t text;
    GetEventDescription(text, *cache, MakeReportEvent(record));
    std::printf("    unexpected: the description was made\n");
    ++failures;
  } catch (const yzo::ResultCodeException& e) {
    yzo::message_t reason;
    e.GetDescription(reason);
    std::printf("    no description: %s\n", ToUtf8(reason.view()).c_str());
  }

  std::printf("-- section localizers made, once each:\n");
  // Has to come after the descriptions, since it looks at the factory calls they caused. A count
  // other than 1 means that a section was not served from the cache.
  for (const auto& [section, calls] : host.localizationFactory().failures().Calls()) {
    std::printf("    %-36s %u\n", ToUtf8(section).c_str(), static_cast<unsigned>(calls));
    if (calls != 1) ++failures;
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace demo
