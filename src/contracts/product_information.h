#pragma once
// The tray's product information (IProductInformation, offered by the module) and the host's
// administration statistics that feed it.
//
// Slots are counted from AddRef (0), so the first own operation is slot 3.
#include <cstddef>
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/variant.h"

namespace product::facade::tray {

// What is installed on the computer. Get overwrites the fields it fills and leaves the others as
// the caller passed them.
struct ProductInfo {
  yzo::types::basic_string_t<char16_t> productVersion;
  std::uint64_t basesDate;  // in the unit of the bases-information record
  yzo::types::basic_string_t<char16_t> osVersion;
  // Never written by Get: for the caller's own use.
  yzo::types::basic_string_t<char16_t> additionalInfo;
  yzo::types::basic_string_t<char16_t> serverName;
  std::uint64_t hostLastSync;     // FILETIME ticks
  std::uint64_t policyTimeStamp;  // FILETIME ticks
  yzo::types::basic_string_t<char16_t> policyName;
  yzo::types::basic_string_t<char16_t> hostFullPath;
  yzo::types::basic_string_t<char16_t> policyProfiles;
};
static_assert(offsetof(ProductInfo, basesDate) == 32 && offsetof(ProductInfo, osVersion) == 40 &&
              offsetof(ProductInfo, serverName) == 104 && offsetof(ProductInfo, hostLastSync) == 136 &&
              offsetof(ProductInfo, policyTimeStamp) == 144 && offsetof(ProductInfo, policyProfiles) == 216);
static_assert(sizeof(ProductInfo) == 248);

struct IProductInformation : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x3cd7f385;
  // slot 3: fills info; 0, or the code of the first step that failed.
  virtual yzo::result_t Get(ProductInfo& info) = 0;
};

}  // namespace product::facade::tray

// The host's statistics of the connection to the administration server.
struct IBlStatisticsProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xb4d8464f;
  // slot 3: the property's value into value (a fresh, empty variant); a property the host does not
  // have leaves it empty.
  virtual yzo::result_t GetProperty(const yzo::types::basic_string_t<char>& name, yzo::types::variant_t* value) = 0;
};
