#pragma once
// product::facade::tray::MessageBoxProvider: routes a request to show a message box to the trays
// of the caller's session (and of the service's own session), or of every session.
#include <cstdint>

#include "contracts/message_box.h"
#include "product_tray_facade_lib/event_session_dispatcher.h"
#include "yzo/object.h"

namespace product::facade::tray {

class MessageBoxProvider
    : public yzo::object::Combine<
          yzo::object::Ifaces<IMessageBoxProvider>,
          EventSessionDispatcher<IMessageBoxProviderEventsSubscription, IMessageBoxProviderEvents>> {
 public:
  explicit MessageBoxProvider(yzo::IServiceLocator* locator);

  yzo::result_t AskToShowMessageBox(std::uint32_t param1, std::uint32_t param2, std::uint32_t param3,
                                    std::uint32_t toAllSessions, std::uint32_t param4) override;

 private:
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
};

}  // namespace product::facade::tray
