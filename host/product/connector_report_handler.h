#pragma once
// The administration connector's report handler as the host plays it: it keeps a copy of every
// report event it takes, with its description and the thread it came on. It can refuse events
// (its failure point), report its connection closed from inside OnReport, and hold a call until
// the test lets it go on.
#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/connector_reports.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"
#include "host/product/connection_events_source.h"

namespace refhost {

class ConnectorReportHandler final : public HostObject<product::facade::IConnectorReportEventHandler> {
 public:
  struct Report {
    yzo::anyptr event;  // a copy
    std::u16string description;
    DWORD threadId;
  };

  // A failing call answers the code and keeps nothing.
  FailurePoint& failures() noexcept { return m_failures; }
  // The nth call from now (1: the next) reports "Closed" through connection before it answers.
  void ReportClosedOnCall(Ref<ConnectionEvents> connection, std::uint32_t n);
  // The nth call from now waits, before it does anything, until Resume.
  void HoldCall(std::uint32_t n);
  void Resume();
  // Waits until a held call waits; false after timeoutMs.
  bool WaitUntilHeld(std::uint32_t timeoutMs);

  std::vector<Report> Reports() const;
  std::size_t Count() const;
  // Waits until count events were taken; false after timeoutMs.
  bool WaitForCount(std::size_t count, std::uint32_t timeoutMs) const;

  // Answers the failure point's code, or keeps the event and answers 0.
  yzo::result_t OnReport(const yzo::anyptr& event, const yzo::types::basic_string_t<char16_t>& description) override;

 private:
  ~ConnectorReportHandler() override;

  FailurePoint m_failures;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<Report> m_reports;
  std::uint32_t m_calls = 0;
  std::uint32_t m_closeOnCall = 0;
  Ref<ConnectionEvents> m_connection;
  std::uint32_t m_holdOnCall = 0;
  bool m_holding = false;
};

}  // namespace refhost
