#pragma once
// product::facade::component_info::ComponentCollector: the product's components as its settings
// storage records them. A component is a profile node with a component GUID and a type that
// passes three filters; the map goes from the profile's name to {GUID, type}.
#include <guiddef.h>

#include <map>
#include <string>
#include <string_view>

#include "yzo/interfaces.h"

namespace product::facade::component_info {

struct ComponentRecord {
  GUID id{};  // the bytes in the order of the GUID text's hexadecimal pairs
  std::string type;
};
// By plain byte comparison of the ids.
using ComponentMap = std::map<std::string, ComponentRecord>;

class ComponentCollector {
 public:
  // The top-level profiles under root\"profiles", then those of the groups "Protection",
  // "Controls" and "Encryption" (root\"profiles"\group\"profiles"); a name already collected keeps
  // its first record. Any error throws, and nothing is returned: a missing node, a failing
  // storage, or a component without its "component_guid" or "type".
  static ComponentMap GetComponentsCollection(yzo::IServiceLocator* locator, const std::string& root);
};

// The 16 bytes of up to 32 hexadecimal digits without delimiters, padded on the left with zeros,
// read pairwise, the first pair giving byte 0. A longer text or any other character throws
// yzo::CheckFailedException.
GUID HexStrToGuid(std::string_view text);

}  // namespace product::facade::component_info
