/*
 * Keeps two flags under a lock and copies them into the caller's settings record at fixed byte
 * offsets.
 */
#include "host/product/zun_settings_source.h"

#include <cstring>

namespace refhost {

void ZunSettingsSource::SetAccepted(std::uint32_t first, std::uint32_t second) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_first = first;
  m_second = second;
}

// After SetAccepted(1, 0) the word at byte 144 becomes 1 and the one at 196 becomes 0; a null
// record returns before the failure point is asked.
yzo::result_t ZunSettingsSource::GetSettings(cVnZunInfoProviderSettings* settings) {
  if (!settings) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures.Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  auto* bytes = reinterpret_cast<unsigned char*>(settings);
  std::memcpy(bytes + kFirstAccepted, &m_first, sizeof(m_first));
  std::memcpy(bytes + kSecondAccepted, &m_second, sizeof(m_second));
  return yzo::eOk;
}

}  // namespace refhost
