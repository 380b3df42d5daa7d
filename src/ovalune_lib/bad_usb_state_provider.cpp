/*
 * Forwards keyboard authorization events to the subscribers that the session dispatcher holds.
 * Both methods trace their call, take an enumerator from the dispatcher and notify each subscriber
 * it yields, dropping the individual answers. They differ in reach: a request picks one session, a
 * cancellation covers all of them.
 */
#include "ovalune_lib/bad_usb_state_provider.h"

#include <string>

#include "contracts/ui_warmer.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product::facade {
namespace {

constexpr char kSource[] = "bad_usb_state_provider";

constexpr char kConstructor[] = "product::facade::BadUsbStateProvider::BadUsbStateProvider";
constexpr char kRequest[] = "product::facade::BadUsbStateProvider::KeyboardAuthorizationRequest";
constexpr char kCancel[] = "product::facade::BadUsbStateProvider::KeyboardAuthorizationCancel";

// Widens char by char without decoding, which is right for ASCII only; it is used here for
// function names and decimal numbers.
std::u16string Widen(std::string_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

BadUsbStateProvider::BadUsbStateProvider(yzo::IServiceLocator* locator) : yzo::ComponentServices(locator) {
  const yzo::TraceScope<yzo::eTraceInfo> scope(GetTracer(), kConstructor);
}

yzo::result_t BadUsbStateProvider::KeyboardAuthorizationRequest(
    std::uint32_t id, const yzo::types::basic_string_t<char16_t>& keyboardInstanceId,
    const yzo::types::basic_string_t<char16_t>& keyboardDescription,
    const yzo::types::basic_string_t<char16_t>& keyboardManufacturer) {
  return yzo::CallWithBoundary(GetTracer(), kRequest, [&] {
    std::u16string name = Widen(kRequest) + u" id= " + Widen(std::to_string(id)) + u", keyboardInstanceId= ";
    name.append(keyboardInstanceId.view()).append(u", keyboardDescription= ").append(keyboardDescription.view());
    name.append(u", keyboardManufacturer= ").append(keyboardManufacturer.view());
    const yzo::TraceScope<yzo::eTraceInfo> scope(GetTracer(), std::move(name));
    // Runs before the session lookup; a failed result leaves the lambda here, so no subscriber
    // hears of the request.
    YZO_CHECK_RESULT(yzo::GetInterface<IUiWarmer>(GetLocator())->WarmUp());
    const std::optional<std::uint32_t> session = tray::SessionInfoUtils::GetFirstSessionId(GetLocator());
    // With no session listed there is nobody to ask, and the call still ends as a success.
    if (!session) return;
    auto subscribers = Dispatcher::CreateEnumerator(*session);
    // One subscriber's failing result must not keep the others from being notified, so it is
    // discarded.
    while (subscribers.MoveNext())
      static_cast<void>(subscribers.Current()->OnKeyboardAuthorizationRequest(
          id, keyboardInstanceId, keyboardDescription, keyboardManufacturer));
  });
}

yzo::result_t BadUsbStateProvider::KeyboardAuthorizationCancel(std::uint32_t id) {
  return yzo::CallWithBoundary(GetTracer(), kCancel, [&] {
    const yzo::TraceScope<yzo::eTraceInfo> scope(GetTracer(), Widen(kCancel) + u" id= " + Widen(std::to_string(id)));
    // The session that received the request is not remembered, so the cancellation goes to all
    // sessions and carries the id for subscribers to match.
    auto subscribers = Dispatcher::CreateEnumeratorForAllSessions();
    while (subscribers.MoveNext()) static_cast<void>(subscribers.Current()->OnKeyboardAuthorizationCancel(id));
  });
}

}  // namespace product::facade
