/*
 * Pins the byte layout of two settings records and copies them base first, then their own members.
 * A failed step does not stop the later ones, so a failure can leave the target partly
 * overwritten.
 */
#include "common/zun_settings_records.h"

#include <cstddef>
#include <new>

// Wire formats: offsets as the host's layout has them (see task_profile_records.cpp).

static_assert(sizeof(cVnZunUserAgreement) == 52 && offsetof(cVnZunUserAgreement, accepted) == 48);
static_assert(sizeof(cVnZunInfoProviderSettings) == 204);
// Each agreement takes 52 bytes: 96 + 52 = 148, 148 + 52 = 200; the bool there is padded to 204.
static_assert(offsetof(cVnZunInfoProviderSettings, m_s48) == 48 && offsetof(cVnZunInfoProviderSettings, m_a80) == 80 &&
              offsetof(cVnZunInfoProviderSettings, firstAgreement) == 96 &&
              offsetof(cVnZunInfoProviderSettings, secondAgreement) == 148 &&
              offsetof(cVnZunInfoProviderSettings, m_b200) == 200);

varnel::result_t cVnZunUserAgreement::CopyFrom(const cVnZunUserAgreement& source) noexcept {
  const varnel::result_t r = cTaskSettings::CopyFrom(source);
  accepted = source.accepted;
  return r;
}

varnel::result_t cVnZunInfoProviderSettings::CopyFrom(const cVnZunInfoProviderSettings& source) noexcept {
  varnel::CopyResult r;
  r(cTaskSettings::CopyFrom(source));
  // An exception leaving this noexcept method would end the process; if the text throws, the list
  // keeps its old content.
  try {
    m_s48 = source.m_s48;
    m_a80 = source.m_a80;
  } catch (const std::exception&) {
    r(varnel::kOutOfMemory);
  }
  r(firstAgreement.CopyFrom(source.firstAgreement));
  r(secondAgreement.CopyFrom(source.secondAgreement));
  m_b200 = source.m_b200;
  return r.get();
}
