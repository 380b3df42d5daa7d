#pragma once
// The host's anti-malware bases-info provider.
#include <cstddef>
#include <cstdint>

#include "yzo/interfaces.h"

namespace antimalware {

// Filled by GetBasesInfo; the caller zeroes it first. 28 bytes: the date is 4-aligned.
#pragma pack(push, 4)
struct BasesInfo {
  std::uint64_t date;  // opaque: compared for equality and passed on; 0 means none
  std::uint32_t reserved8;
  std::uint32_t reserved12;
  std::uint32_t state;  // kBasesLoaded: the bases are loaded
  std::uint32_t reserved20;
  std::uint32_t reserved24;
};
#pragma pack(pop)
static_assert(sizeof(BasesInfo) == 28 && offsetof(BasesInfo, state) == 16);

constexpr std::uint32_t kBasesLoaded = 4;

struct IAVBasesInfoProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xb44e3135;
  virtual yzo::result_t GetBasesInfo(BasesInfo* info) = 0;
};

}  // namespace antimalware
