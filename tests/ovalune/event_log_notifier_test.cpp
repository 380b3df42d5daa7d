// The event-log notifier through the real DLL, against the host's recording event log.
#include <gtest/gtest.h>

#include <string>

#include "contracts/event_log.h"
#include "host/windows/event_log_simulation.h"
#include "module_fixture.h"
#include "samples/report_events/report_event_samples.h"

namespace {

namespace eventlog = refhost::eventlog;

// The notifier holds one registered event source from its creation to its release and writes
// entries through it, either from an id, a severity and a text or from a report event. The host's
// simulation stands in for the Windows event log: it records registrations and entries and can be
// told to refuse either. Its state is shared by the whole process, so tests clear the records
// first and switch their failures off again. A refused entry is only traced, whereas a refused
// source fails the creation.
constexpr yzo::clsid_t kNotifier = 0x548ddb08;

class EventLogNotifierRoad : public ModuleClassTest {
 protected:
  void SetUp() override {
    // Entries recorded by an earlier test would otherwise be counted in this one.
    eventlog::Clear();
    notifier = Create<product::IEventLogNotifier>(kNotifier);
    ASSERT_TRUE(notifier) << std::hex << lastResult;
    // The source is opened by the creation itself and not by the first write.
    EXPECT_EQ(eventlog::OpenSources(), 1u);
  }
  void Release() override {
    notifier.reset();
    // Failures a test switched on would otherwise carry over into the next one.
    eventlog::reportFailures().Stop();
    EXPECT_EQ(eventlog::OpenSources(), 0u) << "the event source was not deregistered";
  }

  refhost::Ref<product::IEventLogNotifier> notifier;
};

TEST_F(EventLogNotifierRoad, EachSeverityGivesItsEntryTypeAndIdBits) {
  // The written id is the given one combined by OR with the severity in the top two bits and
  // 0x00020000. For 302 (0x12E) as a warning, 0x80000000, 0x00020000 and 0x12E give 0x8002012E.
  // Severity 3 is a warning and 4 information; the other values tried give an error. The last row
  // shows that high bits of the id are kept: 0x12340005 with 0x40020000 gives 0x52360005.
  const struct {
    std::uint32_t eventId, severity;
    WORD type;
    DWORD written;
  } cases[] = {
      {302, 3, EVENTLOG_WARNING_TYPE, 0x8002012E},   {5, 0, EVENTLOG_ERROR_TYPE, 0xC0020005},
      {5, 7, EVENTLOG_ERROR_TYPE, 0xC0020005},       {5, 0xFFFFFFFF, EVENTLOG_ERROR_TYPE, 0xC0020005},
      {9, 1, EVENTLOG_ERROR_TYPE, 0xC0020009},       {9, 2, EVENTLOG_ERROR_TYPE, 0xC0020009},
      {9, 4, EVENTLOG_INFORMATION_TYPE, 0x40020009}, {0x12340005, 4, EVENTLOG_INFORMATION_TYPE, 0x52360005},
  };
  for (const auto& c : cases) {
    // Cleared for each row, so that exactly one entry can be demanded and entries[0] is this
    // row's.
    eventlog::Clear();
    ASSERT_EQ(notifier->Write(c.eventId, c.severity, u"Protection is off"), 0u);
    const auto entries = eventlog::Entries();
    ASSERT_EQ(entries.size(), 1u) << c.eventId << " " << c.severity;
    EXPECT_EQ(entries[0].source, u"ogd");
    EXPECT_EQ(entries[0].type, c.type) << c.severity;
    EXPECT_EQ(entries[0].eventId, c.written) << std::hex << c.eventId << " " << c.severity;
    EXPECT_EQ(entries[0].category, 0);
    EXPECT_FALSE(entries[0].hasUserSid);
    EXPECT_EQ(entries[0].dataSize, 0u);
    EXPECT_EQ(entries[0].strings, std::vector<std::u16string>{u"Protection is off"});
  }
  // The severity is traced as a signed number, so 0xFFFFFFFF appears as -1.
  EXPECT_TRUE(Traced(800,
                     "[product::facade::EventLogNotifier::WriteToEventLog] write eventId: 5 severity: -1 "
                     "text: {Protection is off}"));
  // An empty text is still one (empty) insertion string.
  eventlog::Clear();
  ASSERT_EQ(notifier->Write(7, 4, u""), 0u);
  ASSERT_EQ(eventlog::Entries().size(), 1u);
  EXPECT_EQ(eventlog::Entries()[0].strings, std::vector<std::u16string>{u""});
}

TEST_F(EventLogNotifierRoad, AReportEventIsWrittenWithItsEnglishDescription) {
  const yzo::anyptr event = report_localization::MakeReportEvent(samples::report_events::FullDetectionSample());
  // The handler is a second interface of the same notifier, so both ways of writing share one
  // event source.
  auto handler = As<product::subsystem::reporting::IEventLogHandler>(notifier.get());
  ASSERT_TRUE(handler);
  ASSERT_EQ(handler->Handle(event), 0u);
  const auto entries = eventlog::Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].type, EVENTLOG_ERROR_TYPE);
  // The sample's id 302 written as an error: 0xC0020000 with 0x12E.
  EXPECT_EQ(entries[0].eventId, 0xC002012Eu);
  ASSERT_EQ(entries[0].strings.size(), 1u);
  // Only the threat's name is looked for, so the wording of the description can change without
  // breaking the test.
  EXPECT_NE(entries[0].strings[0].find(u"Trojan.Generic.Dropper"), std::u16string::npos);
  EXPECT_TRUE(Traced(700, "[product::facade::EventLogNotifier::Handle] eventId: 302, timestamp: "));

  // A holder without report details is refused, and nothing is written.
  EXPECT_EQ(handler->Handle(yzo::anyptr()), 0x80000046u);
  EXPECT_EQ(eventlog::Entries().size(), 1u);
}

TEST_F(EventLogNotifierRoad, ARefusedEntryIsTracedAndTheCallersStillGetZero) {
  // Each write is refused from here on. Both ways in must still report success, so the failure
  // shows only in the trace.
  eventlog::reportFailures().FailAll(ERROR_LOG_FILE_FULL);
  EXPECT_EQ(notifier->Write(302, 3, u"text"), 0u);
  EXPECT_EQ(As<product::subsystem::reporting::IEventLogHandler>(notifier.get())
                ->Handle(report_localization::MakeReportEvent(samples::report_events::FullDetectionSample())),
            0u);
  EXPECT_TRUE(eventlog::Entries().empty());
  EXPECT_TRUE(Traced(300, "[product::facade::EventLogNotifier::WriteToEventLog] "));
  EXPECT_TRUE(Traced(300, "Expression: 'ReportEventW( m_eventLog.get(), convertProductSeverityToEventLogType"));
}

using EventLogNotifierCreation = ModuleClassTest;

// Uses the bare module fixture, because the other one requires a notifier that was created
// successfully.
TEST_F(EventLogNotifierCreation, ARefusedEventSourceFailsTheCreation) {
  eventlog::Clear();
  eventlog::registrationFailures().FailAll(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(Create<product::IEventLogNotifier>(kNotifier));
  // Stopped right after the attempt and before the assertions, which could end the test early and
  // leave the failure switched on.
  eventlog::registrationFailures().Stop();
  EXPECT_EQ(lastResult, yzo::Win32ErrorToResult(ERROR_ACCESS_DENIED));
  // The attempt is recorded even though it was refused, so its arguments can be checked.
  const std::vector<eventlog::Registration> registrations = eventlog::Registrations();
  ASSERT_EQ(registrations.size(), 1u);
  EXPECT_TRUE(registrations[0].localComputer) << "no server name";
  EXPECT_EQ(registrations[0].source, u"ogd");
  EXPECT_TRUE(Traced(300, "Expression: '!!handle' can't register product event source"));
  EXPECT_EQ(eventlog::OpenSources(), 0u);
}

TEST_F(EventLogNotifierCreation, WithoutALocalizationServiceNothingIsRegistered) {
  // The creation has to fail with the locator's code for an absent service and leave no event
  // source open.
  host.locator().Absent(0x465ebe3f);
  EXPECT_FALSE(Create<product::IEventLogNotifier>(kNotifier));
  EXPECT_EQ(lastResult, 0x8000004cu);
  EXPECT_EQ(eventlog::OpenSources(), 0u);
}

}  // namespace
