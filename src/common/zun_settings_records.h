#pragma once
// The cloud reputation service's legacy settings records: the user's agreement to one of its
// services and the provider's settings with the two agreements. The host fills them by offset.
#include <cstdint>

#include "common/task_profile_records.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

struct cVnZunUserAgreement : cTaskSettings {
  static constexpr std::uint32_t kSerId = 0x0b044eb1;
  using base_type = cTaskSettings;

  std::uint32_t accepted = 0;  // non-zero: the user accepted

  cVnZunUserAgreement() noexcept {
    UseTableOf<cVnZunUserAgreement>();
    m_n44 = 1;
  }
  cVnZunUserAgreement(cVnZunUserAgreement&&) noexcept = default;
  varnel::result_t CopyFrom(const cVnZunUserAgreement& source) noexcept;
};

struct cVnZunInfoProviderSettings : cTaskSettings {
  static constexpr std::uint32_t kSerId = 0x76da4358;
  using base_type = cTaskSettings;

  yzo::types::basic_string_t<char16_t> m_s48;
  yzo::types::vector_t<yzo::types::basic_string_t<char16_t>> m_a80;
  cVnZunUserAgreement firstAgreement;
  cVnZunUserAgreement secondAgreement;
  bool m_b200 = true;

  cVnZunInfoProviderSettings() noexcept {
    UseTableOf<cVnZunInfoProviderSettings>();
    m_n44 = 1;
  }
  // The text and the list by value, both agreements field by field; a copy that runs out of
  // memory answers the legacy out-of-memory code.
  varnel::result_t CopyFrom(const cVnZunInfoProviderSettings& source) noexcept;
};
