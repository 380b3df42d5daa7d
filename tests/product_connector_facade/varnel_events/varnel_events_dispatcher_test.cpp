// The legacy events dispatcher over the reference runtime with the module's own legacy records:
// profile records kept and replayed, a decider's record written back, failing stores, and every
// legacy block given back.
#include <gtest/gtest.h>

#include <vector>

#include "common/task_profile_records.h"
#include "common/varnel_struct_serialization_utils.h"
#include "contracts/varnel_events.h"
#include "fixtures/legacy_host_fixture.h"
#include "fixtures/temp_folder.h"
#include "host/product/varnel_events_receiver.h"
#include "product_connector_facade/connector_factory.h"

namespace {

using product::facade::IVarnelEventsConnectorDispatcher;
using product::facade::IVarnelEventsSubscription;
using product::facade::kVarnelStructureSize;
using Operation = refhost::RecordSerializationServices::Operation;

// Goes in as the second argument of VarnelMessageHandler. Messages under this value carry a
// cProfileBase record and kVarnelStructureSize, while those under kConnectionMessages are sent
// with null for both pointers.
constexpr std::uint32_t kProfileMessages = 0xc5f5a72e;
constexpr std::uint32_t kConnectionMessages = 0xf35c70cb;

// Drives one dispatcher object through two of its interfaces: messages go in by dispatcher,
// receivers are attached by subscription. Each test gets a new dispatcher over a store in its own
// folder.
class VarnelEventsDispatcherTest : public LegacyHostTest {
 protected:
  void SetUp() override {
    LegacyHostTest::SetUp();
    // Set before the dispatcher is created, because the place of its store is derived from the
    // report store's path.
    host->environment().Set(u"ConnectorReportOfflineDb", (folder.path() / L"report_offline.db").u16string());
    refhost::Ref<yzo::IObjectFactory> factory;
    ASSERT_EQ(product_connector_facade::GetObjectFactory(&host->locator(),
                                                         product_connector_facade::kVarnelEventsDispatcherClsid,
                                                         factory.put()),
              0u);
    // The factory is a local reference, so it is released when SetUp ends and cannot hold up the
    // module lock count that TearDown expects to be zero.
    ASSERT_EQ(factory->CreateInstance(&host->locator(), IVarnelEventsConnectorDispatcher::iid, dispatcher.put_void()), 0u);
    subscription = yzo::QueryAs<IVarnelEventsSubscription>(dispatcher.get());
  }
  // Both references have to go before the count is read, since either one alone keeps the
  // dispatcher alive. The base class tears the host down last, after the module's objects have
  // left it.
  void TearDown() override {
    subscription.reset();
    dispatcher.reset();
    EXPECT_EQ(g_moduleLockCount.load(), 0u);
    LegacyHostTest::TearDown();
  }
  static cProfileBase Profile(std::uint32_t state, std::uint32_t flag2) {
    cProfileBase profile;
    profile.m_nState = state;
    profile.m_nFlag2 = flag2;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
    // function that returns a profile.
    EXPECT_EQ(profile.m_sName.AssignText(u"Updater", varnel::kCodePageUtf16, 0), 0u);
    return profile;
  }

  // Declared ahead of the two references, so it is destroyed after them and the store's folder
  // outlasts the dispatcher.
  TempFolder folder{L"varnel_events"};
  refhost::Ref<IVarnelEventsConnectorDispatcher> dispatcher;
  refhost::Ref<IVarnelEventsSubscription> subscription;
};

// The message is sent while nobody is subscribed, so it has to be kept. Subscribe replays it
// before it returns, which is why Messages can be read on the next line without waiting.
TEST_F(VarnelEventsDispatcherTest, ProfileRecordsComeBackAsTheyWereSent) {
  cProfileBase running = Profile(PROFILE_STATE_RUNNING, 1);
  ASSERT_EQ(dispatcher->VarnelMessageHandler(0, kProfileMessages, 0x1000, &running, kVarnelStructureSize), 0u);
  const auto receiver = refhost::Make<refhost::VarnelEventsReceiver>();
  ASSERT_EQ(subscription->Subscribe(receiver.get()), 0u);
  const auto messages = receiver->Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].serId, cProfileBase::kSerId);
  VarnelStructBytes bytes;
  bytes.append(messages[0].data.data(), messages[0].data.size());
  const auto back = DeserializeVarnelStruct(cProfileBase::kSerId, bytes);
  // The cast has no run-time check. It rests on the record having been deserialized under
  // cProfileBase::kSerId.
  const auto& profile = static_cast<const cProfileBase&>(*back);
  EXPECT_EQ(profile.m_sName.view(), u"Updater");
  EXPECT_EQ(profile.m_nState, PROFILE_STATE_RUNNING);
  EXPECT_EQ(subscription->Unsubscribe(receiver.get()), 0u);
}

// Here the receiver is subscribed before the message is sent, and its answer travels back into the
// caller's own record. The state goes in as running and reads as stopped once the handler has
// returned.
TEST_F(VarnelEventsDispatcherTest, ADecidersRecordIsRefilledFromItsAnswer) {
  const auto receiver = refhost::Make<refhost::VarnelEventsReceiver>();
  ASSERT_EQ(subscription->Subscribe(receiver.get()), 0u);
  // The bytes are passed by reference and serve as both question and answer. The whole record is
  // serialized again, so the fields left alone, such as the name, also survive the way back.
  receiver->SetRewrite([](std::uint32_t, yzo::types::vector_t<std::uint8_t>& data) {
    const auto asked = DeserializeVarnelStruct(cProfileBase::kSerId, data);
    static_cast<cProfileBase&>(*asked).m_nState = PROFILE_STATE_STOPPED;
    data = SerializeVarnelStruct(*asked);
  });
  cProfileBase profile = Profile(PROFILE_STATE_RUNNING, 0);
  ASSERT_EQ(dispatcher->VarnelMessageHandler(1, kProfileMessages, 0x1000, &profile, kVarnelStructureSize), 0u);
  EXPECT_EQ(profile.m_nState, PROFILE_STATE_STOPPED);
  EXPECT_EQ(profile.m_sName.view(), u"Updater");
  EXPECT_EQ(subscription->Unsubscribe(receiver.get()), 0u);
}

TEST_F(VarnelEventsDispatcherTest, AMessageThatCannotBeStoredFailsAndIsLost) {
  // Each injected failure hits a single operation: nothing stops them, yet the third message below
  // is stored. Both codes reach the caller unchanged.
  host->records().failures()[Operation::kWrite].FailNth(1, 0x80000042);
  EXPECT_EQ(dispatcher->VarnelMessageHandler(0, kConnectionMessages, 0x1002, nullptr, nullptr), 0x80000042u);
  host->records().failures()[Operation::kGetDescriptor].FailNth(1, 0x80000043);
  EXPECT_EQ(dispatcher->VarnelMessageHandler(0, kConnectionMessages, 0x1002, nullptr, nullptr), 0x80000043u);
  // A different id from the two failed messages, so the one message replayed can be told from a
  // late delivery of a lost one.
  EXPECT_EQ(dispatcher->VarnelMessageHandler(0, kConnectionMessages, 0x1003, nullptr, nullptr), 0u);
  const auto receiver = refhost::Make<refhost::VarnelEventsReceiver>();
  ASSERT_EQ(subscription->Subscribe(receiver.get()), 0u);
  ASSERT_EQ(receiver->Messages().size(), 1u);
  EXPECT_EQ(receiver->Messages()[0].msgId, 0x1003u);
  EXPECT_EQ(subscription->Unsubscribe(receiver.get()), 0u);
}

TEST_F(VarnelEventsDispatcherTest, AnUnreadableRowStaysWhileTheOthersAreReplayed) {
  for (std::uint32_t id : {0x1002u, 0x1003u})
    EXPECT_EQ(dispatcher->VarnelMessageHandler(0, kConnectionMessages, id, nullptr, nullptr), 0u);
  // Rows are read in the order they were sent, so the first read is that of 0x1002. Its failure
  // neither ends the replay nor makes Subscribe fail, and 0x1003 still arrives.
  host->records().failures()[Operation::kRead].FailNth(1, 0x80000042);
  const auto receiver = refhost::Make<refhost::VarnelEventsReceiver>();
  ASSERT_EQ(subscription->Subscribe(receiver.get()), 0u);
  ASSERT_EQ(receiver->Messages().size(), 1u);
  EXPECT_EQ(receiver->Messages()[0].msgId, 0x1003u);
  EXPECT_EQ(subscription->Unsubscribe(receiver.get()), 0u);
  EXPECT_EQ(subscription->Unsubscribe(nullptr), yzo::eInvalidArgument);
  const auto next = refhost::Make<refhost::VarnelEventsReceiver>();
  // The second receiver gets 0x1002 alone: the row of 0x1003 went away once it was delivered, and
  // the unreadable row was kept for a later try.
  ASSERT_EQ(subscription->Subscribe(next.get()), 0u);
  ASSERT_EQ(next->Messages().size(), 1u);
  EXPECT_EQ(next->Messages()[0].msgId, 0x1002u);
  EXPECT_EQ(subscription->Unsubscribe(next.get()), 0u);
}

}  // namespace
