// The connector's legacy events dispatcher through the real DLL: messages the connector wants are
// kept in "varnel_events_offline.db" beside the report store while no subscriber is there,
// replayed to the subscriber when it comes and delivered live after; a decider's answer is
// written back into the caller's buffer.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "contracts/varnel_events.h"
#include "fixtures/temp_folder.h"
#include "host/legacy/records.h"
#include "host/legacy/runtime.h"
#include "host/product/varnel_events_receiver.h"
#include "module_fixture.h"

namespace {

using product::facade::IVarnelEventsConnectorDispatcher;
using product::facade::IVarnelEventsSubscription;
using product::facade::kVarnelStructureSize;
using refhost::VarnelEventsReceiver;
using refhost::legacy::WordAt;

constexpr yzo::clsid_t kDispatcher = 0xe6541370;
// The message class decides which ids are worth storing: 0x1002 is kept for a connection message
// but dropped for an unknown class.
constexpr std::uint32_t kProfileMessages = 0xc5f5a72e;
constexpr std::uint32_t kProductMessages = 0x2937151d;
constexpr std::uint32_t kConnectionMessages = 0xf35c70cb;
constexpr std::uint32_t kProfileBaseId = 0x160c00;
// With the same flags, a 0x1000 message is stored for this state and dropped for kStarting.
constexpr std::uint32_t kRunning = 0x300031;
constexpr std::uint32_t kStarting = 0x300021;
// Positions of the words that WordAt reaches inside a profile record. The storing rule for 0x1000
// depends on all three.
constexpr std::uint32_t kFlag1 = 52, kFlag2 = 56, kState = 68;

// A profile record of the reference runtime, freed with the holder.
class Profile {
 public:
  // The second flag comes before the first in the arguments because most records here set just
  // that one. Profile(kRunning, 1, 1) sets both.
  Profile(std::uint32_t state, std::uint32_t flag2, std::uint32_t flag1 = 0) {
    EXPECT_EQ(refhost::legacy::Runtime::records().Create(kProfileBaseId, &m_record), 0u);
    WordAt(m_record, kState) = state;
    WordAt(m_record, kFlag2) = flag2;
    WordAt(m_record, kFlag1) = flag1;
  }
  // The destructor frees the record, so a copy would free it twice.
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;
  ~Profile() { refhost::legacy::Runtime::records().Destroy(m_record); }
  cSerializable* get() const noexcept { return m_record; }
  // The record's stream form.
  std::vector<std::uint8_t> Bytes() const {
    // Serialize is called twice: with no buffer it reports the size needed, then it fills a buffer
    // of exactly that size. The first result is not checked, as that call is made for the size
    // alone.
    std::uint32_t size = 0;
    const auto& records = refhost::legacy::Runtime::records();
    records.Serialize(m_record, kProfileBaseId, nullptr, 0, &size);
    std::vector<std::uint8_t> bytes(size);
    EXPECT_EQ(records.Serialize(m_record, kProfileBaseId, bytes.data(), size, &size), 0u);
    return bytes;
  }

 private:
  cSerializable* m_record = nullptr;
};

class ConnectorVarnelEvents : public ModuleClassTest {
 protected:
  // The variable must be set before Open, because the dispatcher derives the place of its own
  // store from it while it is being created.
  ConnectorVarnelEvents() {
    host.environment().Set(u"ConnectorReportOfflineDb", (folder.path() / L"report_offline.db").u16string());
    Open();
  }
  // Both references point to one object, so both must go before the dispatcher ends. Tests also
  // call this to close one dispatcher before they open the next on the same store.
  void Release() override {
    subscription.reset();
    dispatcher.reset();
  }
  // After a failed creation dispatcher is null and lastResult holds the code, which is why the
  // tests assert the dispatcher before they use it.
  void Open() {
    dispatcher = Create<IVarnelEventsConnectorDispatcher>(kDispatcher);
    subscription = As<IVarnelEventsSubscription>(dispatcher.get());
  }
  // The bytes are taken by value, so an answer written back by a decider is lost with the copy. A
  // test that needs the answer calls VarnelMessageHandler with its own buffer.
  yzo::result_t Raw(std::uint32_t classId, std::uint32_t msgId, std::vector<std::uint8_t> bytes, bool decider = false) {
    std::uint32_t size = bytes.size();
    return dispatcher->VarnelMessageHandler(decider, classId, msgId, bytes.data(), &size);
  }
  // kVarnelStructureSize takes the place of the size pointer and marks the data as a record
  // instead of plain bytes. The subscriber still receives bytes: the record's stream form.
  yzo::result_t Structure(std::uint32_t msgId, const Profile& profile, bool decider = false) {
    return dispatcher->VarnelMessageHandler(decider, kProfileMessages, msgId, profile.get(), kVarnelStructureSize);
  }
  static std::vector<std::uint32_t> Ids(const std::vector<VarnelEventsReceiver::Message>& messages) {
    std::vector<std::uint32_t> ids;
    for (const auto& m : messages) ids.push_back(m.msgId);
    return ids;
  }

  // Declared before the references, so it is ready when the constructor body needs the path and is
  // destroyed after them.
  TempFolder folder{L"connector_varnel"};
  refhost::Ref<IVarnelEventsConnectorDispatcher> dispatcher;
  refhost::Ref<IVarnelEventsSubscription> subscription;
};

TEST_F(ConnectorVarnelEvents, MessagesAreKeptWhileNoSubscriberIsThereAndReplayedWhenItComes) {
  ASSERT_TRUE(dispatcher) << std::hex << lastResult;
  // The store is made together with the dispatcher, before any message needs it.
  EXPECT_TRUE(std::filesystem::exists(folder.path() / L"varnel_events_offline.db"));
  // The last three differ from running in one word each: the state, the second flag and the first
  // flag. Each one dropped for 0x1000 therefore points to a single condition.
  const Profile running(kRunning, 1), starting(kStarting, 1), unflagged(kRunning, 0), guarded(kRunning, 1, 1);
  // Kept: a product message, a connection message, a settled task state, a task's 0x1009.
  EXPECT_EQ(Raw(kProductMessages, 0x45aa72e6, {1, 2, 3}), 0u);
  EXPECT_EQ(Raw(kProductMessages, 0x12345678, {4}), 0u);
  EXPECT_EQ(Raw(kConnectionMessages, 0x1002, {}), 0u);
  EXPECT_EQ(Raw(kConnectionMessages, 0x1001, {}), 0u);
  // Of the four 0x1000 messages just this one is stored. All calls answer 0 whether the message is
  // kept or dropped, so the replay is what tells them apart.
  EXPECT_EQ(Structure(0x1000, running), 0u);
  EXPECT_EQ(Structure(0x1000, starting), 0u);
  EXPECT_EQ(Structure(0x1000, unflagged), 0u);
  EXPECT_EQ(Structure(0x1000, guarded), 0u);
  // The set first flag stops a 0x1000 message but not a 0x1009.
  EXPECT_EQ(Structure(0x1009, guarded), 0u);
  EXPECT_EQ(Structure(0x1005, running), 0u);
  EXPECT_EQ(Raw(kProductMessages, 0xc1d5efa5, {5}, true), 0u);  // a decider is never kept
  EXPECT_EQ(Raw(0x11111111, 0x1002, {6}), 0u);
  EXPECT_TRUE(
      Traced(700, "product_connector_facade::VarnelEventsDispatcher::SaveVarnelMessage: save in offline database"));
  EXPECT_TRUE(Traced(700,
                     "product_connector_facade::VarnelEventsDispatcher::VarnelMessageHandler:  begin. classId = "
                     "0x2937151d, msgId = 0x45aa72e6, isDecider = 0"));
  EXPECT_TRUE(Traced(700,
                     "product_connector_facade::VarnelEventsDispatcher::VarnelMessageHandler:  Notify client. "
                     "bufferSize = 3, serId = 0x00000000"));

  const auto receiver = refhost::Make<VarnelEventsReceiver>();
  // The replay is finished when Subscribe returns, so the messages can be read without a wait.
  ASSERT_EQ(subscription->Subscribe(receiver.get()), 0u);
  auto messages = receiver->Messages();
  // Four of the twelve messages sent above were stored, and they come in the order of sending.
  ASSERT_EQ(Ids(messages), (std::vector<std::uint32_t>{0x45aa72e6, 0x1002, 0x1000, 0x1009}));
  EXPECT_EQ(messages[0].classId, kProductMessages);
  EXPECT_EQ(messages[0].data, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(messages[0].serId, 0u);
  EXPECT_NE(messages[0].time, 0u);
  // The serialization id is the record's base id for a structure and 0 for raw bytes, so a
  // subscriber can tell how to read the data.
  EXPECT_EQ(messages[2].serId, kProfileBaseId);
  EXPECT_EQ(messages[2].data, running.Bytes());

  // Live from now on, and nothing is stored.
  EXPECT_EQ(Structure(0x1005, running), 0u);
  EXPECT_EQ(Raw(kConnectionMessages, 0x1003, {7}), 0u);
  messages = receiver->Messages();
  ASSERT_EQ(Ids(messages), (std::vector<std::uint32_t>{0x45aa72e6, 0x1002, 0x1000, 0x1009, 0x1005, 0x1003}));

  // After an Unsubscribe the dispatcher stores again, and a new subscriber is accepted.
  ASSERT_EQ(subscription->Unsubscribe(receiver.get()), 0u);
  EXPECT_EQ(Raw(kConnectionMessages, 0x1003, {8}), 0u);
  // Four replayed and two live messages: the one sent after Unsubscribe did not reach the old
  // receiver.
  EXPECT_EQ(receiver->Messages().size(), 6u);
  const auto next = refhost::Make<VarnelEventsReceiver>();
  ASSERT_EQ(subscription->Subscribe(next.get()), 0u);
  // The new subscriber gets the one message stored since, which shows that the four replayed
  // earlier left the store when they were delivered.
  ASSERT_EQ(Ids(next->Messages()), std::vector<std::uint32_t>{0x1003});
  EXPECT_EQ(next->Messages()[0].data, std::vector<std::uint8_t>{8});
  EXPECT_EQ(subscription->Unsubscribe(next.get()), 0u);
  // A repeated Unsubscribe is an error, not a silent success.
  EXPECT_EQ(subscription->Unsubscribe(next.get()), yzo::eNotFound);
}

TEST_F(ConnectorVarnelEvents, ASecondSubscribeIsRefusedAndLeavesTheLiveSubscription) {
  ASSERT_TRUE(dispatcher);
  const auto first = refhost::Make<VarnelEventsReceiver>();
  const auto second = refhost::Make<VarnelEventsReceiver>();
  ASSERT_EQ(subscription->Subscribe(first.get()), 0u);
  EXPECT_EQ(subscription->Subscribe(second.get()), 0x80000072u);
  EXPECT_TRUE(Traced(300,
                     "product_connector_facade::VarnelEventsDispatcher::Subscribe:  Only one client (connector) can "
                     "use this dispatcher!"));
  EXPECT_TRUE(Traced(700,
                     "product_connector_facade::VarnelEventsDispatcher::Subscribe:  begin. Number of subscribers = 1 "
                     "new subscriber = 0x"));
  // Subscribing the same receiver again is refused too. The call is not idempotent, and the
  // message below must still arrive once.
  EXPECT_EQ(subscription->Subscribe(first.get()), 0x80000072u);
  EXPECT_EQ(Raw(kConnectionMessages, 0x1002, {1}), 0u);
  EXPECT_EQ(first->Messages().size(), 1u);
  EXPECT_TRUE(second->Messages().empty());
  // One reference is the test's own, so the refused receiver was not held. The same check on the
  // first receiver shows that Unsubscribe releases it.
  EXPECT_EQ(second->RefCount(), 1u);
  EXPECT_EQ(subscription->Unsubscribe(first.get()), 0u);
  EXPECT_EQ(first->RefCount(), 1u);
}

TEST_F(ConnectorVarnelEvents, DecidersGetTheirAnswersWrittenBack) {
  ASSERT_TRUE(dispatcher);
  const auto receiver = refhost::Make<VarnelEventsReceiver>();
  ASSERT_EQ(subscription->Subscribe(receiver.get()), 0u);
  const Profile answer(0xa0, 1);
  const std::vector<std::uint8_t> answerBytes = answer.Bytes();
  // The id selects the answer: 0x2000 puts a whole other record in place, 0x3000 makes the data
  // one byte longer, and other ids flip every bit, so 1 becomes 0xfe and 2 becomes 0xfd.
  receiver->SetRewrite([&](std::uint32_t msgId, yzo::types::vector_t<std::uint8_t>& data) {
    if (msgId == 0x2000) {
      data.clear();
      data.append(answerBytes.data(), answerBytes.size());
    } else if (msgId == 0x3000) {
      data.push_back(0xff);
    } else {
      for (auto& byte : data) byte ^= 0xff;
    }
  });

  std::vector<std::uint8_t> bytes{1, 2};
  std::uint32_t size = 2;
  ASSERT_EQ(dispatcher->VarnelMessageHandler(1, kProductMessages, 0x1234, bytes.data(), &size), 0u);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xfe, 0xfd}));
  EXPECT_TRUE(Traced(700, "product_connector_facade::VarnelEventsDispatcher::VarnelMessageHandler decider."));
  // Not a decider, or the id whose answers are never taken: the buffer stays.
  ASSERT_EQ(dispatcher->VarnelMessageHandler(0, kProductMessages, 0x1234, bytes.data(), &size), 0u);
  ASSERT_EQ(dispatcher->VarnelMessageHandler(1, kProductMessages, 0x1006, bytes.data(), &size), 0u);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xfe, 0xfd}));
  // A lengthened answer cannot go back into the caller's buffer.
  EXPECT_EQ(dispatcher->VarnelMessageHandler(1, kProductMessages, 0x3000, bytes.data(), &size), 0x80000072u);
  // The failed call is counted too: the subscriber had seen the message before the write back was
  // refused.
  EXPECT_EQ(receiver->Messages().size(), 4u);

  const Profile asked(kRunning, 1);
  // For a structure the answer comes as stream bytes and is read back into the caller's record, so
  // its state changes from kRunning to 0xa0.
  ASSERT_EQ(Structure(0x2000, asked, true), 0u);
  EXPECT_EQ(WordAt(asked.get(), kState), 0xa0u);
}

TEST_F(ConnectorVarnelEvents, ARefusedReplayedMessageStaysAndTheOthersGo) {
  ASSERT_TRUE(dispatcher);
  for (std::uint8_t i = 1; i <= 3; ++i) EXPECT_EQ(Raw(kConnectionMessages, 0x1002, {i}), 0u);
  const auto receiver = refhost::Make<VarnelEventsReceiver>();
  // The second delivery of the replay will be refused, which is the message holding byte 2.
  receiver->failures().FailNth(2, 0x80000042);
  ASSERT_EQ(subscription->Subscribe(receiver.get()), 0u);
  // Subscribe still succeeds, and the refused message is not among the recorded ones. Byte 3 in
  // second place shows that the replay went on past the failure.
  ASSERT_EQ(receiver->Messages().size(), 2u);
  EXPECT_EQ(receiver->Messages()[1].data, std::vector<std::uint8_t>{3});
  EXPECT_TRUE(
      Traced(300,
             "product_connector_facade::VarnelEventsDispatcher::Subscribe::<lambda_7bb03d4e1d030b8f135d4d77cdd037ff>"
             "::operator (): "));
  // The first receiver must leave before another can subscribe, since the dispatcher takes one at
  // a time.
  ASSERT_EQ(subscription->Unsubscribe(receiver.get()), 0u);
  const auto next = refhost::Make<VarnelEventsReceiver>();
  ASSERT_EQ(subscription->Subscribe(next.get()), 0u);
  // Bytes 1 and 3 were removed on delivery, so byte 2 alone is left for the next subscriber.
  ASSERT_EQ(next->Messages().size(), 1u);
  EXPECT_EQ(next->Messages()[0].data, std::vector<std::uint8_t>{2});
  EXPECT_EQ(subscription->Unsubscribe(next.get()), 0u);
}

TEST_F(ConnectorVarnelEvents, ALiveRefusalReachesTheHostAndFacilityTwoBecomesOne) {
  ASSERT_TRUE(dispatcher);
  const auto receiver = refhost::Make<VarnelEventsReceiver>();
  ASSERT_EQ(subscription->Subscribe(receiver.get()), 0u);
  receiver->failures().FailNth(1, 0x80000042);
  EXPECT_EQ(Raw(kConnectionMessages, 0x1002, {1}), 0x80000042u);
  // In 0x80020005 the facility bits above the low 16 hold 2, and the sender gets 1. In 0x80000042
  // they hold 0, and that code passes through unchanged.
  receiver->failures().FailNth(1, 0x80020005);
  EXPECT_EQ(Raw(kConnectionMessages, 0x1002, {1}), 1u);
  EXPECT_EQ(subscription->Unsubscribe(receiver.get()), 0u);
}

TEST_F(ConnectorVarnelEvents, AnImpersonatingSenderStillImpersonatesAfterItsMessageWasStored) {
  ASSERT_TRUE(dispatcher);
  ASSERT_TRUE(::ImpersonateSelf(SecurityImpersonation));
  // The results are kept in variables and checked after RevertToSelf, so a failed check cannot
  // leave the test thread impersonating.
  const yzo::result_t stored = Raw(kConnectionMessages, 0x1002, {1});
  HANDLE token = nullptr;
  // A thread that does not impersonate has no token of its own and the call fails, so success
  // shows that storing gave the sender's token back to the thread.
  const bool impersonating = ::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token) != FALSE;
  if (token) ::CloseHandle(token);
  ::RevertToSelf();
  EXPECT_EQ(stored, 0u);
  EXPECT_TRUE(impersonating);
  const auto receiver = refhost::Make<VarnelEventsReceiver>();
  ASSERT_EQ(subscription->Subscribe(receiver.get()), 0u);
  // Shows that the message was really stored under impersonation and not merely answered with 0.
  EXPECT_EQ(receiver->Messages().size(), 1u);
  EXPECT_EQ(subscription->Unsubscribe(receiver.get()), 0u);
}

// Messages kept for the connector outlive the dispatcher that kept them: the next dispatcher's
// subscriber gets them, in order.
TEST_F(ConnectorVarnelEvents, StoredMessagesOutliveTheDispatcher) {
  ASSERT_TRUE(dispatcher);
  for (std::uint8_t i = 1; i <= 3; ++i) EXPECT_EQ(Raw(kConnectionMessages, 0x1002, {i}), 0u);
  // The first dispatcher must be gone before the second opens the same store, so that the messages
  // can come from nowhere but the file.
  Release();
  Open();
  ASSERT_TRUE(dispatcher);
  const auto receiver = refhost::Make<VarnelEventsReceiver>();
  ASSERT_EQ(subscription->Subscribe(receiver.get()), 0u);
  const auto messages = receiver->Messages();
  ASSERT_EQ(messages.size(), 3u);
  // The cast is needed because i + 1 is an int, which may not be narrowed inside braces.
  for (std::uint8_t i = 0; i < 3; ++i) EXPECT_EQ(messages[i].data, std::vector<std::uint8_t>{std::uint8_t(i + 1)});
  EXPECT_EQ(subscription->Unsubscribe(receiver.get()), 0u);
  // Delivered once: a later subscriber gets none of them again.
  Release();
  Open();
  const auto next = refhost::Make<VarnelEventsReceiver>();
  ASSERT_EQ(subscription->Subscribe(next.get()), 0u);
  EXPECT_TRUE(next->Messages().empty());
  EXPECT_EQ(subscription->Unsubscribe(next.get()), 0u);
}

TEST_F(ConnectorVarnelEvents, WithoutTheStoreTheClassCannotBeMade) {
  // The fixture has already made a working dispatcher, so that one is dropped before the creation
  // is tried again without the variable.
  Release();
  host.environment().Remove(u"ConnectorReportOfflineDb");
  Open();
  EXPECT_FALSE(dispatcher);
  EXPECT_TRUE(yzo::Failed(lastResult));
  EXPECT_TRUE(Traced(300, "Exception during object construction: "));
}

// The same across an unload of the module: the messages are in the store, not in the module.
TEST(ConnectorVarnelEventsReload, StoredMessagesAreReplayedAfterTheModuleWasLoadedAgain) {
  TempFolder folder{L"connector_varnel_reload"};
  // Declared before the modules so that it outlives both: they use its locator and environment.
  refhost::Host host;
  host.environment().Set(u"ConnectorReportOfflineDb", (folder.path() / L"report_offline.db").u16string());
  // The lambda returns void, so fatal asserts are allowed in it. A failed one leaves just the
  // lambda, not the test.
  const auto open = [&](refhost::Module& module, refhost::Ref<IVarnelEventsConnectorDispatcher>& dispatcher) {
    const auto answer = module.GetFactory(&host.locator(), kDispatcher);
    ASSERT_TRUE(answer.factory);
    ASSERT_EQ(answer.factory->CreateInstance(&host.locator(), IVarnelEventsConnectorDispatcher::iid, dispatcher.put_void()),
              0u);
  };
  {
    // The module is declared before the dispatcher, so a reference into the DLL's code is released
    // before the DLL can go.
    refhost::Module module;
    refhost::Ref<IVarnelEventsConnectorDispatcher> dispatcher;
    open(module, dispatcher);
    for (std::uint8_t i = 1; i <= 2; ++i) {
      std::vector<std::uint8_t> bytes{i};
      std::uint32_t size = 1;
      EXPECT_EQ(dispatcher->VarnelMessageHandler(0, kProductMessages, 0x45aa72e6, bytes.data(), &size), 0u);
    }
    // Released by hand because CanUnload is asked while the scope is still open.
    dispatcher.reset();
    ASSERT_EQ(module.CanUnload(), 0u);
  }
  // Makes sure the first DLL is out of the process, so what is replayed below can come from the
  // store alone.
  ASSERT_EQ(::GetModuleHandleW(refhost::Module::DefaultPath().filename().c_str()), nullptr);
  refhost::Module module;
  refhost::Ref<IVarnelEventsConnectorDispatcher> dispatcher;
  open(module, dispatcher);
  const auto receiver = refhost::Make<VarnelEventsReceiver>();
  const auto subscription = yzo::QueryAs<IVarnelEventsSubscription>(dispatcher.get());
  ASSERT_EQ(subscription->Subscribe(receiver.get()), 0u);
  const auto messages = receiver->Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].data, std::vector<std::uint8_t>{1});
  EXPECT_EQ(messages[1].data, std::vector<std::uint8_t>{2});
  EXPECT_EQ(subscription->Unsubscribe(receiver.get()), 0u);
}

}  // namespace
