/*
 * Reads a registry value in two calls, one for its size and one for its data, and builds the
 * string reader on top of that. A Windows error is mapped to a yzo result and thrown with a number
 * that tells the failing step apart.
 */
#include "common/registry.h"

#include "yzo/exception.h"
#include "yzo/windows_error.h"

namespace win32_utils {
namespace {

constexpr char kSource[] = "registry";
constexpr yzo::result_t kInvalidType = 0x8000005d;

const wchar_t* AsWide(const char16_t* text) noexcept { return reinterpret_cast<const wchar_t*>(text); }

// The value's size in bytes.
DWORD GetQueryValueBufferSize(HKEY key, const char16_t* name) {
  DWORD size = 0;
  const LSTATUS status = ::RegQueryValueExW(key, AsWide(name), nullptr, nullptr, nullptr, &size);
  if (status != ERROR_SUCCESS)
    throw yzo::CheckResultFailedException(kSource, 16, windows_helpers::Win32FailureToResult(status))
        << "win32_utils::GetQueryValueBufferSize"
        << " failed ";
  return size;
}

}  // namespace

RegistryValue QueryValue(HKEY key, const char16_t* name) {
  const DWORD size = GetQueryValueBufferSize(key, name);
  // For a 5-byte value (5 + 1) / 2 gives 3 units, so the read below is offered 6 bytes.
  RegistryValue value;
  // Rounded up: an odd byte count still fits, and Windows is told the buffer's real size.
  value.units = yzo::types::vector_t<char16_t>((size + 1) / 2, u'\0');
  DWORD bytes = value.units.size() * sizeof(char16_t);
  DWORD type = 0;
  const LSTATUS status =
      ::RegQueryValueExW(key, AsWide(name), nullptr, &type, reinterpret_cast<BYTE*>(value.units.data()), &bytes);
  if (status != ERROR_SUCCESS)
    throw yzo::CheckResultFailedException(kSource, 29, windows_helpers::Win32FailureToResult(status))
        << "win32_utils::QueryValue"
        << " failed ";
  value.type = type;
  return value;
}

yzo::types::basic_string_t<char16_t> QueryStringValue(HKEY key, const char16_t* name) {
  RegistryValue value = QueryValue(key, name);
  if (value.type != REG_SZ && value.type != REG_EXPAND_SZ)
    throw yzo::CheckResultFailedException(kSource, 50, kInvalidType) << "win32_utils::QueryStringValue"
                                                                     << " failed ";
  // Registry text need not be stored with a terminator; without this NUL the constructor below
  // could read past the data. An empty value becomes an empty string.
  value.units.push_back(u'\0');
  return yzo::types::basic_string_t<char16_t>(value.units.data());
}

}  // namespace win32_utils
