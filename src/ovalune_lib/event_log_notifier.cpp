/*
 * Writes product events to the Windows event log. Handle takes a report event, builds its
 * localized description and logs that; Write logs a text supplied by the caller. Both end in
 * WriteToEventLog, which maps the product severity to an entry type and an event identifier and
 * calls ReportEventW. The constructor must first register the event source and create the
 * localizer cache, which Handle then uses for each event.
 */
#include "ovalune_lib/event_log_notifier.h"

#include <windows.h>

#include "contracts/environment_service.h"
#include "contracts/localization_manager.h"
#include "platform/datetime_helpers.h"
#include "reporting/report_localization/event_description.h"
#include "reporting/report_localization/localization_helpers.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product::facade {
namespace {

constexpr char kSource[] = "event_log_notifier_impl";
// Positions given to the error reports of the two Win32 calls, where Handle passes __LINE__; being
// constants, they do not move when the code around them is edited.
constexpr std::uint32_t kLineRegister = 57;
constexpr std::uint32_t kLineReport = 128;
constexpr wchar_t kEventSourceName[] = L"ogd";

constexpr char kWriteToEventLog[] = "[product::facade::EventLogNotifier::WriteToEventLog] ";
constexpr char kWrite[] = "[product::facade::EventLogNotifier::Write] ";
constexpr char kHandle[] = "[product::facade::EventLogNotifier::Handle] ";

constexpr std::uint32_t kSeverityCritical = 1, kSeverityError = 2, kSeverityImportant = 3, kSeverityNotImportant = 4;

}  // namespace

// A severity outside 1 to 4, such as 0 or 7, is logged as an error.
std::uint16_t convertProductSeverityToEventLogType(std::uint32_t severity) noexcept {
  switch (severity) {
    case kSeverityImportant: return EVENTLOG_WARNING_TYPE;
    case kSeverityNotImportant: return EVENTLOG_INFORMATION_TYPE;
    case kSeverityCritical:
    case kSeverityError:
    default: return EVENTLOG_ERROR_TYPE;
  }
}

// For event 0x12C, severity 3 gives 0x8002012C, severity 4 gives 0x4002012C and the rest give
// 0xC002012C. The cases mirror convertProductSeverityToEventLogType; change both together, or an
// entry's type and its identifier will disagree.
std::uint32_t convertNotificationToEventLogId(std::uint32_t severity, std::uint32_t eventId) noexcept {
  // The message severity in the top two bits, facility 2, the product's id below (not masked).
  switch (severity) {
    case kSeverityImportant: return eventId | 0x80020000u;
    case kSeverityNotImportant: return eventId | 0x40020000u;
    default: return eventId | 0xC0020000u;
  }
}

// Gathers the interfaces construction needs, so the public constructor can fetch them all and
// delegate. The private one moves the tracer into the object and uses the others only while
// building the localizer cache.
struct EventLogNotifier::Services {
  explicit Services(yzo::IServiceLocator* locator)
      : factory(yzo::GetInterface<ILocalizationFactory>(locator)),
        source(yzo::GetInterface<ILocalizationSource>(locator)),
        environment(yzo::GetInterface<IEnvironmentService>(locator)),
        tracer(yzo::GetInterface<yzo::ITracer>(locator)) {}

  yzo::intrusive_ptr<ILocalizationFactory> factory;
  yzo::intrusive_ptr<ILocalizationSource> source;
  yzo::intrusive_ptr<IEnvironmentService> environment;
  yzo::intrusive_ptr<yzo::ITracer> tracer;
};

EventLogNotifier::EventLogNotifier(yzo::IServiceLocator* locator) : EventLogNotifier(Services(locator)) {}

EventLogNotifier::EventLogNotifier(Services&& services) : m_tracer(std::move(services.tracer)) {
  // A null server name means the log of the local computer. Without a handle nothing could be
  // written, so a failure here fails the creation.
  m_eventLog.reset(::RegisterEventSourceW(nullptr, kEventSourceName));
  if (!m_eventLog)
    yzo::ThrowWindowsStatus(kSource, kLineRegister, ::GetLastError(), "!!handle",
                            " can't register product event source");
  const LocalizationDescriptor descriptor =
      GetLocalizationDescriptor(services.environment.get(), services.source.get());
  m_localizerCache = std::make_shared<product::localization::MapLocalizerCache>(services.factory.get(), descriptor.kind,
                                                                                descriptor.first, descriptor.second);
}

yzo::result_t EventLogNotifier::WriteToEventLog(std::uint32_t eventId, std::uint32_t severity,
                                                const yzo::types::basic_string_t<char16_t>& text) noexcept {
  return yzo::CallWithBoundary(m_tracer.get(), kWriteToEventLog, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceDebug)
        << kWriteToEventLog << "write eventId: " << static_cast<std::int32_t>(eventId)
        << " severity: " << static_cast<std::int32_t>(severity) << " text: {" << text << "}";
    // wchar_t has 16 bits on Windows, so the char16_t text can be passed as it is. ReportEventW
    // expects an array of strings; the address of str serves as an array of one, matching the
    // count of 1 in the call.
    LPCWSTR str = reinterpret_cast<LPCWSTR>(text.c_str());
    YZO_CHECK_WIN32_AT(kSource, kLineReport,
                       ::ReportEventW(m_eventLog.get(), convertProductSeverityToEventLogType(severity), 0,
                                      convertNotificationToEventLogId(severity, eventId), nullptr, 1, 0, &str, nullptr),
                       "ReportEventW( m_eventLog.get(), convertProductSeverityToEventLogType(severity), 0, "
                       "convertNotificationToEventLogId(severity, eventId), 0, 1, 0, &str, 0)");
  });
}

yzo::result_t EventLogNotifier::Write(std::uint32_t eventId, std::uint32_t severity,
                                      const yzo::types::basic_string_t<char16_t>& text) {
  return yzo::CallWithBoundary(m_tracer.get(), kWrite, [&] {
    const yzo::types::basic_string_t<char16_t> copy(text);
    // The product goes on without its event log: a refused entry was traced and is not passed on.
    static_cast<void>(WriteToEventLog(eventId, severity, copy));
  });
}

yzo::result_t EventLogNotifier::Handle(const yzo::anyptr& event) {
  return yzo::CallWithBoundary(m_tracer.get(), kHandle, [&]() -> yzo::result_t {
    const yzo::SerObjDescriptor* descriptor = event.descriptor();
    // The cast below is valid only if the object is at least as large as ReportEventDetails. The
    // test is "smaller than" and not "different from", so a larger event passes too.
    if (event.empty() || !descriptor || descriptor->size < sizeof(report_localization::ReportEventDetails))
      throw yzo::ResultCodeException(kSource, __LINE__, yzo::eInvalidArgument, "no report event details");
    const auto& details = *static_cast<const report_localization::ReportEventDetails*>(event.get());
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kHandle << "eventId: " << static_cast<std::int32_t>(details.eventId)
                                         << ", timestamp: "
                                         << FormatLocalDateTime(FileTimeValue(details.timestamp), u"");
    report_localization::text_t text;
    // Receives the whole event and not just details, so the description can draw on more than the
    // common fields.
    report_localization::GetEventDescription(text, *m_localizerCache, event);
    // Only the log write's result is ignored. An unsuitable event or an error while building the
    // description ends the lambda earlier, before anything is written.
    static_cast<void>(WriteToEventLog(static_cast<std::uint32_t>(details.eventId),
                                      static_cast<std::uint32_t>(details.severity), text));
    return yzo::eOk;
  });
}

}  // namespace product::facade
