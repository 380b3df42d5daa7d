// A host process killed in the middle of a stream of offline inserts: the store opens again
// without error, and every event whose Handle returned before the kill is replayed, in order.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "contracts/connector_reports.h"
#include "fixtures/connector_fixture.h"
#include "host/module.h"

namespace {

using namespace connector_test;

constexpr long kAcknowledgedBeforeKill = 400;

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

class OfflineStoreCrash : public ConnectorFixture {};

TEST_F(OfflineStoreCrash, EventsStoredBeforeAKillSurviveIt) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  yzo::unique_handle readEnd, writeEnd;
  ASSERT_TRUE(::CreatePipe(readEnd.put(), writeEnd.put(), &inherit, 0));
  ::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd.get();
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  const std::wstring child = (refhost::Module::DefaultPath().parent_path() / L"offline_insert_child.exe").wstring();
  // More events than the test waits for; the child also ends when its pipe's reader goes.
  std::wstring command = Quoted(child) + L" " + Quoted((folder / L"report_offline.db").wstring()) + L" 100000";
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(
      ::CreateProcessW(child.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
      << ::GetLastError();
  const yzo::unique_handle processHandle(process.hProcess), threadHandle(process.hThread);
  writeEnd.reset();

  // The child's acknowledgements, up to the kill in the middle of the stream.
  long acknowledged = 0;
  WithWatchdog(
      [&] {
        std::string pending;
        char buffer[256];
        DWORD read = 0;
        while (acknowledged < kAcknowledgedBeforeKill &&
               ::ReadFile(readEnd.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) {
          pending.append(buffer, read);
          for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            acknowledged = std::stol(pending.substr(0, end));
        }
      },
      120000);
  ASSERT_GE(acknowledged, kAcknowledgedBeforeKill) << "the child stopped early";
  ASSERT_TRUE(::TerminateProcess(process.hProcess, 9));
  ASSERT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  // What the child wrote after the last line read came from inserts that returned as well.
  std::string rest;
  char buffer[4096];
  DWORD read = 0;
  while (::ReadFile(readEnd.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) rest.append(buffer, read);
  for (std::size_t end; (end = rest.find('\n')) != std::string::npos; rest.erase(0, end + 1))
    acknowledged = std::stol(rest.substr(0, end));

  refhost::Module module;
  {
    const auto answer = module.GetFactory(&host.locator(), 0xa542c7ee);
    ASSERT_TRUE(answer.factory);
    refhost::Ref<product::subsystem::reporting::IConnectorHandler> mediator;
    ASSERT_EQ(answer.factory->CreateInstance(&host.locator(), product::subsystem::reporting::IConnectorHandler::iid,
                                             mediator.put_void()),
              0u);
    EXPECT_FALSE(host.tracer().Contains("database corrupt"));
    const auto connector = refhost::Make<refhost::ConnectorReportHandler>();
    ASSERT_EQ(yzo::QueryAs<product::facade::IConnectorReportEventHandlerSetter>(mediator.get())->Set(connector.get()),
              0u);
    ASSERT_TRUE(host.tracer().WaitFor("OfflineConnectorReportEventHandler::Replay:  end", 60000));
    std::vector<std::int32_t> ids;
    for (const auto& report : connector->Reports()) ids.push_back(TaskIdOf(report.event));
    ASSERT_GE(ids.size(), static_cast<std::size_t>(acknowledged));
    for (std::size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], static_cast<std::int32_t>(i + 1)) << "row " << i;
  }
  EXPECT_EQ(module.CanUnload(), 0u);
}

}  // namespace
