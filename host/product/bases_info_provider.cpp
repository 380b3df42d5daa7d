#include "host/product/bases_info_provider.h"

namespace refhost {

void BasesInfoProvider::SetBases(std::uint64_t date, std::uint32_t state) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_date = date;
  m_state = state;
}

void BasesInfoProvider::FailWith(yzo::result_t code) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_failure = code;
}

void BasesInfoProvider::StopFailing() { FailWith(yzo::eOk); }

std::uint32_t BasesInfoProvider::Calls() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

yzo::result_t BasesInfoProvider::GetBasesInfo(antimalware::BasesInfo* info) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  ++m_calls;
  if (!info) return yzo::eInvalidArgument;
  if (yzo::Failed(m_failure)) return m_failure;
  info->date = m_date;
  info->state = m_state;
  return yzo::eOk;
}

}  // namespace refhost
