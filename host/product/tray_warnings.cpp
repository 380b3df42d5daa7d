/*
 * Answers whether the warning for a state code is enabled and records the codes asked about, with
 * one mutex over the switched-off set, the fixed answers and the record.
 */
#include "host/product/tray_warnings.h"

namespace refhost {

void TrayWarnings::SwitchOff(std::uint32_t code, bool off) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (off)
    m_off.insert(code);
  else
    m_off.erase(code);
}

void TrayWarnings::Answer(std::uint32_t code, yzo::result_t result) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_answers[code] = result;
}

std::vector<std::uint32_t> TrayWarnings::Asked() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_asked;
}

void TrayWarnings::ClearAsked() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_asked.clear();
}

yzo::result_t TrayWarnings::IsWarningEnabled(const yzo::enum_value_t<product::state::Enum, unsigned int, 0>* state) {
  if (!state) return yzo::eInvalidArgument;
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_asked.push_back(state->value);
  // A fixed answer wins over the switched-off set and is not removed by SwitchOff; only another
  // Answer for the same code replaces it.
  if (const auto it = m_answers.find(state->value); it != m_answers.end()) return it->second;
  return m_off.count(state->value) ? yzo::eFalse : yzo::eOk;
}

}  // namespace refhost
