#pragma once
// Localized texts of the legacy framework's product services, for the connector and for the
// module's own components.
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace product_connector_facade {

struct IVarnelLocalizer : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xc467e2cf;
  // The text of a localization key.
  virtual yzo::result_t LocalizeString(const yzo::types::basic_string_t<char>& key,
                                       yzo::types::basic_string_t<char16_t>& text) = 0;
  // The text of a key filled from a legacy structure: structure holds the legacy runtime's
  // serialized form of a record that structId names.
  virtual yzo::result_t LocalizeStruct(std::uint32_t structId, const yzo::types::vector_t<std::uint8_t>& structure,
                                       const yzo::types::basic_string_t<char>& key,
                                       yzo::types::basic_string_t<char16_t>& text) = 0;
  // The text of a profile error of a component.
  virtual yzo::result_t LocalizeError(std::uint32_t errorCode, const yzo::types::basic_string_t<char>& component,
                                      yzo::types::basic_string_t<char16_t>& text) = 0;
};

}  // namespace product_connector_facade
