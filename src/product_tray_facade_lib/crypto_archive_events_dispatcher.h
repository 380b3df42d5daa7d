#pragma once
// product::facade::tray::CryptoArchiveEventsDispatcher: the shell extension's request for the
// window that creates an encrypted archive, passed to the trays of the calling client's session.
#include "contracts/tray_windows.h"
#include "product_tray_facade_lib/event_session_dispatcher.h"
#include "yzo/object.h"

namespace product::facade::tray {

class CryptoArchiveEventsDispatcher
    : public yzo::object::Combine<yzo::object::Ifaces<ICryptoArchiveEvents>,
                                  EventSessionDispatcher<ICryptoArchiveEventsSubscription, ICryptoArchiveEvents>>,
      public yzo::TracerProvider {
 public:
  explicit CryptoArchiveEventsDispatcher(yzo::IServiceLocator* locator) : yzo::TracerProvider(locator) {}

  // Both arguments go to every subscriber unchanged; their results are not looked at.
  yzo::result_t OnShowCreateCryptoArchiveWindow(const yzo::types::vector_t<yzo::types::basic_string_t<char16_t>>& paths,
                                                const CryptoArchiveWindowOptions& options) override;
};

}  // namespace product::facade::tray
