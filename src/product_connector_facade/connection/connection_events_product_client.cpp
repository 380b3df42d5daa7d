/*
 * Fans connection state changes out to subscribers and turns some of them into legacy task manager
 * messages. The client subscribes its built-in handler on construction, and each reported change
 * then runs through the subscriber list. The handler fetches the task manager anew, picks messages
 * by the new state and sends them synchronously within the call. Both entry points run inside a
 * locator boundary, so a failed check ends as a result code there.
 */
#include "product_connector_facade/connection/connection_events_product_client.h"

#include "platform/varnel_root.h"
#include "platform/vn_yzo.h"
#include "product_connector_facade/connection/connection_state_text.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product_connector_facade {

using product::facade::IConnectionEvents;

namespace {

constexpr char kSource[] = "connection_events_product_client";

constexpr char kHandlerOnStateChanged[] =
    "product_connector_facade::`anonymous-namespace'::ConnectionHandlerByTm::OnStateChanged";
// The legacy framework's connection messages.
constexpr std::uint32_t kConnectionMessages = 0xf35c70cb;
constexpr std::uint32_t kMsgConnected = 0x1000;
constexpr std::uint32_t kMsgConnectedFollowUp = 0x1008;
constexpr std::uint32_t kMsgDisconnected = 0x1001;

// Turns the connection states into legacy messages at the task manager.
class ConnectionHandlerByTm final : public yzo::SimpleObjectBase<IConnectionEvents>, private yzo::ComponentServices {
 public:
  explicit ConnectionHandlerByTm(yzo::IServiceLocator* locator) : yzo::ComponentServices(locator) {}

  yzo::result_t OnStateChanged(std::uint32_t currentState, std::uint32_t newState) override {
    return yzo::CallWithLocatorBoundary(GetLocator(), "", [&] {
      YZO_TRACE(GetTracer(), yzo::eTraceInfo)
          << kHandlerOnStateChanged << " begin. currentState: " << ConnectionStateText(currentState)
          << " newState: " << ConnectionStateText(newState);
      const VarnelObject tm = TaskManager();
      // Only the new state selects messages; the current one is just traced. Connecting and Closed
      // send nothing, so Closing followed by Closed yields a single 0x1001, while Closing followed
      // by AbnormalClosed yields two.
      switch (newState) {
        case product::facade::eConnectionConnected:
          // The order matters: 0x1000 goes out before 0x1008, and if the first send fails, Send
          // throws and the second is skipped.
          Send(tm, kMsgConnected);
          Send(tm, kMsgConnectedFollowUp);
          break;
        case product::facade::eConnectionClosing:
        case product::facade::eConnectionAbnormalClosed: Send(tm, kMsgDisconnected); break;
        default: break;
      }
      YZO_TRACE(GetTracer(), yzo::eTraceInfo)
          << kHandlerOnStateChanged << " end. newState: " << ConnectionStateText(newState);
    });
  }

 private:
  // Asked for on each call, with the provider released at once: the handler keeps nothing of the
  // legacy runtime between calls.
  VarnelObject TaskManager() const {
    VarnelObject tm = nullptr;
    YZO_CHECK_RESULT(yzo::GetInterface<IVarnelTaskManagerProvider>(GetLocator())->GetTaskManager(&tm));
    // Send reads the operations table through this handle, so a null one has to stop here.
    YZO_CHECK(tm != nullptr);
    return tm;
  }

  static void Send(VarnelObject tm, std::uint32_t msgId) {
    YZO_CHECK_LEGACY(
        varnel::CommonOps(tm).sysSendMsg(varnel::Common(tm), kConnectionMessages, msgId, nullptr, nullptr, 0));
  }
};

}  // namespace

ConnectionEventsProductClient::ConnectionEventsProductClient(yzo::IServiceLocator* locator)
    : yzo::ComponentServices(locator) {
  const auto handler = yzo::MakeSimpleObject<ConnectionHandlerByTm>(locator);
  // A refused subscription throws out of the constructor, so no client exists without its built-in
  // handler.
  YZO_CHECK_RESULT(Subscribe(handler.get()));
}

yzo::result_t ConnectionEventsProductClient::OnStateChanged(std::uint32_t currentState, std::uint32_t newState) {
  return yzo::CallWithLocatorBoundary(GetLocator(), "", [&] {
    // The lambda returns nothing, so one subscriber's failure result cannot keep the next from
    // being told.
    ForEachSubscriber([&](IConnectionEvents* subscriber) { subscriber->OnStateChanged(currentState, newState); });
  });
}

}  // namespace product_connector_facade
