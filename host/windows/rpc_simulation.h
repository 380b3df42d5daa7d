#pragma once
// Simulated callers of the host's inter-process calls and several Windows sessions. The module
// asks RpcServerInqCallAttributesA for the calling client's process id and ProcessIdToSessionId
// for that process's session; the reference host points those two imports of the module at the
// fakes below, which answer from a per-thread simulated call and a pid-to-session map.
#include <windows.h>
#include <rpc.h>

#include <vector>

#include "host/windows/import_patch.h"

namespace refhost::rpc {

// Attribute flag that asks for the client's process id.
constexpr unsigned long kQueryClientPid = 0x10;
// RPC_S_NO_CALL_ACTIVE: the thread is not serving a call.
constexpr RPC_STATUS kNoCallActive = 1725;
// RPC_S_INVALID_ARG.
constexpr RPC_STATUS kInvalidArgument = 87;

// A failed attribute query: the simulated call answers status instead of its attributes.
struct CallFailure {
  RPC_STATUS status;
};

// While it lives, the current thread serves a call from process clientPid (or one whose
// attributes fail); nested guards restore the outer call when they end.
class SimulatedCall {
 public:
  explicit SimulatedCall(DWORD clientPid) noexcept;
  explicit SimulatedCall(CallFailure failure) noexcept;
  SimulatedCall(const SimulatedCall&) = delete;
  SimulatedCall& operator=(const SimulatedCall&) = delete;
  ~SimulatedCall();

  struct State {
    bool active = false;
    DWORD pid = 0;
    RPC_STATUS status = 0;
  };

 private:
  State m_previous;
};

// The session that ProcessIdToSessionId answers for pid; pids not in the map get the real answer.
void SetSession(DWORD pid, DWORD session);
// ProcessIdToSessionId fails for pid with the given last error.
void FailSession(DWORD pid, DWORD error);
void ClearSessions();

// The fakes, with the signatures of the Windows functions.
RPC_STATUS RPC_ENTRY FakeRpcServerInqCallAttributesA(RPC_BINDING_HANDLE binding, void* attributes);
BOOL WINAPI FakeProcessIdToSessionId(DWORD pid, DWORD* session);

// Points the module's imports of RPCRT4!RpcServerInqCallAttributesA and
// KERNEL32!ProcessIdToSessionId at the fakes; functions that the module does not import are
// left out of the result.
std::vector<ImportPatch> PatchModule(HMODULE module);

}  // namespace refhost::rpc
