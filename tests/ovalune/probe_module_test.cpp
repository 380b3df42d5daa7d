// The runtime as a loaded module carries it, through probe_module.dll: a small module built from
// the same libraries as ovalune.dll, with probes of its own beside the two module exports.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fixtures/poll.h"
#include "fixtures/registry_key.h"
#include "host/framework/guarded_memory.h"
#include "host/framework/host_allocator.h"
#include "host/framework/service_locator.h"
#include "host/framework/tracer.h"
#include "host/module.h"
#include "host/windows/pe_image.h"
#include "host/windows/rpc_simulation.h"
#include "yzo/unique_any.h"

namespace {

constexpr wchar_t kProbeName[] = L"probe_module.dll";
constexpr DWORD kWatchdogMs = 10000;

std::filesystem::path ProbePath() { return refhost::Module::DefaultPath().parent_path() / kProbeName; }

bool ProbeMapped() { return ::GetModuleHandleW(kProbeName) != nullptr; }

template <class F>
F Export(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

yzo::unique_handle NewEvent() { return yzo::unique_handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)); }

// The probe's session look-up calls what the module imports, and the reference host points those
// imports at its simulation.
TEST(ProbeModule, SessionImportsGoToTheSimulation) {
  refhost::Module probe(ProbePath());
  const struct {
    const char* dll;
    const char* function;
    void* fake;
  } imports[] = {
      {"rpcrt4.dll", "RpcServerInqCallAttributesA",
       reinterpret_cast<void*>(&refhost::rpc::FakeRpcServerInqCallAttributesA)},
      {"kernel32.dll", "ProcessIdToSessionId", reinterpret_cast<void*>(&refhost::rpc::FakeProcessIdToSessionId)},
  };
  for (const auto& import : imports) {
    const auto slots = refhost::pe::FindImportSlots(probe.handle(), import.dll, import.function);
    EXPECT_FALSE(slots.empty()) << import.function;
    for (void** slot : slots) EXPECT_EQ(*slot, import.fake) << import.function;
  }

  const auto clientSession = Export<yzo::result_t (*)(std::uint32_t*)>(probe.handle(), "ProbeClientSessionId");
  ASSERT_NE(clientSession, nullptr);
  constexpr DWORD kClientPid = 0x4242;
  refhost::rpc::SetSession(kClientPid, 7);
  std::uint32_t session = 0;
  {
    const refhost::rpc::SimulatedCall call(kClientPid);
    EXPECT_EQ(clientSession(&session), yzo::eOk);
  }
  EXPECT_EQ(session, 7u);
  refhost::rpc::ClearSessions();
}

// A worker holds the module from before it starts to its last instruction: a host that unloads
// while the worker runs leaves the module mapped until the worker has ended.
TEST(ProbeModule, AWorkerKeepsTheModuleMappedUntilItHasEnded) {
  ASSERT_FALSE(ProbeMapped());
  HMODULE module = ::LoadLibraryW(ProbePath().c_str());
  ASSERT_NE(module, nullptr);
  const auto startWorker = Export<yzo::result_t (*)(HANDLE, HANDLE, HANDLE*)>(module, "ProbeStartWorker");
  ASSERT_NE(startWorker, nullptr);
  const yzo::unique_handle started = NewEvent(), proceed = NewEvent();
  HANDLE thread = nullptr;
  ASSERT_EQ(startWorker(started.get(), proceed.get(), &thread), yzo::eOk);
  const yzo::unique_handle worker(thread);
  ASSERT_EQ(::WaitForSingleObject(started.get(), kWatchdogMs), WAIT_OBJECT_0);

  ::FreeLibrary(module);
  // Unmapped here, the worker would return into code that is gone: it is left waiting.
  ASSERT_TRUE(ProbeMapped());
  ::SetEvent(proceed.get());
  ASSERT_EQ(::WaitForSingleObject(worker.get(), kWatchdogMs), WAIT_OBJECT_0);
  EXPECT_FALSE(ProbeMapped());
}

// The registry monitor's worker is such a worker: released from inside its own callback, the
// monitor lets the module count go while its worker still runs.
TEST(ProbeModule, AMonitorReleasedInItsCallbackKeepsTheModuleMappedUntilItsWorkerHasEnded) {
  const fixtures::ProcessKey key(HKEY_CURRENT_USER, L"ProbeMonitor");
  ASSERT_TRUE(key.ok());
  auto locator = refhost::Make<refhost::ServiceLocator>();
  auto tracer = refhost::Make<refhost::Tracer>();
  auto allocator = refhost::Make<refhost::Allocator>();
  locator->Register(yzo::ITracer::iid, tracer.get());
  locator->Register(yzo::IAllocator::iid, allocator.get());

  ASSERT_FALSE(ProbeMapped());
  HMODULE module = ::LoadLibraryW(ProbePath().c_str());
  ASSERT_NE(module, nullptr);
  const auto watch = Export<yzo::result_t (*)(yzo::IServiceLocator*, const char*, HANDLE, HANDLE)>(
      module, "ProbeMonitorReleasedInItsCallback");
  ASSERT_NE(watch, nullptr);
  const yzo::unique_handle entered = NewEvent(), proceed = NewEvent();
  const std::string path = "HKCU\\" + fixtures::Narrow(key.path());
  ASSERT_EQ(watch(locator.get(), path.c_str(), entered.get(), proceed.get()), yzo::eOk);
  // Changes are reported once the worker has armed the observer.
  ASSERT_TRUE(tracer->WaitFor("amount of handles: 3", kWatchdogMs));
  const DWORD value = 1;
  ASSERT_EQ(::RegSetValueExW(key.get(), L"value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)),
            ERROR_SUCCESS);
  ASSERT_EQ(::WaitForSingleObject(entered.get(), kWatchdogMs), WAIT_OBJECT_0);
  EXPECT_TRUE(tracer->Contains("Registry monitor destroyed"));

  ::FreeLibrary(module);
  ASSERT_TRUE(ProbeMapped());
  ::SetEvent(proceed.get());
  // The worker ends by unloading the module and signals nothing that this test could wait on.
  EXPECT_TRUE(fixtures::PollUntil([] { return !ProbeMapped(); }, kWatchdogMs));
  EXPECT_TRUE(tracer->Contains("The monitoring thread stopped successfully"));
  locator->Clear();
  EXPECT_EQ(allocator->LiveBlocks(), 0u);
}

// The probe is also the test build of a module's own allocations: one byte written past a module
// object is reported when the object goes, and the report fails the test that runs.
void FailTheRunningTest(const char* report) { ADD_FAILURE() << "memory check: " << report; }

TEST(ProbeModule, WritingPastAModuleObjectFailsTheRun) {
  refhost::Module probe(ProbePath());
  using Reporter = refhost::memory::DamageReporter;
  const auto setReporter = Export<Reporter (*)(Reporter)>(probe.handle(), "ProbeSetDamageReporter");
  const auto writePast = Export<void (*)(bool)>(probe.handle(), "ProbeWritePastAnObject");
  ASSERT_NE(setReporter, nullptr);
  ASSERT_NE(writePast, nullptr);
  const Reporter previous = setReporter(&FailTheRunningTest);
  EXPECT_NONFATAL_FAILURE(writePast(true), "memory check: module process heap: block ");
  EXPECT_NONFATAL_FAILURE(writePast(false), "memory check: operator new: block ");
  setReporter(previous);
  EXPECT_EQ(probe.CanUnload(), 0u);
}

}  // namespace
