// The connection events client over the reference runtime: a refused connection message stops
// the messages after it and never reaches the connector.
#include <gtest/gtest.h>

#include "contracts/connection_events.h"
#include "fixtures/legacy_host_fixture.h"
#include "fixtures/legacy_receiver.h"
#include "host/legacy/runtime.h"
#include "product_connector_facade/connector_factory.h"

namespace {

using product::facade::IConnectionEvents;

constexpr std::uint32_t kConnectionMessages = 0xf35c70cb;

class ConnectionEventsProductClientTest : public LegacyHostTest {
 protected:
  void SetUp() override {
    LegacyHostTest::SetUp();
    refhost::Ref<yzo::IObjectFactory> factory;
    ASSERT_EQ(product_connector_facade::GetObjectFactory(&host->locator(),
                                                         product_connector_facade::kConnectionEventsProductClientClsid,
                                                         factory.put()),
              0u);
    ASSERT_EQ(factory->CreateInstance(&host->locator(), IConnectionEvents::iid, client.put_void()), 0u);
  }
  void TearDown() override {
    // The client must go before the lock count is read, and before the base class takes down the
    // host it was created with.
    client.reset();
    EXPECT_EQ(g_moduleLockCount.load(), 0u);
    LegacyHostTest::TearDown();
  }

  refhost::Ref<IConnectionEvents> client;
};

TEST_F(ConnectionEventsProductClientTest, ARefusedMessageEndsTheCallButNotTheClients) {
  LegacyReceiver receiver(kConnectionMessages, refhost::legacy::Runtime::TaskManagerObject());
  // This answer holds for each message until the next Answer call.
  receiver.Answer(0x80000042);
  // The caller still gets success: the refusal shows only in the trace and in the missing second
  // message.
  EXPECT_EQ(client->OnStateChanged(0, product::facade::eConnectionConnected), 0u);
  ASSERT_EQ(receiver.Messages().size(), 1u);
  EXPECT_EQ(receiver.Messages()[0].msgId, 0x1000u);
  EXPECT_TRUE(host->tracer().Contains("CheckResultFailedException"));
  receiver.Answer(0);
  // The same client works again after the refusal.
  EXPECT_EQ(client->OnStateChanged(1, product::facade::eConnectionConnected), 0u);
  // One message from the refused call and two from this one, 1 + 2 = 3. The last, 0x1008, is the
  // one that the refusal held back before.
  ASSERT_EQ(receiver.Messages().size(), 3u);
  EXPECT_EQ(receiver.Messages()[2].msgId, 0x1008u);
}

}  // namespace
