#pragma once
// product::facade::EventLogNotifier: writes the product's events into the Windows event log under
// the source "ogd", one entry per event, its type and id chosen by the event's severity; report
// events are described in the user's language first.
#include <cstdint>
#include <memory>

#include "contracts/event_log.h"
#include "reporting/report_localization/map_localizer.h"
#include "yzo/object.h"
#include "yzo/unique_any.h"

namespace product::facade {

class EventLogNotifier
    : public yzo::object::Ifaces<product::IEventLogNotifier, product::subsystem::reporting::IEventLogHandler> {
 public:
  // Takes the localization factory, the localization source, the environment service and the
  // tracer, registers the event source and builds the localizer cache; keeps only the tracer.
  explicit EventLogNotifier(yzo::IServiceLocator* locator);

  yzo::result_t Write(std::uint32_t eventId, std::uint32_t severity,
                      const yzo::types::basic_string_t<char16_t>& text) override;
  yzo::result_t Handle(const yzo::anyptr& event) override;

 private:
  struct Services;
  EventLogNotifier(Services&& services);

  // The entry's result; the callers above do not pass it on.
  yzo::result_t WriteToEventLog(std::uint32_t eventId, std::uint32_t severity,
                                const yzo::types::basic_string_t<char16_t>& text) noexcept;

  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  std::shared_ptr<product::localization::ILocalizerCache> m_localizerCache;
  yzo::unique_event_source m_eventLog;
};

// The entry type (EVENTLOG_*_TYPE) and the event id written for an event of the severity.
std::uint16_t convertProductSeverityToEventLogType(std::uint32_t severity) noexcept;
std::uint32_t convertNotificationToEventLogId(std::uint32_t severity, std::uint32_t eventId) noexcept;

}  // namespace product::facade
