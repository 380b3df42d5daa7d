// The report event records through the host's serializers by their field tables: every sample
// reads back into a record that is described word for word like the one written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contracts/offline_report_record.h"
#include "fixtures/localization_fixture.h"
#include "host/framework/serializer.h"
#include "reporting/report_localization/event_description.h"
#include "samples/report_events/report_event_samples.h"

namespace {

using namespace loctest;
using product_connector_facade::OfflineReportRecord;
using samples::report_events::EventSample;

// Works on the shipped localization, so the samples are described with real texts rather than with
// words made up for a test.
class ReportEventFieldsTest : public ShippedLocalization {
 protected:
  static std::vector<EventSample> Samples() {
    std::vector<EventSample> all = samples::report_events::DetectionAndControlSamples();
    for (auto& sample : samples::report_events::ApplicationAndSystemEventSamples()) all.push_back(std::move(sample));
    return all;
  }
  std::u16string Describe(const yzo::anyptr& event) {
    text_t out;
    report_localization::GetEventDescription(out, *cache, event);
    return Text(out);
  }
};

TEST_F(ReportEventFieldsTest, EverySampleReadsBackAsWritten) {
  const std::vector<EventSample> samples = Samples();
  // Reading a held record starts from its type id alone, and this lookup turns the id into the
  // descriptor of the first sample of that type. It captures samples by reference, so they must
  // outlive the serializer.
  const refhost::Serializer serializer([&](std::uint32_t typeId) -> const yzo::SerObjDescriptor* {
    for (const auto& sample : samples)
      if (sample.event.type_id() == typeId) return sample.event.descriptor();
    return nullptr;
  });
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.name);
    OfflineReportRecord written;
    written.event = sample.event;
    // A plain text beside the held record shows that the outer record's own field survives as
    // well.
    written.description = u"kept description";
    const auto* descriptor = &product_connector_facade::kOfflineReportRecordDescriptor;
    std::u16string xml;
    ASSERT_EQ(serializer.ToXml(&written, descriptor, xml), 0u);
    std::string text;
    ASSERT_EQ(serializer.ToText(&written, descriptor, text), 0u);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    OfflineReportRecord fromXml, fromText;
    ASSERT_EQ(serializer.FromXml(xml, &fromXml, descriptor), 0u);
    ASSERT_EQ(serializer.FromText(text, &fromText, descriptor), 0u);
    const std::u16string description = Describe(sample.event);
    EXPECT_FALSE(description.empty());
    // A description can leave out fields of its event. Comparing the serialized bytes also catches
    // a changed field that no text would show.
    std::vector<std::uint8_t> before;
    ASSERT_EQ(serializer.ToBytes(sample.event.get(), sample.event.descriptor(), before), 0u);
    for (const OfflineReportRecord* read : {&fromXml, &fromText}) {
      // Stops here on a wrong type, as comparing descriptions and bytes of two different types
      // would only add misleading failures.
      ASSERT_EQ(read->event.type_id(), sample.event.type_id());
      EXPECT_EQ(Text(read->description), u"kept description");
      EXPECT_EQ(Describe(read->event), description);
      std::vector<std::uint8_t> after;
      ASSERT_EQ(serializer.ToBytes(read->event.get(), read->event.descriptor(), after), 0u);
      EXPECT_EQ(before, after);
    }
  }
}

// Texts keep every unit, the separators, escapes, NUL and unpaired surrogates among them; input
// that the form cannot hold is refused.
TEST_F(ReportEventFieldsTest, CompactTextKeepsEveryUnitAndRefusesWhatItCannotHold) {
  const refhost::Serializer serializer;
  const auto* descriptor = &product_connector_facade::kOfflineReportRecordDescriptor;
  OfflineReportRecord written;
  // 0xD800 is followed by x and 0xDC01 is preceded by it, so both are unpaired, while 0xD83D
  // 0xDE00 is a proper pair for U+1F600.
  const char16_t units[] = {u'a', u'|', u'\\', u'u', 0, 0xD800, u'x', 0xDC01, 0xD83D, 0xDE00, u'\u00e9'};
  // The length is passed explicitly because the NUL in fifth place would end a terminated string
  // after four units.
  written.description.assign(units, static_cast<std::uint32_t>(std::size(units)));
  std::string text;
  ASSERT_EQ(serializer.ToText(&written, descriptor, text), 0u);
  EXPECT_EQ(text.find('\0'), std::string::npos);
  OfflineReportRecord read;
  ASSERT_EQ(serializer.FromText(text, &read, descriptor), 0u);
  EXPECT_EQ(read.description, written.description);
  // Among the refused inputs are a text without its last character, one with a field too many, a
  // stray 0xff, a 0xc3 with no continuation byte, and a backslash before q, which is no known
  // escape.
  for (const std::string& bad : {text.substr(0, text.size() - 1), text + "x|", std::string("1|0|"), text + "\xff",
                                 std::string("1760465127|0|\xc3|"), std::string("1760465127|0|\\q")}) {
    SCOPED_TRACE(bad);
    EXPECT_NE(serializer.FromText(bad, &read, descriptor), 0u);
  }
}

// A held record whose type the lookup does not know is refused as another type, and an empty
// holder reads back empty.
TEST_F(ReportEventFieldsTest, HeldRecordsOfUnknownTypesAreRefused) {
  const std::vector<EventSample> samples = Samples();
  // Has no type lookup. Writing still succeeds, because the holder supplies the descriptor of its
  // own event; only reading has to find one by id.
  const refhost::Serializer blind;
  OfflineReportRecord written;
  written.event = samples.front().event;
  std::u16string xml;
  ASSERT_EQ(blind.ToXml(&written, &product_connector_facade::kOfflineReportRecordDescriptor, xml), 0u);
  OfflineReportRecord read;
  EXPECT_EQ(blind.FromXml(xml, &read, &product_connector_facade::kOfflineReportRecordDescriptor), 0x8000005du);
  // A refused read must not leave a half-built event behind.
  EXPECT_TRUE(read.event.empty());

  const OfflineReportRecord empty;
  ASSERT_EQ(blind.ToXml(&empty, &product_connector_facade::kOfflineReportRecordDescriptor, xml), 0u);
  // Filled beforehand, so the last check proves that reading an empty holder clears the old event
  // instead of leaving it in place.
  read.event = samples.front().event;
  ASSERT_EQ(blind.FromXml(xml, &read, &product_connector_facade::kOfflineReportRecordDescriptor), 0u);
  EXPECT_TRUE(read.event.empty());
}

}  // namespace
