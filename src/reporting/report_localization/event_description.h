#pragma once
// The localized description of a report event: the dispatcher from the details' type id to the
// description builder of its kind. Every builder has the rows of one table in
// event_description.cpp, made with one of the adapters below.
#include <cstdint>

#include "reporting/report_localization/formating.h"
#include "reporting/report_localization/report_event_details.h"
#include "yzo/anyptr.h"

namespace report_localization {

// Writes the description of details, a record of the row's type id, into out.
using DescribeDetails = void (*)(text_t& out, ILocalizerCache& cache, const yzo::anyptr& details);

struct DescriptionBuilder {
  std::uint32_t typeId;
  DescribeDetails describe;
};

// A row's record read directly: the dispatcher chose the row by the record's type id.
template <class R>
const R& HeldRecord(const yzo::anyptr& details) noexcept {
  return *static_cast<const R*>(details.get());
}

// Build(out, cache, const R&) over the record taken through yzo::anyptr_cast<R>.
template <class R, auto Build>
void DescribeCast(text_t& out, ILocalizerCache& cache, const yzo::anyptr& details) {
  Build(out, cache, yzo::anyptr_cast<R>(details));
}

// Build(out, cache, const R&) over the record read directly.
template <class R, auto Build>
void DescribeHeld(text_t& out, ILocalizerCache& cache, const yzo::anyptr& details) {
  Build(out, cache, HeldRecord<R>(details));
}

// The settings values of a task record: its member scanSettings, or none for the task records
// that carry no scan settings.
template <class R>
const ScanSettings& ScanSettingsOf(const R& record) noexcept {
  if constexpr (requires { record.scanSettings; }) {
    return record.scanSettings;
  } else {
    static constexpr ScanSettings kNone{};
    return kNone;
  }
}

// Task events: the scan-settings text that Settings makes of the record first, then
// Build(out, cache, const R&, settings text).
template <class R, ScanSettingsText Settings, auto Build>
void DescribeWithSettings(text_t& out, ILocalizerCache& cache, const yzo::anyptr& details) {
  const R& record = HeldRecord<R>(details);
  const text_t settings = Settings(cache, ScanSettingsOf(record));
  Build(out, cache, record, settings);
}

// The description of details; an empty holder or a type id without a builder gives an empty
// text. Failures of the localization (a missing key or section, a record that does not match its
// cast) leave as exceptions, and out is then left empty.
void GetEventDescription(text_t& out, ILocalizerCache& cache, const yzo::anyptr& details);

// The compact description for the administration server: the compact builder of a detection
// record whose event id asks for it, otherwise the full description; an empty holder gives an
// empty text.
void GetShortEventDescription(text_t& out, ILocalizerCache& cache, const yzo::anyptr& details);

}  // namespace report_localization
