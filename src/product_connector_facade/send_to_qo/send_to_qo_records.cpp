/*
 * Pins the layout of two legacy records at compile time and copies them field by field, handing
 * back the text assignment's result.
 */
#include "product_connector_facade/send_to_qo/send_to_qo_records.h"

#include <cstddef>

// Wire formats: every size and field offset is checked.
static_assert(sizeof(cSerString) == 24 && offsetof(cSerString, m_sText) == 8 && offsetof(cSerString, m_nValue) == 20);
static_assert(sizeof(cResolveThreatInfoToTextFile) == 32 && offsetof(cResolveThreatInfoToTextFile, m_nKey) == 8 &&
              offsetof(cResolveThreatInfoToTextFile, m_sText) == 16);

// The number is copied before the text, so after a failed Assign it already holds the source's
// value.
varnel::result_t cSerString::CopyFrom(const cSerString& source) noexcept {
  m_nValue = source.m_nValue;
  return m_sText.Assign(source.m_sText);
}

varnel::result_t cResolveThreatInfoToTextFile::CopyFrom(const cResolveThreatInfoToTextFile& source) noexcept {
  m_nKey = source.m_nKey;
  return m_sText.Assign(source.m_sText);
}
