#pragma once
// Sample report events of the localization scenario, one of each kind the descriptions know.
#include <vector>

#include "reporting/report_localization/detect_description.h"
#include "yzo/anyptr.h"

namespace demo {

struct EventSample {
  const char* title;
  yzo::anyptr event;
  bool compact;  // described as the administration server gets it
};

// A malicious file opened by a user, with every detection row filled: the demo's first sample and
// the record the localization benchmark describes.
report_localization::DetectEventDetails FullDetectionSample();

// Detections in applications, network attacks, rule-based events, tasks, keyboards and device
// control.
std::vector<EventSample> DetectionAndControlSamples();
// Firewall, application and object, wipe and encryption, update, web control, service and plain
// events.
std::vector<EventSample> ApplicationAndSystemEventSamples();

}  // namespace demo
