/*
 * Finds the process and the Windows session behind the current call. GetClientSessionId builds on
 * GetClientProcessId, which asks the RPC runtime about the call served on this thread, so both
 * must run on that thread, before work is handed to another. GetFirstSessionId does not depend on
 * a call.
 */
#include "product_tray_facade_lib/session_info_utils.h"

#include <windows.h>
#include <rpc.h>
#include <rpcasync.h>

#include <boost/lexical_cast.hpp>

#include "contracts/session_service.h"
#include "yzo/check.h"
#include "yzo/object.h"
#include "yzo/windows_error.h"

namespace product::facade::tray {
namespace {

constexpr char kSource[] = "event_session_dispatcher";
constexpr unsigned long kQueryClientPid = 0x10;
constexpr RPC_STATUS kNoCallActive = 1725;  // RPC_S_NO_CALL_ACTIVE

// The process id of the calling client as text, or of this process when there is no call.
std::string GetInitiatorPid() { return std::to_string(SessionInfoUtils::GetClientProcessId()); }

}  // namespace

std::uint32_t SessionInfoUtils::GetClientProcessId() {
  RPC_CALL_ATTRIBUTES_V2_A attributes{};
  attributes.Version = 2;
  attributes.Flags = kQueryClientPid;
  const RPC_STATUS result = ::RpcServerInqCallAttributesA(nullptr, &attributes);
  // Outside an RPC call the caller is this process itself, so this status is an answer; other
  // nonzero ones throw below.
  if (result == kNoCallActive) return ::GetCurrentProcessId();
  YZO_CHECK_STATUS_AT(kSource, 23, result, "result");
  // ClientPID has a handle's type but carries a plain number, hence the two casts; there is
  // nothing to close.
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(attributes.ClientPID));
}

std::uint32_t SessionInfoUtils::GetClientSessionId() {
  DWORD sessionId = 0;
  YZO_CHECK_WIN32_AT(kSource, 32, ::ProcessIdToSessionId(boost::lexical_cast<DWORD>(GetInitiatorPid()), &sessionId),
                     "::ProcessIdToSessionId(boost::lexical_cast<DWORD>(GetInitiatorPid()), &sessionId)");
  return sessionId;
}

std::uint32_t SessionInfoUtils::GetCurrentSessionId() {
  DWORD sessionId = 0;
  YZO_CHECK_WIN32_AT(kSource, 38, ::ProcessIdToSessionId(GetCurrentProcessId(), &sessionId),
                     "::ProcessIdToSessionId(GetCurrentProcessId(), &sessionId)");
  return sessionId;
}

std::optional<std::uint32_t> SessionInfoUtils::GetFirstSessionId(yzo::IServiceLocator* locator) {
  const auto service = yzo::GetInterface<ISessionService>(locator);
  yzo::types::vector_t<std::uint32_t> sessions;
  YZO_CHECK_RESULT_AT(kSource, 48, service->EnumerateSessions(0, 0, &sessions));
  // An empty list is no failure: TasksMonitor::ShowTaskProgressWindowForConsole then shows nothing
  // and returns eOk.
  if (sessions.empty()) return std::nullopt;
  bool locked = false;
  service->IsSessionLocked(sessions[0], &locked);
  return sessions[0];
}

}  // namespace product::facade::tray
