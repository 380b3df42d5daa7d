/*
 * Turns a tray's announcement of its state into OnConnected calls on the waiting subscribers. The
 * state is not stored here; it is only traced and, for eConnected, passed on.
 */
#include "product_tray_facade_lib/tray_state_impl.h"

#include "yzo/boundary.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {

constexpr char kSetState[] = "product::facade::tray::TrayStateImpl::SetState: ";
// The enumeration's name as the product's own build spells it.
constexpr char kUndefinedState[] = "convert to string undefined. type:'product::facade::tray::ETrayState' value:";

}  // namespace

yzo::result_t TrayStateImpl::SetState(const ETrayState* state) {
  return yzo::CallWithBoundary(GetTracer(), kSetState, [&]() -> yzo::result_t {
    if (!state) return yzo::eInvalidArgument;
    if (*state == eConnected)
      YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kSetState << " state = "
                                              << "eConnected";
    else
      YZO_TRACE(GetTracer(), yzo::eTraceInfo)
          << kSetState << " state = " << kUndefinedState << static_cast<std::int32_t>(*state);
    // Another value is not an error: it was traced above with its number, no subscriber is called
    // and the caller gets eOk.
    if (*state != eConnected) return yzo::eOk;
    ForEachSubscriber([](ITrayStateEvent* subscriber) { subscriber->OnConnected(); });
    return yzo::eOk;
  });
}

}  // namespace product::facade::tray
