/*
 * Runs registry operations as Win32 calls and reports their failures as result codes. In each
 * method the status check throws on a failing status, and the boundary around it turns the
 * exception into the return value. The factory function at the end follows the same pattern, with
 * the locator in place of the tracer.
 */
#include "tovzel_common/registry_monitor/win_registry_wrapper_impl.h"

#include <new>

#include "yzo/boundary.h"
#include "yzo/check.h"

namespace registry_monitor::detail {
namespace {

constexpr char kSource[] = "win_registry_wrapper_impl";

}  // namespace

WinRegistryWrapperImpl::WinRegistryWrapperImpl(yzo::intrusive_ptr<yzo::ITracer> tracer) noexcept
    : m_tracer(std::move(tracer)) {}

yzo::result_t WinRegistryWrapperImpl::OpenKey(HKEY root, const char* subKey, HKEY* key) {
  return yzo::CallWithBoundary(m_tracer.get(), "regmon\t[registry_monitor::detail::WinRegistryWrapperImpl::OpenKey] ",
                               [&] {
                                 // KEY_NOTIFY is the only right asked for, so the handle serves
                                 // change notifications but cannot read values. A missing key is a
                                 // failure here.
                                 YZO_CHECK_STATUS_AT(kSource, 36, ::RegOpenKeyExA(root, subKey, 0, KEY_NOTIFY, key),
                                                     "::RegOpenKeyExA(root, subKey, 0, KEY_NOTIFY, key)");
                               });
}

yzo::result_t WinRegistryWrapperImpl::CreateKey(HKEY root, const char* subKey, HKEY* key) {
  return yzo::CallWithBoundary(
      m_tracer.get(), "regmon\t[registry_monitor::detail::WinRegistryWrapperImpl::CreateKey] ", [&] {
        // Opens the key if it exists, otherwise creates it with any missing parents; the null last
        // argument means the caller cannot tell which happened.
        YZO_CHECK_STATUS_AT(
            kSource, 49,
            ::RegCreateKeyExA(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_NOTIFY, nullptr, key, nullptr),
            "::RegCreateKeyExA(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_NOTIFY, nullptr, "
            "key, nullptr)");
      });
}

yzo::result_t WinRegistryWrapperImpl::NotifyChange(HKEY key, bool watchSubtree, std::uint32_t filter, HANDLE event) {
  return yzo::CallWithBoundary(
      m_tracer.get(), "regmon\t[registry_monitor::detail::WinRegistryWrapperImpl::NotifyChange] ", [&] {
        // The final TRUE makes the call return at once and signal the event later; FALSE would
        // block the calling thread until a change.
        YZO_CHECK_STATUS_AT(kSource, 62,
                            ::RegNotifyChangeKeyValue(key, watchSubtree ? TRUE : FALSE, filter, event, TRUE),
                            "::RegNotifyChangeKeyValue(key, watchSubtree, filter, event, TRUE)");
      });
}

yzo::result_t WinRegistryWrapperImpl::CloseKey(HKEY key) {
  return yzo::CallWithBoundary(m_tracer.get(), "regmon\t[registry_monitor::detail::WinRegistryWrapperImpl::CloseKey] ",
                               [&] { YZO_CHECK_STATUS_AT(kSource, 75, ::RegCloseKey(key), "::RegCloseKey(key)"); });
}

yzo::result_t CreateWinRegistryWrapper(yzo::IServiceLocator* locator, IWinRegistryWrapper** out) noexcept {
  if (!out) return yzo::eInvalidArgument;
  return yzo::CallWithLocatorBoundary(locator, "regmon\t[registry_monitor::detail::CreateWinRegistryWrapper] ", [&] {
    auto tracer = yzo::GetInterface<yzo::ITracer>(locator);
    yzo::intrusive_ptr<WinRegistryWrapperImpl> wrapper(new (std::nothrow) WinRegistryWrapperImpl(std::move(tracer)));
    // The nothrow new gives null when memory runs out, which this check makes a failure. *out is
    // written only afterwards, so a failed call leaves it untouched.
    YZO_CHECK_AT(kSource, 22, wrapper);
    *out = wrapper.detach();
  });
}

}  // namespace registry_monitor::detail
