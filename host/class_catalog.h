#pragma once
// The class ids that ovalune.dll offers, by the table that answers them, with their class names.
#include <cstddef>
#include <span>

#include "yzo/interfaces.h"

namespace refhost {

struct ClassEntry {
  yzo::clsid_t clsid;
  const char* name;
};

struct ClassTable {
  const char* name;
  std::span<const ClassEntry> classes;
};

// The shell-extension table, the connector's table and the module's own table, in the order
// yzoGetObjectFactory asks them.
std::span<const ClassTable> ClassCatalog();

}  // namespace refhost
