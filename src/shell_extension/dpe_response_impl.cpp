/*
 * Passes a response to a receiver and hands the receiver's answer, not the response itself, to a
 * notifier after a warm-up, looking each service up by interface id just before its use.
 */
#include "shell_extension/dpe_response_impl.h"

#include "contracts/ui_warmer.h"
#include "yzo/boundary.h"
#include "yzo/check.h"

namespace product::facade::shell_extension {
namespace {

constexpr char kSource[] = "dpe_response_impl";
constexpr std::uint32_t kLineReceiver = 26;
constexpr std::uint32_t kLineWarmer = 30;
constexpr std::uint32_t kLineNotifier = 34;

// The service of I's id; a refusal throws yzo::CheckResultFailedException with the locator's
// result.
template <class I>
yzo::intrusive_ptr<I> Service(yzo::IServiceLocator* locator, std::uint32_t line) {
  void* out = nullptr;
  YZO_CHECK_RESULT_AT(kSource, line, locator->GetInterface(I::iid, 0, &out));
  // Success with a null pointer also fails here, so callers use the returned pointer without a
  // check of their own.
  YZO_CHECK_AT(kSource, line, out != nullptr);
  // attach takes over the reference obtained from the locator instead of adding one.
  return yzo::intrusive_ptr<I>::attach(static_cast<I*>(out));
}

}  // namespace

DPEResponseImpl::DPEResponseImpl(yzo::IServiceLocator* locator) : yzo::ComponentServices(locator) {}

yzo::result_t DPEResponseImpl::OnResponse(std::uint32_t response) {
  return yzo::CallWithLocatorBoundary(GetLocator(), "", [&] {
    const auto receiver = Service<IDpeResponseReceiver>(GetLocator(), kLineReceiver);
    const std::uint32_t answer = receiver->TakeResponse(response);
    const auto warmer = Service<IUiWarmer>(GetLocator(), kLineWarmer);
    static_cast<void>(warmer->WarmUp());
    const auto notifier = Service<IDpeResponseNotifier>(GetLocator(), kLineNotifier);
    static_cast<void>(notifier->Notify(answer));
  });
}

}  // namespace product::facade::shell_extension
