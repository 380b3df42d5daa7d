/*
 * Passes a request for the challenge-response window on to the subscribed trays, using the session
 * dispatcher that the class inherits.
 */
#include "product_tray_facade_lib/device_control_windows_manager_impl.h"

#include "product_tray_facade_lib/session_scope_name.h"
#include "yzo/boundary.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {
constexpr char kShow[] = "product::facade::tray::DeviceControlWindowsManagerImpl::ShowChallengeResponseWindow: ";
}

yzo::result_t DeviceControlWindowsManagerImpl::ShowChallengeResponseWindow(std::uint32_t sessionId) {
  return yzo::CallWithBoundary(GetTracer(), kShow, [&] {
    const yzo::TraceScope<yzo::eTraceInfo> scope(GetTracer(), SessionScopeName(kShow, sessionId));
    // The enumerator holds its own references to the session lists and the map's lock is already
    // free, so a handler may subscribe or unsubscribe.
    auto subscribers = CreateEnumerator(sessionId);
    while (subscribers.MoveNext()) subscribers.Current()->OnShowChallengeResponseWindow();
  });
}

}  // namespace product::facade::tray
