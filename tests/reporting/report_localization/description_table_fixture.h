#pragma once
// Tests of the description builders: fixed templates (each row shows its key and its value, each
// word is its own key), a table of sample events checked against their whole descriptions, and
// the failures that leave no description.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "fixtures/localization_fixture.h"
#include "reporting/report_localization/event_description.h"
#include "yzo/exception.h"

namespace loctest {

// One sample event and its whole description under the fixed templates.
struct DescribedEvent {
  const char* name;
  yzo::anyptr event;
  std::u16string expected;
};

class DescriptionTableTest : public MemoryLocalization {
 protected:
  // "report\description_rows": each key K as "K={RowValue}"; "UserInfo" as
  // "UserInfo={UserName}/{UserOrigin}" and "Result" as "Result={ResultDescription}".
  void Rows(std::initializer_list<const char16_t*> keys) {
    Templates rows{{u"UserInfo", u"UserInfo={UserName}/{UserOrigin}"}, {u"Result", u"Result={ResultDescription}"}};
    for (const char16_t* key : keys) rows[key] = std::u16string(key) + u"={RowValue}";
    Section(u"report\\description_rows", std::move(rows));
  }

  // A section in which each key words itself.
  void Words(std::u16string_view section, std::initializer_list<const char16_t*> keys) {
    Templates words;
    for (const char16_t* key : keys) words[key] = key;
    Section(section, std::move(words));
  }

  std::u16string Describe(const yzo::anyptr& event) {
    text_t text = u"a stale text";
    report_localization::GetEventDescription(text, *cache, event);
    return Text(text);
  }

  // Each event's description is its expected text, and so is its compact description: only
  // detections have a compact form.
  void ExpectDescriptions(std::span<const DescribedEvent> events) {
    for (const DescribedEvent& sample : events) {
      SCOPED_TRACE(sample.name);
      const std::u16string description = Describe(sample.event);
      EXPECT_EQ(description, sample.expected) << Utf8(description);
      text_t compact = u"a stale text";
      report_localization::GetShortEventDescription(compact, *cache, sample.event);
      EXPECT_EQ(Text(compact), sample.expected);
    }
  }

  // The description fails in a look-up of the localization (map_localizer line 44) that answers
  // code, and leaves no text behind: 0x8000004c for a key that the table lacks, 0x8000004b for
  // one that it lacked before.
  void ExpectLookupFailure(const yzo::anyptr& event, yzo::result_t code = yzo::eNotFound) {
    text_t text = u"a stale text";
    try {
      report_localization::GetEventDescription(text, *cache, event);
      ADD_FAILURE() << "the description was made: " << Utf8(text.view());
    } catch (const yzo::CheckResultFailedException& e) {
      EXPECT_EQ(e.GetResult(), code);
      EXPECT_STREQ(e.GetFile(), "map_localizer");
      EXPECT_EQ(e.GetLine(), 44u);
    }
    EXPECT_EQ(Text(text), u"");
  }

  // The description fails with the expression check at source(line), and leaves no text behind.
  void ExpectCheckFailure(const yzo::anyptr& event, const char* source, std::uint32_t line) {
    text_t text = u"a stale text";
    try {
      report_localization::GetEventDescription(text, *cache, event);
      ADD_FAILURE() << "the description was made: " << Utf8(text.view());
    } catch (const yzo::CheckFailedException& e) {
      EXPECT_STREQ(e.GetFile(), source);
      EXPECT_EQ(e.GetLine(), line);
    }
    EXPECT_EQ(Text(text), u"");
  }

  // An address that is neither IPv4 nor IPv6 fails the description here.
  void ExpectUnsetAddressFailure(const yzo::anyptr& event) { ExpectCheckFailure(event, "formating", 82); }
};

}  // namespace loctest
