/*
 * Lets a test decide who appears to call the module and in which session that process runs. A
 * SimulatedCall sets state for its thread, which the fake attribute query reports as a process id.
 * The fake session look-up then answers for such an id from a map shared by all threads, and
 * passes ids absent from the map on to Windows.
 */
#include "host/windows/rpc_simulation.h"

#include <rpcasync.h>

#include <map>
#include <mutex>

namespace refhost::rpc {
namespace {

thread_local SimulatedCall::State t_call;

struct SessionAnswer {
  bool fails = false;
  DWORD value = 0;  // the session, or the last error when fails
};

std::mutex g_sessionsMutex;
std::map<DWORD, SessionAnswer> g_sessions;

using ProcessIdToSessionIdFn = BOOL(WINAPI*)(DWORD, DWORD*);

// The real function, found by name so that a patched import of this program cannot loop back here.
ProcessIdToSessionIdFn RealProcessIdToSessionId() {
  static const auto real = reinterpret_cast<ProcessIdToSessionIdFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "ProcessIdToSessionId")));
  return real;
}

}  // namespace

// The outer state is saved before it is overwritten. A guard has to end on the thread that created
// it, and nested ones in reverse order, or the wrong state is restored.
SimulatedCall::SimulatedCall(DWORD clientPid) noexcept : m_previous(t_call) { t_call = {true, clientPid, 0}; }

SimulatedCall::SimulatedCall(CallFailure failure) noexcept : m_previous(t_call) { t_call = {true, 0, failure.status}; }

SimulatedCall::~SimulatedCall() { t_call = m_previous; }

void SetSession(DWORD pid, DWORD session) {
  std::lock_guard<std::mutex> lock(g_sessionsMutex);
  g_sessions[pid] = {false, session};
}

// Shares the map with SetSession, so the last call for a pid decides: SetSession(100, 2), then
// FailSession(100, 5) yields FALSE with last error 5.
void FailSession(DWORD pid, DWORD error) {
  std::lock_guard<std::mutex> lock(g_sessionsMutex);
  g_sessions[pid] = {true, error};
}

void ClearSessions() {
  std::lock_guard<std::mutex> lock(g_sessionsMutex);
  g_sessions.clear();
}

RPC_STATUS RPC_ENTRY FakeRpcServerInqCallAttributesA(RPC_BINDING_HANDLE, void* attributes) {
  const SimulatedCall::State call = t_call;
  // No call and a failing call are answered before the attributes are looked at, so the record
  // stays untouched in both cases.
  if (!call.active) return kNoCallActive;
  if (call.status != 0) return call.status;
  auto* v2 = static_cast<RPC_CALL_ATTRIBUTES_V2_A*>(attributes);
  // Versions 2 and 3 share the layout up to ClientPID; version 1 has no process id.
  if (!v2 || v2->Version < 2 || v2->Version > 3) return kInvalidArgument;
  // The process id is written only on request, while IsClientLocal is filled in either way.
  if (v2->Flags & kQueryClientPid) v2->ClientPID = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(call.pid));
  v2->IsClientLocal = rcclLocal;
  return RPC_S_OK;
}

BOOL WINAPI FakeProcessIdToSessionId(DWORD pid, DWORD* session) {
  SessionAnswer answer;
  bool mapped = false;
  {
    // The answer is copied out so that the real function runs without the lock held.
    std::lock_guard<std::mutex> lock(g_sessionsMutex);
    const auto it = g_sessions.find(pid);
    if (it != g_sessions.end()) {
      answer = it->second;
      mapped = true;
    }
  }
  if (!mapped) {
    const ProcessIdToSessionIdFn real = RealProcessIdToSessionId();
    if (real) return real(pid, session);
    ::SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  // Tested before the session pointer, so a configured failure keeps its own error even when
  // session is null.
  if (answer.fails) {
    ::SetLastError(answer.value);
    return FALSE;
  }
  if (!session) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *session = answer.value;
  return TRUE;
}

std::vector<ImportPatch> PatchModule(HMODULE module) {
  std::vector<ImportPatch> patches;
  if (auto p = ImportPatch::Apply(module, "rpcrt4.dll", "RpcServerInqCallAttributesA",
                                  reinterpret_cast<void*>(&FakeRpcServerInqCallAttributesA)))
    patches.push_back(std::move(*p));
  if (auto p = ImportPatch::Apply(module, "kernel32.dll", "ProcessIdToSessionId",
                                  reinterpret_cast<void*>(&FakeProcessIdToSessionId)))
    patches.push_back(std::move(*p));
  return patches;
}

}  // namespace refhost::rpc
