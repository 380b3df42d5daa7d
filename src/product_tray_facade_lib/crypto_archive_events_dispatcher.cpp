/*
 * Hands a request for the archive window, with its paths and options, to the subscribers through
 * Raise, inside a boundary that gives a thrown exception back to the caller as a result.
 */
#include "product_tray_facade_lib/crypto_archive_events_dispatcher.h"

#include "yzo/boundary.h"

namespace product::facade::tray {
namespace {
constexpr char kOnShow[] = "product::facade::tray::CryptoArchiveEventsDispatcher::OnShowCreateCryptoArchiveWindow: ";
}

yzo::result_t CryptoArchiveEventsDispatcher::OnShowCreateCryptoArchiveWindow(
    const yzo::types::vector_t<yzo::types::basic_string_t<char16_t>>& paths,
    const CryptoArchiveWindowOptions& options) {
  return yzo::CallWithBoundary(GetTracer(), kOnShow, [&] {
    Raise([&](ICryptoArchiveEvents* subscriber) { subscriber->OnShowCreateCryptoArchiveWindow(paths, options); });
  });
}

}  // namespace product::facade::tray
