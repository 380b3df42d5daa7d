#pragma once
// product::facade::tray::AdvancedDisinfectionRequester: asks the user, through the subscribed
// trays, whether advanced disinfection may run, and blocks the asking component until the first
// tray process answers or every tray has left. Asks of the behaviour detection component also
// write the application's recent history to the trace.
#include <cstdint>
#include <vector>

#include "contracts/advanced_disinfection.h"
#include "product_tray_facade_lib/waiter_event_dispatcher.h"
#include "yzo/object.h"

namespace product::facade::tray {

struct AppHistoryEntry {
  std::uint32_t kind;
  std::uint64_t value;
  text_t text;
};

// The application's history from the host's history services, for the trace only: a failing
// service ends the list with what was gathered before (traced through tracer).
std::vector<AppHistoryEntry> GetAppHistoryInfo(yzo::ITracer* tracer, yzo::IServiceLocator* locator,
                                               const AdvancedDisinfectionRequest& request);

class AdvancedDisinfectionRequester
    : public yzo::object::Combine<
          yzo::object::Ifaces<IAskAdvancedDisinfection>,
          WaiterEventDispatcher<IAskAdvancedDisinfectionEventsSubscription, IAskAdvancedDisinfectionEvents>> {
 public:
  explicit AdvancedDisinfectionRequester(yzo::IServiceLocator* locator);

  yzo::result_t AskAdvancedDisinfection(const AdvancedDisinfectionRequest& request, bool* applyToAll) override;
  yzo::result_t ResponseToAskAdvancedDisinfectionRequest(std::int32_t answer, bool applyToAll) override;
  yzo::result_t Subscribe(IAskAdvancedDisinfectionEvents* subscriber) override;
  yzo::result_t Unsubscribe(IAskAdvancedDisinfectionEvents* subscriber) override;

 private:
  yzo::intrusive_ptr<yzo::IServiceLocator> m_locator;
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  // Written under the waiter lock.
  std::int32_t m_answer = 0;
  bool m_applyToAll = false;
};

}  // namespace product::facade::tray
