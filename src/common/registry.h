#pragma once
// Reading registry values.
#include <windows.h>

#include <cstdint>

#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace win32_utils {

// A registry value as read: its type and its bytes, held in UTF-16 units (an odd byte count
// gets a last unit whose high byte is 0).
struct RegistryValue {
  std::uint32_t type = 0;
  yzo::types::vector_t<char16_t> units;
};

// Reads the value's type and data; a failed size query throws yzo::CheckResultFailedException
// (registry, line 16), a failed read (also a value that grew between the two calls) line 29,
// each with the mapped Windows error.
RegistryValue QueryValue(HKEY key, const char16_t* name);

// The text of a REG_SZ or REG_EXPAND_SZ value up to its first NUL, never expanded; failures as
// QueryValue, another type throws yzo::CheckResultFailedException 0x8000005d (registry, line 50).
yzo::types::basic_string_t<char16_t> QueryStringValue(HKEY key, const char16_t* name);

}  // namespace win32_utils
