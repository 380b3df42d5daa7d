/*
 * Grows one description in m_text: both AddRow overloads end in AppendSeparated, the one with a
 * single value by way of the one with parameters, and GetText may be read between any two rows.
 */
#include "reporting/report_localization/description_localizer.h"

#include <algorithm>
#include <utility>

#include "yzo/check.h"

DescriptionLocalizer::DescriptionLocalizer(std::shared_ptr<product::localization::ILocalizer> localizer,
                                           text_t separator)
    : m_localizer(std::move(localizer)), m_separator(std::move(separator)) {
  YZO_CHECK_AT("description_localizer", 21, m_localizer != nullptr);
}

DescriptionLocalizer& DescriptionLocalizer::AddRow(std::u16string_view key, const text_t& value) {
  if (value.empty()) return *this;
  // The map's one entry is made on the first non-empty value and then overwritten, so begin() is
  // that entry.
  if (m_rowValue.empty()) m_rowValue.emplace(u"RowValue", text_t());
  text_t& rowValue = m_rowValue.begin()->second;
  rowValue.assign(value.data(), value.size());
  return AddRow(key, m_rowValue);
}

DescriptionLocalizer& DescriptionLocalizer::AddRow(std::u16string_view key,
                                                   const product::localization::LocalizationParams& params) {
  if (std::all_of(params.begin(), params.end(), [](const auto& param) { return param.second.empty(); })) return *this;
  m_key.assign(key.data(), static_cast<text_t::size_type>(key.size()));
  m_localizer->Localize(m_row, m_key, params);
  AppendSeparated(m_row);
  return *this;
}

DescriptionLocalizer& DescriptionLocalizer::AppendLine(const text_t& line) {
  AppendSeparated(line);
  return *this;
}

void DescriptionLocalizer::AppendSeparated(const text_t& line) {
  // Tests the text, not a row count: with the separator ";" the lines "A", "", "B" give "A;;B",
  // but "", "A" gives "A".
  if (!m_text.empty()) m_text.append(m_separator);
  m_text.append(line);
}
