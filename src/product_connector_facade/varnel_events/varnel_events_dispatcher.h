#pragma once
// Passes the legacy framework's messages on to the administration connector's one subscriber.
// While none is subscribed, the messages that matter to the connector (task state changes,
// product and connection messages) are kept in an offline store of their own beside the report
// store, and handed to the subscriber when it subscribes. A decider message's changes by the
// subscriber are written back into the caller's buffer.
#include <atomic>
#include <memory>

#include "contracts/varnel_events.h"
#include "platform/varnel_task_manager.h"
#include "product_connector_facade/reporting/sqlite_repository.h"
#include "yzo/event_dispatcher.h"
#include "yzo/object.h"
#include "yzo/sync.h"
#include "yzo/types/basic_string.h"

namespace product_connector_facade {

class VarnelEventsDispatcher
    : public yzo::object::Combine<
          yzo::object::Ifaces<product::facade::IVarnelEventsConnectorDispatcher>,
          yzo::EventDispatcher2<product::facade::IVarnelEventsSubscription, product::facade::IVarnelEvents>>,
      private yzo::ComponentServices,
      private shared_utils::ScopedTmProvider {
 public:
  // Opens the store "varnel_events_offline.db" in the folder of the expanded
  // "%ConnectorReportOfflineDb%".
  explicit VarnelEventsDispatcher(yzo::IServiceLocator* locator);
  // Stops a replay at its next row; the stored messages stay.
  ~VarnelEventsDispatcher();

  yzo::result_t VarnelMessageHandler(std::uint8_t isDecider, std::uint32_t classId, std::uint32_t msgId, void* buffer,
                                     std::uint32_t* size) override;
  // Refused while a subscriber is subscribed (the live one stays); an accepted subscriber first
  // gets the stored messages, each deleted once it took it.
  yzo::result_t Subscribe(product::facade::IVarnelEvents* subscriber) override;
  // Back to storing; 0x8000004c for a subscriber that is not subscribed.
  yzo::result_t Unsubscribe(product::facade::IVarnelEvents* subscriber) override;

 private:
  using Dispatcher = yzo::EventDispatcher2<product::facade::IVarnelEventsSubscription, product::facade::IVarnelEvents>;

  // Calls the subscriber and writes a decider's answer back into the caller's buffer.
  void Deliver(product::facade::IVarnelEvents& subscriber, VarnelMessageRecord& record, bool isDecider, void* buffer,
               std::uint32_t* size);
  // With m_subscriptionLock held.
  void SaveVarnelMessage(const VarnelMessageRecord& record);
  void Replay(product::facade::IVarnelEvents* subscriber);

  std::atomic<bool> m_stop{false};
  // Guards the choice of the one subscriber and the storing of messages while there is none: the
  // list's entries outlive their subscribers, so the subscribers alive are counted here.
  yzo::Mutex m_subscriptionLock;
  std::uint32_t m_subscribers = 0;
  std::shared_ptr<connector_reportdb::OfflineRepository> m_store;
};

// The file of the legacy messages' store: "varnel_events_offline.db" in the folder of
// reportStorePath (a drive root keeps its separator; no folder at all gives the bare name).
yzo::types::basic_string_t<char16_t> VarnelEventsStorePath(const yzo::types::basic_string_t<char16_t>& reportStorePath);

}  // namespace product_connector_facade
