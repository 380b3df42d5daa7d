#pragma once
// Stands between the product's report events and the administration connector: drops the events
// on a fixed skip list, gives every other one its short localized description and passes both to
// the connector's handler while one is set, or to the offline store while none is; when the
// connector sets its handler, the stored events are replayed to it in the background.
#include <atomic>
#include <memory>

#include "contracts/connection_events.h"
#include "contracts/connector_reports.h"
#include "contracts/shutdown.h"
#include "product_connector_facade/reporting/offline_connector_report_event_handler.h"
#include "reporting/report_localization/map_localizer.h"
#include "yzo/event_subscriber.h"
#include "yzo/object.h"
#include "yzo/sync.h"

namespace product_connector_facade {

class MediatorLink;

class ConnectorReportEventHandlerMediator
    : public yzo::SimpleObjectBase<product::subsystem::reporting::IConnectorHandler,
                                   product::facade::IConnectorReportEventHandlerSetter, yzo::IShutdown>,
      private yzo::ComponentServices {
 public:
  explicit ConnectorReportEventHandlerMediator(yzo::IServiceLocator* locator);
  ~ConnectorReportEventHandlerMediator() override;

  yzo::result_t Handle(const yzo::anyptr& event) override;
  // A connector may report its connection closed from inside OnReport, on the thread that Handle
  // or the replay called it on: a null handler is then taken at once (the replay is asked to end,
  // not awaited), and a handler is refused with 0x8000006a.
  yzo::result_t Set(product::facade::IConnectorReportEventHandler* handler) override;
  // The stored events stay for the next run.
  yzo::result_t Shutdown() override;

 private:
  bool InsideDelivery();
  yzo::result_t SetFromDelivery(product::facade::IConnectorReportEventHandler* handler);

  std::shared_ptr<product::localization::ILocalizerCache> m_localizerCache;
  // Guards the target; held while an event is delivered. Recursive: the target may call back.
  yzo::CriticalSection m_mutex;
  // The id of the thread that holds m_mutex to deliver an event (0: none).
  std::atomic<DWORD> m_deliveringThread{0};
  // Serialises Set: one replay is stopped and started at a time.
  yzo::Mutex m_setMutex;
  yzo::intrusive_ptr<product::facade::IConnectorReportEventHandler> m_target;
  yzo::intrusive_ptr<product::facade::IConnectorReportEventHandler> m_offlineHandler;
  yzo::intrusive_ptr<IOfflineEventsContainer> m_offlineEvents;
  std::atomic<bool> m_handlerWasSet{false};
  yzo::intrusive_ptr<product::facade::IConnectionEvents> m_closedHandler;
  yzo::EventSubscriber<product::facade::IConnectionEventsSubscription, product::facade::IConnectionEvents>
      m_connectionEvents;
  // The connection-events handler reaches the mediator only through this link. The last member,
  // so the first to go: it is cut, waiting for calls in flight, before anything else is destroyed
  // (also when the construction fails after the subscription).
  struct LinkCutter {
    std::shared_ptr<MediatorLink> link;
    ~LinkCutter();
  };
  LinkCutter m_link;
};

}  // namespace product_connector_facade
