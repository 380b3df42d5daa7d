#pragma once
// The point where the administration connector reports the state of its connection: every change
// goes to each subscriber of the connection events, the first being the built-in handler that
// tells the legacy framework that the server became reachable or was lost.
#include "contracts/connection_events.h"
#include "yzo/event_dispatcher.h"
#include "yzo/object.h"

namespace product_connector_facade {

class ConnectionEventsProductClient
    : public yzo::SimpleObjectBase<
          product::facade::IConnectionEvents,
          yzo::EventDispatcher2<product::facade::IConnectionEventsSubscription, product::facade::IConnectionEvents>>,
      private yzo::ComponentServices {
 public:
  // Subscribes the built-in handler, which the dispatcher then holds alone.
  explicit ConnectionEventsProductClient(yzo::IServiceLocator* locator);

  // Passes the change to every subscriber in list order; their results are ignored, so a failing
  // legacy message never reaches the connector.
  yzo::result_t OnStateChanged(std::uint32_t currentState, std::uint32_t newState) override;
};

}  // namespace product_connector_facade
