#pragma once
// The legacy records of a profile error as the product services word it: the message parameters,
// the error of a component and its localized form.
#include <cstdint>

#include "common/legacy_serializable.h"

struct cMsgParams : cSerializable {
  static constexpr std::uint32_t kSerId = 0x132b00;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  std::uint32_t m_aWords[6] = {};
  cWideStr m_aTexts[4];

  cMsgParams() noexcept { UseTableOf<cMsgParams>(); }
  cMsgParams(cMsgParams&&) noexcept = default;
  varnel::result_t CopyFrom(const cMsgParams& source) noexcept;
};

struct cGuiErrorInfo : cMsgParams {
  static constexpr std::uint32_t kSerId = 0x130500;
  using base_type = cMsgParams;

  std::uint32_t m_n80 = 0;
  std::uint32_t m_nErrorCode = 0;
  cWideStr m_sComponent;

  cGuiErrorInfo() noexcept { UseTableOf<cGuiErrorInfo>(); }
  cGuiErrorInfo(cGuiErrorInfo&&) noexcept = default;
  varnel::result_t CopyFrom(const cGuiErrorInfo& source) noexcept;
};

struct cLocalizedGuiErrorInfo : cGuiErrorInfo {
  static constexpr std::uint32_t kSerId = 0x13c800;
  using base_type = cGuiErrorInfo;

  cWideStr m_sText;

  cLocalizedGuiErrorInfo() noexcept { UseTableOf<cLocalizedGuiErrorInfo>(); }
  cLocalizedGuiErrorInfo(cLocalizedGuiErrorInfo&&) noexcept = default;
  varnel::result_t CopyFrom(const cLocalizedGuiErrorInfo& source) noexcept;
};
