#pragma once
// The row accumulator of every report description: each row is the localized template of its
// row key with the row's values filled in; rows are joined by the separator, and a row whose
// values are all empty is left out with its separator.
#include <memory>
#include <string_view>

#include "reporting/report_localization/map_localizer.h"

class DescriptionLocalizer {
 public:
  using text_t = product::localization::text_t;

  // A null localizer throws yzo::CheckFailedException.
  DescriptionLocalizer(std::shared_ptr<product::localization::ILocalizer> localizer, text_t separator);
  DescriptionLocalizer(DescriptionLocalizer&&) noexcept = default;
  DescriptionLocalizer(const DescriptionLocalizer&) = delete;
  DescriptionLocalizer& operator=(const DescriptionLocalizer&) = delete;

  // The row with the template's parameter "RowValue"; an empty value adds nothing.
  DescriptionLocalizer& AddRow(std::u16string_view key, const text_t& value);
  // The row with these parameters; nothing when there are none or every value is empty. A missing
  // template throws yzo::CheckResultFailedException.
  DescriptionLocalizer& AddRow(std::u16string_view key, const product::localization::LocalizationParams& params);
  // A line the caller composed, after the separator when text exists; also an empty line.
  DescriptionLocalizer& AppendLine(const text_t& line);

  const text_t& GetText() const noexcept { return m_text; }

 private:
  void AppendSeparated(const text_t& line);

  std::shared_ptr<product::localization::ILocalizer> m_localizer;
  text_t m_text;
  text_t m_separator;
  // Reused from row to row, so that a description does not allocate them for every row.
  text_t m_key;
  text_t m_row;
  product::localization::LocalizationParams m_rowValue;  // {"RowValue": the row's value}
};
