#pragma once
// Sample report events, one or more of each kind the descriptions know, with realistic values:
// described by the demo, by the localization tests against the shipped English folder, and by
// the localization benchmark.
#include <vector>

#include "reporting/report_localization/detect_description.h"
#include "yzo/anyptr.h"

namespace samples::report_events {

struct EventSample {
  const char* name;   // a short key, unique among the samples
  const char* title;  // what happened, in a sentence
  yzo::anyptr event;
  bool compact = false;  // described as the administration server gets it
};

// A malicious file opened by a user, with every detection row filled: the first sample and the
// record the localization benchmark describes.
report_localization::DetectEventDetails FullDetectionSample();

// File detections, detections in applications, network attacks, rule-based events, tasks,
// keyboards and device control.
std::vector<EventSample> DetectionAndControlSamples();
// Firewall, application and object, wipe and encryption, update, web control, service and plain
// events.
std::vector<EventSample> ApplicationAndSystemEventSamples();

}  // namespace samples::report_events
