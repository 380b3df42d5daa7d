/*
 * Copies three nested error records: each derived CopyFrom first hands the inherited part to its
 * base class and then takes its own fields, so a localized record is filled from cMsgParams
 * outward.
 */
#include "common/localized_error_records.h"

#include <cstddef>

// Wire formats: every size and field offset is checked.

using varnel::CopyResult;
using varnel::result_t;

// The 80 bytes are 8 before the words, 24 of words and four texts of 12.
static_assert(sizeof(cMsgParams) == 80 && offsetof(cMsgParams, m_aWords) == 8 && offsetof(cMsgParams, m_aTexts) == 32);
static_assert(sizeof(cGuiErrorInfo) == 100 && offsetof(cGuiErrorInfo, m_n80) == 80 &&
              offsetof(cGuiErrorInfo, m_nErrorCode) == 84 && offsetof(cGuiErrorInfo, m_sComponent) == 88);
static_assert(sizeof(cLocalizedGuiErrorInfo) == 112 && offsetof(cLocalizedGuiErrorInfo, m_sText) == 100);

result_t cMsgParams::CopyFrom(const cMsgParams& source) noexcept {
  CopyResult r;
  varnel::CopyPlain(*this, source, &cMsgParams::m_aWords, &cMsgParams::m_aWords);
  // A failed text does not end the loop; the remaining texts are still tried.
  for (int i = 0; i < 4; ++i) r(m_aTexts[i].Assign(source.m_aTexts[i]));
  return r.get();
}

result_t cGuiErrorInfo::CopyFrom(const cGuiErrorInfo& source) noexcept {
  CopyResult r;
  r(cMsgParams::CopyFrom(source));
  m_n80 = source.m_n80;
  m_nErrorCode = source.m_nErrorCode;
  r(m_sComponent.Assign(source.m_sComponent));
  return r.get();
}

result_t cLocalizedGuiErrorInfo::CopyFrom(const cLocalizedGuiErrorInfo& source) noexcept {
  CopyResult r;
  r(cGuiErrorInfo::CopyFrom(source));
  r(m_sText.Assign(source.m_sText));
  return r.get();
}
