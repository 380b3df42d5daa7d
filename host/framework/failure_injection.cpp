/*
 * Counts calls under a mutex and picks the ones to fail, either all of them or one by its absolute
 * number.
 */
#include "host/framework/failure_injection.h"

namespace refhost {

void FailurePoint::FailAll(yzo::result_t code) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_failAll = true;
  m_failingCall = 0;
  m_code = code;
}

void FailurePoint::FailNth(std::uint32_t n, yzo::result_t code) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_failAll = false;
  // Turned into an absolute count: after 4 calls, n = 2 stores 6, so call 5 passes and call 6
  // fails.
  m_failingCall = n == 0 ? 0 : m_calls + n;
  m_code = code;
}

void FailurePoint::Stop() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_failAll = false;
  m_failingCall = 0;
}

std::uint32_t FailurePoint::Calls() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

yzo::result_t FailurePoint::Check() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  ++m_calls;
  if (m_failAll) return m_code;
  if (m_failingCall == 0 || m_calls != m_failingCall) return yzo::eOk;
  m_failingCall = 0;
  return m_code;
}

}  // namespace refhost
