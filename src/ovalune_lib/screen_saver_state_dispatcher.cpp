/*
 * Turns one flag into a start or stop call for the subscribers kept by the dispatcher base, so two
 * calls with true give two start calls.
 */
#include "ovalune_lib/screen_saver_state_dispatcher.h"

#include "yzo/boundary.h"
#include "yzo/trace.h"

namespace product::facade {
namespace {
constexpr char kSetScreenSaverState[] = "[product::facade::ScreenSaverStateDispatcher::SetScreenSaverState] ";
}  // namespace

yzo::result_t ScreenSaverStateDispatcher::SetScreenSaverState(bool running) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(GetTracer(), kSetScreenSaverState, [&] {
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kSetScreenSaverState << "screen saver is running = " << running;
    ForEachSubscriber([running](IScreenSaverStateEvents* subscriber) {
      // The result is dropped, so a subscriber's failure code does not reach the caller.
      static_cast<void>(running ? subscriber->OnScreenSaverStart() : subscriber->OnScreenSaverStop());
    });
  });
}

}  // namespace product::facade
