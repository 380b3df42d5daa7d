#pragma once
// Tests of the description builders: fixed templates (each row shows its key and its value, each
// word is its own key), a table of sample events checked against their whole descriptions, and
// the failures that leave no description.
#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "fixtures/localization_fixture.h"
#include "reporting/report_localization/event_description.h"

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

  // The description fails with Exception and leaves no text behind.
  template <class Exception>
  void ExpectFailure(const yzo::anyptr& event) {
    text_t text = u"a stale text";
    EXPECT_THROW(report_localization::GetEventDescription(text, *cache, event), Exception);
    EXPECT_EQ(Text(text), u"");
  }
};

}  // namespace loctest
