/*
 * Records the values passed to the receiver and the notifier and answers whether the network is in
 * use; each object guards its state with its own mutex, and the lists are returned as copies.
 */
#include "host/product/shell_response_services.h"

namespace refhost {

void DpeResponseReceiver::SetAnswer(std::uint32_t answer) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_answer = answer;
}

std::vector<std::uint32_t> DpeResponseReceiver::Responses() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_responses;
}

// Stores the response and reads the answer under one lock, so a concurrent SetAnswer falls wholly
// before or after it.
std::uint32_t DpeResponseReceiver::TakeResponse(std::uint32_t response) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_responses.push_back(response);
  return m_answer;
}

std::vector<std::uint32_t> DpeResponseNotifier::Answers() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_answers;
}

std::uint32_t DpeResponseNotifier::Notify(std::uint32_t answer) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_answers.push_back(answer);
  return 0;
}

void ZunNetworkState::SetInUse(bool inUse) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_inUse = inUse;
}

yzo::result_t ZunNetworkState::IsInUse(std::uint32_t reserved) {
  if (reserved != 0) return yzo::eInvalidArgument;
  if (const yzo::result_t failure = m_failures.Check()) return failure;
  const std::lock_guard<std::mutex> lock(m_mutex);
  // Both answers are results, not errors: 0 for in use, 1 for not.
  return m_inUse ? yzo::eOk : yzo::eFalse;
}

}  // namespace refhost
