#pragma once
// product::facade::tray::ProductStopEventsProvider: tells its subscribers that the product is
// about to stop, on the legacy product-stop message that arrives at the legacy task manager.
#include "contracts/product_stop_events.h"
#include "contracts/varnel_abi.h"
#include "tovzel_common/varnel_msg_subscriber/varnel_msg_subscriber.h"
#include "yzo/event_dispatcher.h"
#include "yzo/object.h"

namespace product::facade::tray {

class ProductStopEventsProvider
    : public yzo::object::Combine<yzo::object::Ifaces<IProductStopEvents>,
                                  yzo::EventDispatcher2<IProductStopEventsSubscription, IProductStopEvents>> {
 public:
  // Keeps the allocator, tracer and locator, asks the task-manager provider for the task manager
  // and starts listening to messages of class 0x2937151d at it.
  explicit ProductStopEventsProvider(yzo::IServiceLocator* locator);

  // Calls OnGoingToStop of every subscriber listed when the walk begins; their results are not
  // looked at.
  yzo::result_t OnGoingToStop() override;

 private:
  // The message subscriber's handler, on a thread of the legacy runtime: the product-stop id
  // raises the event, any other id of the class is only traced.
  int ProfileMsgReceive(const varnel_helpers::varnel_msg_subscriber::MsgData& message);

  // The object's shell gives its module count back before these members go; this one keeps the
  // module held until the message subscriber has waited for a delivery still running.
  yzo::ObjectModuleAutoLock m_deliveryLock;
  yzo::ComponentServices m_services;
  // Legacy handles carry no reference count; the task manager is never closed here.
  VarnelObject m_taskManager = nullptr;
  // Released first: no message reaches the object afterwards.
  yzo::intrusive_ptr<varnel_helpers::varnel_msg_subscriber::VarnelMsgSubscriber> m_subscriber;
};

}  // namespace product::facade::tray
