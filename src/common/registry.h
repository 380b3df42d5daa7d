#pragma once
// Reading registry values.
#include <windows.h>

#include <cstdint>
#include <utility>

#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace win32_utils {

// An open registry key, closed at the end of its life.
class unique_hkey {
 public:
  unique_hkey() noexcept = default;
  explicit unique_hkey(HKEY key) noexcept : m_key(key) {}
  unique_hkey(unique_hkey&& other) noexcept : m_key(std::exchange(other.m_key, nullptr)) {}
  unique_hkey& operator=(unique_hkey&& other) noexcept {
    reset(std::exchange(other.m_key, nullptr));
    return *this;
  }
  ~unique_hkey() { reset(); }

  HKEY get() const noexcept { return m_key; }
  // Closes what is held and gives the address for an out parameter.
  HKEY* put() noexcept {
    reset();
    return &m_key;
  }
  void reset(HKEY key = nullptr) noexcept {
    if (m_key) ::RegCloseKey(m_key);
    m_key = key;
  }
  explicit operator bool() const noexcept { return m_key != nullptr; }

 private:
  HKEY m_key = nullptr;
};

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
