/*
 * Records report events and lets another thread steer single calls by their number. OnReport
 * numbers every call, refused ones included, then keeps a fixed order: wait if this call is held,
 * report the connection closed if asked, check the failure point, store the report.
 * ReportClosedOnCall and HoldCall must therefore be set before the call they name arrives. One
 * condition variable serves the held call, WaitUntilHeld and WaitForCount, so each change wakes
 * all waiters and each checks its own condition.
 */
#include "host/product/connector_report_handler.h"

#include <chrono>
#include <new>
#include <utility>

namespace refhost {

ConnectorReportHandler::~ConnectorReportHandler() = default;

void ConnectorReportHandler::ReportClosedOnCall(Ref<ConnectionEvents> connection, std::uint32_t n) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_connection = std::move(connection);
  // Turns a count from now into an absolute call number: after 2 calls, n = 1 gives 3, which the
  // next OnReport reaches with ++m_calls.
  m_closeOnCall = m_calls + n;
}

void ConnectorReportHandler::HoldCall(std::uint32_t n) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_holdOnCall = m_calls + n;
}

void ConnectorReportHandler::Resume() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  // 0 means no hold, since call numbers start at 1; a Resume before the call arrives cancels the
  // hold.
  m_holdOnCall = 0;
  m_changed.notify_all();
}

bool ConnectorReportHandler::WaitUntilHeld(std::uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_holding; });
}

std::vector<ConnectorReportHandler::Report> ConnectorReportHandler::Reports() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_reports;
}

std::size_t ConnectorReportHandler::Count() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_reports.size();
}

bool ConnectorReportHandler::WaitForCount(std::size_t count, std::uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_reports.size() >= count; });
}

yzo::result_t ConnectorReportHandler::OnReport(const yzo::anyptr& event,
                                               const yzo::types::basic_string_t<char16_t>& description) {
  Ref<ConnectionEvents> closing;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::uint32_t call = ++m_calls;
    if (call == m_holdOnCall) {
      m_holding = true;
      m_changed.notify_all();
      // The wait gives up the mutex, so other reports are taken and Resume can get in while this
      // call is held.
      m_changed.wait(lock, [this] { return m_holdOnCall == 0; });
      m_holding = false;
    }
    // Compares the local number, because other calls may have raised m_calls during the hold. The
    // move empties m_connection, so the closing is reported once, and outside the lock.
    if (call == m_closeOnCall) closing = std::move(m_connection);
  }
  // As a connector that learns of the broken connection while it sends.
  if (closing) closing->OnStateChanged(product::facade::eConnectionConnected, product::facade::eConnectionClosed);
  // Comes after the closing, so a refused call still reports it.
  if (const yzo::result_t failure = m_failures.Check()) return failure;
  try {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_reports.push_back({event, std::u16string(description.view()), ::GetCurrentThreadId()});
    m_changed.notify_all();
    return yzo::eOk;
  } catch (const std::bad_alloc&) {
    return yzo::eOutOfMemory;
  }
}

}  // namespace refhost
