#pragma once
// The shared sample report events described with the shipped English folder.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fixtures/localization_fixture.h"
#include "reporting/report_localization/event_description.h"
#include "samples/report_events/report_event_samples.h"

namespace loctest {

// Lines that the description of one sample holds.
struct SampleLines {
  const char* sample;
  std::initializer_list<const char16_t*> lines;
};

// Every sample is described without a failure and holds the lines given for it; each sample has
// lines given, and each set of lines names a sample.
inline void ExpectShippedWording(product::localization::ILocalizerCache& cache,
                                 const std::vector<samples::report_events::EventSample>& samples,
                                 std::span<const SampleLines> expected) {
  std::set<std::string> names;
  for (const auto& sample : samples) EXPECT_TRUE(names.insert(sample.name).second) << sample.name << " twice";
  for (const SampleLines& lines : expected) EXPECT_TRUE(names.count(lines.sample)) << "no sample " << lines.sample;

  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.name);
    const SampleLines* lines = nullptr;
    for (const SampleLines& candidate : expected)
      if (candidate.sample == std::string(sample.name)) lines = &candidate;
    ASSERT_NE(lines, nullptr) << "no lines given";
    text_t text;
    if (sample.compact)
      ASSERT_NO_THROW(report_localization::GetShortEventDescription(text, cache, sample.event));
    else
      ASSERT_NO_THROW(report_localization::GetEventDescription(text, cache, sample.event));
    const std::u16string description = Text(text);
    EXPECT_NE(description, u"");
    for (const char16_t* line : lines->lines)
      EXPECT_NE(description.find(line), std::u16string::npos) << Utf8(line) << "\n" << Utf8(description);
  }
}

}  // namespace loctest
