#pragma once
// The class ids that ovalune.dll knows, by the table that answers them, with their class names and
// whether the module offers each yet.
#include <cstddef>
#include <span>

#include "yzo/interfaces.h"

namespace refhost {

struct ClassEntry {
  yzo::clsid_t clsid;
  const char* name;
  // The module hands out a factory for it; an id not offered yet answers 0x80000043 with a null
  // factory, as an unknown id does.
  bool offered;
};

struct ClassTable {
  const char* name;
  std::span<const ClassEntry> classes;
};

// The shell-extension table, the connector's table and the module's own table, in the order
// yzoGetObjectFactory asks them.
std::span<const ClassTable> ClassCatalog();

}  // namespace refhost
