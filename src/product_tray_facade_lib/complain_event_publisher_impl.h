#pragma once
// product::facade::tray::ComplainEventPublisher: turns a complaint about an application control,
// web control, device control or adaptive anomaly event into the event's legacy report structure
// and sends it with the complaint text through the legacy task manager, when an administration
// policy is active and the computer is not roaming.
#include <memory>

#include "common/legacy_serializable.h"
#include "contracts/complain_event_publisher.h"
#include "contracts/varnel_abi.h"
#include "yzo/object.h"

namespace product::facade::tray {

// A legacy structure made here, destroyed with its own type.
using LegacyReportEvent = std::unique_ptr<cSerializable, void (*)(cSerializable*)>;

// The legacy structure of the details' event kind; an unlisted kind throws
// yzo::CheckFailedException "Unknown event type= " and the type id in decimal.
LegacyReportEvent MakeLegacyReportEvent(const yzo::anyptr& details);

class ComplainEventPublisher : public yzo::object::Ifaces<IComplainEventPublisher> {
 public:
  // Keeps the tracer and the legacy task manager; the task manager provider is not kept.
  explicit ComplainEventPublisher(yzo::IServiceLocator* locator);

  yzo::result_t SendToQz(const yzo::anyptr& details, const yzo::types::basic_string_t<char16_t>& complainText) override;

 private:
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  // Legacy handles carry no reference count; the task manager is never closed here.
  VarnelObject m_taskManager = nullptr;
};

}  // namespace product::facade::tray
