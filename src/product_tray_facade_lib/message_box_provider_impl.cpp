/*
 * Forwards a message box request to subscribed trays, with the four parameters passed through
 * uninterpreted and toAllSessions choosing the route.
 */
#include "product_tray_facade_lib/message_box_provider_impl.h"

#include "yzo/boundary.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {

constexpr char kAskToShowMessageBox[] = "product::facade::tray::MessageBoxProvider::AskToShowMessageBox: ";

}  // namespace

MessageBoxProvider::MessageBoxProvider(yzo::IServiceLocator* locator)
    : m_tracer(yzo::GetInterface<yzo::ITracer>(locator)) {}

yzo::result_t MessageBoxProvider::AskToShowMessageBox(std::uint32_t param1, std::uint32_t param2, std::uint32_t param3,
                                                      std::uint32_t toAllSessions, std::uint32_t param4) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kAskToShowMessageBox, [&] {
    // Shared by both routes, so that they deliver the same call.
    const auto show = [&](IMessageBoxProviderEvents* sink) { sink->OnShowMessageBox(param1, param2, param3, param4); };
    if (toAllSessions == 0) {
      // Raise looks up the caller's session and throws when it cannot be found.
      Raise(show);
      return;
    }
    // This route needs no caller session, so it also works where that lookup would fail.
    auto sinks = CreateEnumeratorForAllSessions();
    while (sinks.MoveNext()) show(sinks.Current());
  });
}

}  // namespace product::facade::tray
