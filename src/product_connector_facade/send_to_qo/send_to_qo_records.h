#pragma once
// The legacy records of the send-to-vendor messages: a text the task manager answers, and the
// description of a threat object or a module by its 64-bit key.
#include <cstdint>

#include "common/legacy_serializable.h"

struct cSerString : cSerializable {
  static constexpr std::uint32_t kSerId = 0x10100;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  cWideStr m_sText;
  std::uint32_t m_nValue = 0;

  cSerString() noexcept { UseTableOf<cSerString>(); }
  cSerString(cSerString&&) noexcept = default;
  varnel::result_t CopyFrom(const cSerString& source) noexcept;
};

struct cResolveThreatInfoToTextFile : cSerializable {
  static constexpr std::uint32_t kSerId = 0x22bd00;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  std::uint64_t m_nKey = 0;
  cWideStr m_sText;

  cResolveThreatInfoToTextFile() noexcept { UseTableOf<cResolveThreatInfoToTextFile>(); }
  cResolveThreatInfoToTextFile(cResolveThreatInfoToTextFile&&) noexcept = default;
  varnel::result_t CopyFrom(const cResolveThreatInfoToTextFile& source) noexcept;
};
