/*
 * Holds a computer name, read from Windows once at construction and replaceable afterwards, and
 * hands out copies of it under a mutex.
 */
#include "host/product/system_info.h"

#include <windows.h>

namespace refhost {

SystemInfo::SystemInfo() {
  wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  // The size goes in as capacity with the terminator and comes back as length without it: 4 for
  // "HOST". If the call fails, the name stays empty.
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (::GetComputerNameW(buffer, &size)) m_name.assign(reinterpret_cast<const char16_t*>(buffer), size);
}

void SystemInfo::SetComputerName(std::u16string name) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_name = std::move(name);
}

std::u16string SystemInfo::ComputerName() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_name;
}

yzo::result_t SystemInfo::GetComputerName(yzo::types::basic_string_t<char16_t>* name) {
  if (!name) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures.Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  *name = yzo::types::basic_string_t<char16_t>(std::u16string_view(m_name), name->get_allocator());
  return yzo::eOk;
}

}  // namespace refhost
