#pragma once
// Sample report events of the localization scenario, one of each kind the descriptions know.
#include <vector>

#include "yzo/anyptr.h"

namespace demo {

struct EventSample {
  const char* title;
  yzo::anyptr event;
  bool compact;  // described as the administration server gets it
};

// Detections in applications, network attacks, rule-based events, tasks, keyboards and device
// control.
std::vector<EventSample> DetectionAndControlSamples();
// Firewall, application and object, wipe and encryption, update, web control, service and plain
// events.
std::vector<EventSample> ApplicationAndSystemEventSamples();

}  // namespace demo
