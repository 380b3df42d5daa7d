/*
 * Holds a date and a state under one mutex, so GetBasesInfo copies out a pair that one SetBases
 * call stored, or the defaults.
 */
#include "host/product/bases_info_provider.h"

namespace refhost {

void BasesInfoProvider::SetBases(std::uint64_t date, std::uint32_t state) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_date = date;
  m_state = state;
}

yzo::result_t BasesInfoProvider::GetBasesInfo(antimalware::BasesInfo* info) {
  if (!info) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures.Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  info->date = m_date;
  info->state = m_state;
  return yzo::eOk;
}

}  // namespace refhost
