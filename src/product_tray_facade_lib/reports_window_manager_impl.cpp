/*
 * Relays a request for the reports window to the subscribers the dispatcher base picks for one
 * session: ShowWindow opens a trace scope named after the session, then walks the enumerator, all
 * inside the method boundary.
 */
#include "product_tray_facade_lib/reports_window_manager_impl.h"

#include "product_tray_facade_lib/session_scope_name.h"
#include "yzo/boundary.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {
constexpr char kShowWindow[] = "product::facade::tray::ReportsWindowManagerImpl::ShowWindow: ";
}

yzo::result_t ReportsWindowManagerImpl::ShowWindow(std::uint32_t sessionId, std::uint32_t first, std::uint32_t second) {
  return yzo::CallWithBoundary(GetTracer(), kShowWindow, [&] {
    const yzo::TraceScope<yzo::eTraceInfo> scope(GetTracer(), SessionScopeName(kShowWindow, sessionId));
    auto subscribers = CreateEnumerator(sessionId);
    while (subscribers.MoveNext()) subscribers.Current()->OnShowWindow(first, second);
  });
}

}  // namespace product::facade::tray
