// The connector's connection events client through the real DLL: each state change becomes the
// legacy connection messages at the reference task manager, and reaches the report event
// mediator, which subscribes to the same client.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "contracts/connection_events.h"
#include "contracts/connector_reports.h"
#include "contracts/trace_category_filter.h"
#include "fixtures/temp_folder.h"
#include "host/legacy/runtime.h"
#include "host/product/connector_report_handler.h"
#include "module_fixture.h"

namespace {

using product::facade::IConnectionEvents;
using product::facade::IConnectionEventsSubscription;

// A test passes a pair of current and new state to the client and then looks at what follows:
// legacy messages at the task manager, trace lines of the built-in handler, and the mediator as a
// second subscriber. The host's message log only grows, so the fixture remembers how far it has
// read and each check sees just the messages of its own step. Failures of the task manager must
// show up in the trace, not in the client's answer.
constexpr yzo::clsid_t kClient = 0xd2e37c48;
constexpr yzo::clsid_t kMediator = 0xa542c7ee;
constexpr std::uint32_t kConnectionMessages = 0xf35c70cb;
// The text ends right before the name of the current state, so a case appends the rest, such as
// "Closed newState: Connected", to get one unbroken piece of the line.
constexpr char kHandlerLine[] =
    "product_connector_facade::`anonymous-namespace'::ConnectionHandlerByTm::OnStateChanged begin. currentState: ";

class ConnectorConnectionEvents : public ModuleClassTest {
 protected:
  void Release() override { client.reset(); }

  // The ids of the connection messages sent since the last call.
  std::vector<std::uint32_t> NewConnectionMessages() {
    const auto sent = host.legacy().SentMessages();
    std::vector<std::uint32_t> ids;
    for (std::size_t i = m_seen; i < sent.size(); ++i) {
      // The target is checked for messages of other classes too; only the ids are filtered by
      // class.
      EXPECT_EQ(sent[i].target, refhost::legacy::Runtime::TaskManagerObject());
      if (sent[i].msgClass == kConnectionMessages) ids.push_back(sent[i].msgId);
    }
    // The whole log counts as read, including skipped messages, so the next call starts behind
    // them.
    m_seen = sent.size();
    return ids;
  }

  // An initializer cannot assert, so the tests check the client, or an interface obtained from it,
  // before they rely on it.
  refhost::Ref<IConnectionEvents> client = Create<IConnectionEvents>(kClient);

 private:
  std::size_t m_seen = 0;
};

TEST_F(ConnectorConnectionEvents, EachStateSendsItsLegacyMessages) {
  ASSERT_TRUE(client) << std::hex << lastResult;
  // This call throws away whatever was sent up to here, so the first case starts from a clean
  // mark.
  NewConnectionMessages();
  // Connected sends two messages, in this order; Closing and AbnormalClosed share 0x1001. State 7
  // has no name: it is traced with an empty one, sends nothing and is still answered with 0.
  const struct {
    std::uint32_t state;
    std::vector<std::uint32_t> messages;
    const char* traced;
  } cases[] = {
      {0, {}, "Closed newState: Connecting"},           {1, {0x1000, 0x1008}, "Closed newState: Connected"},
      {2, {0x1001}, "Closed newState: Closing"},        {3, {}, "Closed newState: Closed"},
      {4, {0x1001}, "Closed newState: AbnormalClosed"}, {7, {}, "Closed newState: "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(client->OnStateChanged(3, c.state), 0u);
    EXPECT_EQ(NewConnectionMessages(), c.messages) << "state " << c.state;
    EXPECT_TRUE(Traced(700, std::string(kHandlerLine) + c.traced)) << "state " << c.state;
  }
  EXPECT_TRUE(Traced(700, "ConnectionHandlerByTm::OnStateChanged end. newState: AbnormalClosed"));
}

TEST_F(ConnectorConnectionEvents, TheMediatorFollowsTheClientAfterTheBuiltInHandler) {
  // Declared first and so destroyed last: the mediator, which gets its offline store path inside
  // this folder, is released in the inner block before the folder goes.
  const TempFolder folder(L"connector_connection");
  host.environment().Set(u"ConnectorReportOfflineDb", (folder.path() / L"report_offline.db").u16string());
  // The mediator must come up even without the category filter.
  host.locator().failures()[yzo::ITracerCategoryFilter::iid].FailAll(yzo::eNoInterface);
  const auto subscription = As<IConnectionEventsSubscription>(client.get());
  ASSERT_TRUE(subscription);
  // The mediator finds the client through the locator while it is being created, so the
  // registration has to come first.
  host.locator().Register(IConnectionEventsSubscription::iid, subscription.get());
  {
    auto setter = Create<product::facade::IConnectorReportEventHandlerSetter>(kMediator);
    ASSERT_TRUE(setter) << std::hex << lastResult;
    const auto handler = refhost::Make<refhost::ConnectorReportHandler>();
    // With a handler set, the change from 1 to 4 gives the mediator something to switch back from.
    ASSERT_EQ(setter->Set(handler.get()), 0u);
    EXPECT_EQ(client->OnStateChanged(1, 4), 0u);
    // The built-in handler first, then the mediator, which takes the offline store again.
    const auto lines = host.tracer().Lines();
    const auto find = [&](const char* part) {
      // The search returns the first match, so the order check also fails if the mediator took the
      // offline store before the state change.
      return std::find_if(lines.begin(), lines.end(),
                          [part](const auto& line) { return line.text.find(part) != std::string::npos; });
    };
    const auto builtIn = find("ConnectionHandlerByTm::OnStateChanged begin. currentState: Connected");
    const auto mediator = find("ConnectorReportEventHandlerMediator::Set: set offline handler");
    // Both lines must exist, because a comparison with the end position would say nothing about
    // order.
    ASSERT_NE(builtIn, lines.end());
    ASSERT_NE(mediator, lines.end());
    EXPECT_LT(builtIn, mediator);
    EXPECT_EQ(NewConnectionMessages(), std::vector<std::uint32_t>({0x1001}));
  }
  host.locator().Unregister(IConnectionEventsSubscription::iid);
}

TEST_F(ConnectorConnectionEvents, AFailingTaskManagerNeverReachesTheConnector) {
  ASSERT_TRUE(client);
  host.taskManagerProvider().failures().FailAll(0x80000042);
  // The answer is 0 although the handler failed: its exception ends inside the module and is only
  // traced.
  EXPECT_EQ(client->OnStateChanged(0, 1), 0u);
  EXPECT_TRUE(NewConnectionMessages().empty());
  EXPECT_TRUE(Traced(300, "CheckResultFailedException"));
  host.taskManagerProvider().failures().Stop();
  // A null task manager is a different path from a failing provider and is traced as a failed
  // check, not as a failed result.
  host.taskManagerProvider().SucceedWithNull(true);
  EXPECT_EQ(client->OnStateChanged(0, 2), 0u);
  EXPECT_TRUE(NewConnectionMessages().empty());
  EXPECT_TRUE(Traced(300, "CheckFailedException"));
  host.taskManagerProvider().SucceedWithNull(false);
}

TEST_F(ConnectorConnectionEvents, UnsubscribingAStrangerIsNotFound) {
  const auto subscription = As<IConnectionEventsSubscription>(client.get());
  ASSERT_TRUE(subscription);
  // The client itself serves as a valid object that never subscribed, which keeps this case apart
  // from the null argument below.
  EXPECT_EQ(subscription->Unsubscribe(client.get()), yzo::eNotFound);
  EXPECT_EQ(subscription->Subscribe(nullptr), yzo::eInvalidArgument);
}

}  // namespace
