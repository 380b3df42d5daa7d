/*
 * Fills a status record from three stored values, read under the mutex so that a record never
 * mixes two SetStatuses calls.
 */
#include "host/product/encryption_status_provider.h"

namespace refhost {

void EncryptionStatusProvider::SetStatuses(const std::array<std::uint32_t, 3>& statuses) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_statuses = statuses;
}

yzo::result_t EncryptionStatusProvider::GetStatus(product::encryption_common::EncryptionStatusRecord* status) {
  if (!status) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures.Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  // The second member is true for entries 0 and 2: statuses 5, 6, 7 give {5, true}, {6, false},
  // {7, true}.
  for (std::size_t i = 0; i < m_statuses.size(); ++i) status->entries[i] = {m_statuses[i], i % 2 == 0};
  return yzo::eOk;
}

}  // namespace refhost
