/*
 * Relays the two halves of a principal selection. A show request walks the enumerator for the
 * session the caller names, while a close names no session and leaves the choice of receivers to
 * Raise of the dispatcher base.
 */
#include "product_tray_facade_lib/select_principal_window_manager.h"

#include "product_tray_facade_lib/session_scope_name.h"
#include "yzo/boundary.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {
constexpr char kShowWindow[] = "product::facade::tray::SelectPrincipalWindowManager::ShowWindow: ";
constexpr char kCloseWindow[] = "product::facade::tray::SelectPrincipalWindowManager::CloseWindow: ";
}  // namespace

yzo::result_t SelectPrincipalWindowManager::ShowWindow(std::uint32_t value, std::uint32_t sessionId,
                                                       const yzo::types::basic_string_t<char>* requestId) {
  return yzo::CallWithBoundary(GetTracer(), kShowWindow, [&]() -> yzo::result_t {
    const yzo::TraceScope<yzo::eTraceInfo> scope(GetTracer(), SessionScopeName(kShowWindow, sessionId));
    // Has to come before the trace line, which dereferences the pointer; an id that is empty but
    // not null passes.
    if (!requestId) return yzo::eInvalidArgument;
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kShowWindow << "request id:" << *requestId;
    auto subscribers = CreateEnumerator(sessionId);
    while (subscribers.MoveNext()) subscribers.Current()->OnShowWindow(value, requestId);
    return yzo::eOk;
  });
}

yzo::result_t SelectPrincipalWindowManager::CloseWindow(const yzo::types::basic_string_t<char>* requestId,
                                                        const SelectPrincipalResult* result) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(GetTracer(), kCloseWindow, [&]() -> yzo::result_t {
    // The trace line below reads through both pointers, so one null among them ends the call
    // before a subscriber hears of it.
    if (!requestId || !result) return yzo::eInvalidArgument;
    YZO_TRACE(GetTracer(), yzo::eTraceInfo)
        << kCloseWindow << "requestId:" << *requestId << ", result = "
        << "{data:\"" << result->data << "\", type:\"" << result->type << "\", errorCode:" << result->errorCode << "}";
    // Nothing is collected from the subscribers: eOk says that the raise ran to its end, not that
    // somebody was there to take the result.
    Raise([&](ISelectPrincipalWindowManagerEvents* subscriber) { subscriber->OnCloseWindow(requestId, result); });
    return yzo::eOk;
  });
}

}  // namespace product::facade::tray
