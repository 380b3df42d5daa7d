#pragma once
// The administration connector's connection as the host plays it: the connector reports each state
// change through IConnectionEvents, and every subscriber of IConnectionEventsSubscription gets it,
// in subscription order and outside the source's lock (a subscriber may unsubscribe meanwhile).
#include <cstdint>
#include <mutex>
#include <vector>

#include "contracts/connection_events.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class ConnectionEvents final
    : public HostObject<product::facade::IConnectionEvents, product::facade::IConnectionEventsSubscription> {
 public:
  enum class Operation { kSubscribe, kUnsubscribe };

  // A failing operation answers the code and changes nothing.
  FailurePoints<Operation>& failures() noexcept { return m_failures; }
  std::size_t Subscribers() const;

  // Passes the change to every subscriber; their results are not kept.
  yzo::result_t OnStateChanged(std::uint32_t currentState, std::uint32_t newState) override;
  // Takes one reference on the subscriber.
  yzo::result_t Subscribe(product::facade::IConnectionEvents* subscriber) override;
  // 0x8000004c for a subscriber that is not subscribed.
  yzo::result_t Unsubscribe(product::facade::IConnectionEvents* subscriber) override;

 private:
  ~ConnectionEvents() override;

  FailurePoints<Operation> m_failures;
  mutable std::mutex m_mutex;
  std::vector<Ref<product::facade::IConnectionEvents>> m_subscribers;
};

}  // namespace refhost
