#include "host/windows/rpc_simulation.h"

#include <windows.h>
#include <rpcasync.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using refhost::rpc::CallFailure;
using refhost::rpc::SimulatedCall;

constexpr DWORD kClientPid = 4242;

// The structure is zeroed first, so ClientPID is null until a call fills it in; the test without
// the flag relies on this.
RPC_CALL_ATTRIBUTES_V2_A Attributes(unsigned version, unsigned long flags) {
  RPC_CALL_ATTRIBUTES_V2_A attributes{};
  attributes.Version = version;
  attributes.Flags = flags;
  return attributes;
}

// The attribute carries the process id inside a handle-sized field. It goes through ULONG_PTR
// because a pointer cannot be cast straight to a narrower integer.
DWORD ClientPid(const RPC_CALL_ATTRIBUTES_V2_A& attributes) {
  return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(attributes.ClientPID));
}

// This program's own imports of the two functions, as the module calls them.
__attribute__((noinline)) RPC_STATUS InqThroughImport(RPC_CALL_ATTRIBUTES_V2_A* attributes) {
  return ::RpcServerInqCallAttributesA(nullptr, attributes);
}
__attribute__((noinline)) BOOL SessionThroughImport(DWORD pid, DWORD* session) {
  return ::ProcessIdToSessionId(pid, session);
}

class RpcSimulationTest : public ::testing::Test {
 protected:
  // Sessions are set through free functions and outlive a test, so they are cleared here to keep
  // one test from answering for the next.
  void TearDown() override { refhost::rpc::ClearSessions(); }
};

TEST_F(RpcSimulationTest, CallAttributesFollowTheThreadsSimulatedCall) {
  auto attributes = Attributes(2, refhost::rpc::kQueryClientPid);
  EXPECT_EQ(refhost::rpc::FakeRpcServerInqCallAttributesA(nullptr, &attributes), refhost::rpc::kNoCallActive);
  {
    SimulatedCall call(kClientPid);
    ASSERT_EQ(refhost::rpc::FakeRpcServerInqCallAttributesA(nullptr, &attributes), RPC_S_OK);
    EXPECT_EQ(ClientPid(attributes), kClientPid);
    {
      // Simulated calls nest: the inner one answers with its failure code, and the outer one is in
      // force again when the inner scope ends.
      SimulatedCall inner(CallFailure{5});
      EXPECT_EQ(refhost::rpc::FakeRpcServerInqCallAttributesA(nullptr, &attributes), 5);
    }
    // Without the query flag the call still succeeds but leaves the process id unset.
    auto noPid = Attributes(2, 0);
    EXPECT_EQ(refhost::rpc::FakeRpcServerInqCallAttributesA(nullptr, &noPid), RPC_S_OK);
    EXPECT_EQ(noPid.ClientPID, nullptr);
    auto v1 = Attributes(1, refhost::rpc::kQueryClientPid);
    EXPECT_EQ(refhost::rpc::FakeRpcServerInqCallAttributesA(nullptr, &v1), refhost::rpc::kInvalidArgument);
    EXPECT_EQ(refhost::rpc::FakeRpcServerInqCallAttributesA(nullptr, nullptr), refhost::rpc::kInvalidArgument);

    // Another thread serves no call.
    RPC_STATUS other = 0;
    // Joining at once makes it sound to read the result, and the outer call is still active on
    // this thread while the other one asks.
    std::thread([&] {
      auto a = Attributes(2, refhost::rpc::kQueryClientPid);
      other = refhost::rpc::FakeRpcServerInqCallAttributesA(nullptr, &a);
    }).join();
    EXPECT_EQ(other, refhost::rpc::kNoCallActive);
  }
  EXPECT_EQ(refhost::rpc::FakeRpcServerInqCallAttributesA(nullptr, &attributes), refhost::rpc::kNoCallActive);
}

TEST_F(RpcSimulationTest, SessionsComeFromTheMapOrTheSystem) {
  refhost::rpc::SetSession(kClientPid, 2);
  refhost::rpc::FailSession(kClientPid + 1, ERROR_INVALID_PARAMETER);
  DWORD session = 0;
  ASSERT_TRUE(refhost::rpc::FakeProcessIdToSessionId(kClientPid, &session));
  EXPECT_EQ(session, 2u);

  ::SetLastError(0);
  // The last error was set to 0 just before, so the code read next must come from this call.
  EXPECT_FALSE(refhost::rpc::FakeProcessIdToSessionId(kClientPid + 1, &session));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // The two variables start different, so they match only if the simulation passes an unmapped
  // process on to the system.
  DWORD real = 99, simulated = 98;
  ASSERT_TRUE(::ProcessIdToSessionId(::GetCurrentProcessId(), &real));
  ASSERT_TRUE(refhost::rpc::FakeProcessIdToSessionId(::GetCurrentProcessId(), &simulated));
  EXPECT_EQ(simulated, real);

  refhost::rpc::ClearSessions();
  // Process 4242 may or may not exist on the machine. Either outcome is fine as long as the mapped
  // session 2 is no longer the answer.
  EXPECT_FALSE(refhost::rpc::FakeProcessIdToSessionId(kClientPid, &session) && session == 2);
}

TEST_F(RpcSimulationTest, PatchedImportsAnswerFromTheSimulation) {
  auto patches = refhost::rpc::PatchModule(::GetModuleHandleW(nullptr));
  ASSERT_EQ(patches.size(), 2u);
  refhost::rpc::SetSession(kClientPid, 3);

  auto attributes = Attributes(2, refhost::rpc::kQueryClientPid);
  // Asked before a simulated call exists, the patched import must already give the simulation's
  // own answer.
  EXPECT_EQ(InqThroughImport(&attributes), refhost::rpc::kNoCallActive);
  SimulatedCall call(kClientPid);
  ASSERT_EQ(InqThroughImport(&attributes), RPC_S_OK);
  DWORD session = 0;
  // The client id from the first function feeds the second, which is the path from a caller to its
  // session.
  ASSERT_TRUE(SessionThroughImport(ClientPid(attributes), &session));
  EXPECT_EQ(session, 3u);
}

}  // namespace
