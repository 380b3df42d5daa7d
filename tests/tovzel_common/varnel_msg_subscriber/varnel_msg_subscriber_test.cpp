// VarnelMsgSubscriber on the reference runtime: registration, delivery by class and receive
// point, impersonation around handlers, failures and teardown with a message in flight.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/task_profile_records.h"
#include "fixtures/legacy_fixture.h"
#include "host/host.h"
#include "platform/vn_yzo.h"
#include "tovzel_common/varnel_msg_subscriber/varnel_msg_subscriber.h"
#include "yzo/sync.h"
#include "yzo/text.h"

namespace {

using refhost::legacy::Operation;
using varnel_helpers::varnel_msg_subscriber::IMsgErrorSink;
using varnel_helpers::varnel_msg_subscriber::MsgData;
using varnel_helpers::varnel_msg_subscriber::MsgHandlerRecord;
using varnel_helpers::varnel_msg_subscriber::VarnelMsgSubscriber;

// The expected trace and exception texts in this file spell this value out in hex, so changing it
// means changing those strings too.
constexpr std::uint32_t kProfiles = 0xc5f5a72e;
constexpr std::uint32_t kProduct = 0x2937151d;

// Keeps the low 32 bits of the address and adds no prefix; the expected texts supply the "0x"
// themselves.
std::string Hex(const void* p) { return ToHexString(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p))); }

// TRUE makes the access check use the process's own identity, so an impersonated user with few
// rights can't make the open fail. Any failure to open counts as not impersonating, which covers a
// thread that has no token.
bool ThreadImpersonates() {
  yzo::unique_token token;
  return ::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.put()) != FALSE;
}

class SubscriberTest : public LegacyTest {
 protected:
  void SetUp() override {
    LegacyTest::SetUp();
    // The host is built on top of the legacy fixture's set-up, so TearDown destroys it first,
    // before the base class takes its part down.
    host = std::make_unique<refhost::Host>();
  }
  void TearDown() override {
    host.reset();
    LegacyTest::TearDown();
  }

  // The returned pointer holds the only reference a test has, so resetting it, or leaving the
  // scope, is what tears the subscriber down. The sink is passed as a raw pointer and is declared
  // before the subscriber so that it outlives it.
  yzo::intrusive_ptr<VarnelMsgSubscriber> Subscribe(std::vector<MsgHandlerRecord> records,
                                                    IMsgErrorSink* sink = nullptr) {
    return yzo::MakeSimpleObject<VarnelMsgSubscriber>(&host->locator(), records, sink);
  }
  // A null target stands for the task manager. The return value is the outcome of the send, not
  // the handler's number: handlers answering 7 and 9 still give 0 here, and the 9 is found in
  // Deliveries().
  varnel::result_t Send(std::uint32_t msgClass, std::uint32_t id, VarnelObject target = nullptr) {
    return runtime->Send(target ? target : taskManager(), msgClass, id, nullptr, nullptr, 0);
  }

  std::unique_ptr<refhost::Host> host;
};

// Two records with the same class, flags and receive point share one runtime registration. One
// message then runs both handlers in table order, and the later answer replaces the earlier one.
TEST_F(SubscriberTest, HandlersOfOnePairRunInTableOrder) {
  std::vector<int> calls;
  // The count is compared with this baseline: a living subscriber adds exactly one module lock,
  // and its release gives it back.
  const std::uint32_t before = g_moduleLockCount.load();
  auto subscriber = Subscribe({
      {[&](const MsgData&) {
         calls.push_back(1);
         return 7;
       },
       kProfiles, 0, taskManager()},
      {[&](const MsgData& m) {
         // A wrong message id records -2, so the comparison of calls checks the order and the id
         // together.
         calls.push_back(m.msgId == 0x1000 ? 2 : -2);
         return 9;
       },
       kProfiles, 0, taskManager()},
  });
  EXPECT_EQ(g_moduleLockCount.load(), before + 1);
  const std::string treeTop = Hex(taskManager());
  EXPECT_TRUE(host->tracer().Contains("vnmsgsub\tMsg handler(Class=0xc5f5a72e\tflags=0x00000000\tTreeTop=0x" + treeTop +
                                      ") successfully registered"));
  EXPECT_TRUE(host->tracer().Contains("vnmsgsub\tMsg handler(Class=0xc5f5a72e\tflags=0x00000000\tTreeTop=0x" + treeTop +
                                      ") already registered"));
  // The second record only produced the "already registered" trace; it added no registration.
  EXPECT_EQ(runtime->Registrations().size(), 1u);
  EXPECT_EQ(Send(kProfiles, 0x1000), 0u);
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  ASSERT_EQ(runtime->Deliveries().size(), 1u);
  EXPECT_EQ(runtime->Deliveries()[0].result, 9u);  // the last handler's answer
  subscriber.reset();
  EXPECT_EQ(g_moduleLockCount.load(), before);
  EXPECT_EQ(runtime->OpenObjects(), 0u);
  EXPECT_TRUE(runtime->Registrations().empty());
}

TEST_F(SubscriberTest, MessagesReachHandlersByClassAndReceivePoint) {
  std::vector<std::uint32_t> seen;
  auto subscriber = Subscribe({
      {[&](const MsgData& m) {
         seen.push_back(m.msgClass);
         return 0;
       },
       kProfiles, 0, taskManager()},
      {[&](const MsgData& m) {
         seen.push_back(m.msgClass);
         return 0;
       },
       kProduct, 0, g_root},
  });
  // The default target is the task manager, which lies below g_root, so a handler registered at
  // the root receives it.
  EXPECT_EQ(Send(kProduct, 0xcde441e7), 0u);       // from below the root
  // The send still returns 0 when nobody receives the message, so only the contents of seen show
  // that the handler was skipped.
  EXPECT_EQ(Send(kProfiles, 0x1000, g_root), 0u);  // above its receive point: not delivered
  EXPECT_EQ(seen, std::vector<std::uint32_t>{kProduct});

  // A registered class arriving through a point that has no handler of it.
  host->tracer().Clear();
  // ReceiveProc is called directly, because a send to the root would not bring this class to the
  // receiver, as the previous send showed. The class is known but g_root is not its receive point,
  // so the lookup finds no handler, traces that and answers 0.
  EXPECT_EQ(VarnelMsgSubscriber::ReceiveProc(subscriber->GetMsgReceiver(), kProfiles, 0x1000, nullptr, nullptr, g_root,
                                             nullptr, 0),
            0u);
  EXPECT_TRUE(host->tracer().Contains(
      "vnmsgsub\tvarnel_helpers::varnel_msg_subscriber::VarnelMsgSubscriber::RecvMsg: Message(Class=0xc5f5a72e"
      "\tReceivePoint=0x" +
      Hex(g_root) + ") has not a point of processing."));
  EXPECT_EQ(host->tracer().Lines().back().level, 500u);
}

TEST_F(SubscriberTest, TheBufferOfAProfileMessageIsARecord) {
  std::u16string name;
  auto subscriber = Subscribe({{[&](const MsgData& m) {
                                  EXPECT_EQ(m.size, varnel::kSerializableSize);
                                  EXPECT_NE(m.receiver, nullptr);
                                  // The raw buffer is read as a serializable and wrapped as a
                                  // profile record. If the wrapper comes out empty, name stays
                                  // empty and the final comparison fails.
                                  const cSerObj<cProfileBase> profile(static_cast<const cSerializable*>(m.buffer));
                                  if (profile) name = std::u16string(profile->m_sName.view());
                                  return 0;
                                },
                                kProfiles, 0, taskManager()}});
  const varnel::TaskManagerTable& ops = varnel::TaskManagerOps(taskManager());
  ASSERT_EQ(ops.SetProfileState(taskManager(), "Updater", 1, 0, 0, 0), 0u);
  // The handler fills name while the task manager works through the state change, so name is read
  // only after this wait.
  runtime->taskManager().WaitIdle();
  EXPECT_EQ(name, u"Updater");
}

// A null receive point is printed as 0x0, while the flags beside it are padded to eight digits:
// 0x10 becomes 0x00000010.
TEST_F(SubscriberTest, AReceivePointOfZeroIsTracedAsOneDigit) {
  auto subscriber = Subscribe({{[](const MsgData&) { return 0; }, kProduct, 0x10, nullptr}});
  EXPECT_TRUE(
      host->tracer().Contains("Msg handler(Class=0x2937151d\tflags=0x00000010\tTreeTop=0x0) successfully "
                              "registered"));
}

struct CountingSink : IMsgErrorSink {
  void OnError(yzo::result_t result) override { results.push_back(result); }
  std::vector<yzo::result_t> results;
};

// The exception doesn't leave the receiver. The sink gets the thrown code 0x8000004c unchanged,
// the sender gets 0x800000c5, and the last trace line names the exception type.
TEST_F(SubscriberTest, AThrowingHandlerAnswersTheConvertedResult) {
  CountingSink sink;
  auto subscriber = Subscribe(
      {{[](const MsgData&) -> int { throw yzo::ResultCodeException(0x8000004c); }, kProfiles, 0, taskManager()}},
      &sink);
  EXPECT_EQ(Send(kProfiles, 0x1000), 0x800000c5u);
  EXPECT_EQ(sink.results, std::vector<yzo::result_t>{0x8000004c});
  const auto lines = host->tracer().Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().level, 300u);
  EXPECT_NE(lines.back().text.find("ResultCodeException"), std::string::npos);
}

TEST_F(SubscriberTest, HandlersRunWithoutTheCallersImpersonation) {
  runtime->ImpersonateDeliveries(true);
  // Starts at -1 so that a handler that never ran can't pass for one that ran without
  // impersonation, which stores 0.
  std::atomic<int> impersonatingInside{-1};
  auto subscriber = Subscribe({{[&](const MsgData&) {
                                  impersonatingInside = ThreadImpersonates() ? 1 : 0;
                                  return 0;
                                },
                                kProfiles, 0, taskManager()}});
  ASSERT_EQ(Send(kProfiles, 0x1000), 0u);
  EXPECT_EQ(impersonatingInside.load(), 0);
  ASSERT_EQ(runtime->Deliveries().size(), 1u);
  // The caller's impersonation is put back once the handler returns, so the delivering thread
  // leaves as it came.
  EXPECT_TRUE(runtime->Deliveries()[0].impersonatingAfter);
}

TEST_F(SubscriberTest, ReleaseWaitsForAMessageInFlight) {
  // Both events are manual-reset and start unsignalled: entered tells the test that the handler is
  // running, and proceed lets the handler finish.
  yzo::unique_handle entered(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  yzo::unique_handle proceed(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<bool> handlerDone{false};
  auto subscriber = Subscribe({{[&](const MsgData&) {
                                  ::SetEvent(entered.get());
                                  ::WaitForSingleObject(proceed.get(), 10000);
                                  handlerDone = true;
                                  return 0;
                                },
                                kProfiles, 0, taskManager()}});
  auto delivery = runtime->Post(taskManager(), kProfiles, 0x1000, nullptr, nullptr, 0);
  // The release must not start before the handler is inside its call, or there would be no message
  // in flight to wait for.
  ASSERT_EQ(::WaitForSingleObject(entered.get(), 10000), WAIT_OBJECT_0);
  std::atomic<bool> released{false};
  // The reset needs its own thread: it blocks until the handler returns, and the handler waits for
  // this thread to set proceed.
  std::thread releaser([&] {
    subscriber.reset();
    released = true;
  });
  // The release is held up in closing the receiver while the handler runs.
  EXPECT_TRUE(runtime->WaitForWaitingClose(10000));
  EXPECT_FALSE(released.load());
  ::SetEvent(proceed.get());
  releaser.join();
  EXPECT_TRUE(handlerDone.load());
  EXPECT_EQ(delivery.get(), 0u);
  EXPECT_EQ(runtime->OpenObjects(), 0u);
  // After the release the send succeeds but reaches nobody, so the delivery count stays at 1.
  EXPECT_EQ(Send(kProfiles, 0x1000), 0u);
  EXPECT_EQ(runtime->Deliveries().size(), 1u);
}

TEST_F(SubscriberTest, ReleaseUnbindsTheReceiverBeforeClosingIt) {
  yzo::unique_handle entered(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  yzo::unique_handle proceed(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<int> calls{0};
  auto subscriber = Subscribe({{[&](const MsgData&) {
                                  ++calls;
                                  ::SetEvent(entered.get());
                                  ::WaitForSingleObject(proceed.get(), 10000);
                                  return 0;
                                },
                                kProfiles, 0, taskManager()}});
  // Taken before the releaser thread starts, since the subscriber pointer must not be used once
  // that thread resets it.
  const VarnelObject receiver = subscriber->GetMsgReceiver();
  auto delivery = runtime->Post(taskManager(), kProfiles, 0x1000, nullptr, nullptr, 0);
  ASSERT_EQ(::WaitForSingleObject(entered.get(), 10000), WAIT_OBJECT_0);
  std::thread releaser([&] { subscriber.reset(); });
  // The close waits for the message in flight; the context was cleared before it began. (This
  // runtime hides a closing receiver's properties from the common table, so the receiver's own
  // record is read.)
  EXPECT_TRUE(runtime->WaitForWaitingClose(10000));
  auto* closing = reinterpret_cast<refhost::legacy::Object*>(receiver);
  // Read while the close is still waiting for the handler, so a null here proves the context was
  // cleared first. The handler already running is unaffected and still answers 0.
  EXPECT_EQ(runtime->PropGetPtr(closing, varnel::kPropClientContext), nullptr);
  ::SetEvent(proceed.get());
  releaser.join();
  EXPECT_EQ(delivery.get(), 0u);
  EXPECT_EQ(calls.load(), 1);
}

// Each case makes one construction step fail and expects an exception carrying that step's line
// and the injected result, with no object left open. A null text means the message isn't compared.
TEST_F(SubscriberTest, ConstructionFailuresCloseWhatWasCreated) {
  const struct {
    Operation operation;
    std::uint32_t line;
    const char* text;
  } cases[] = {
      {Operation::kObjectCreate, 119, "can't create msg receiver"},
      {Operation::kPropSetPtr, 120, "failed to set receive procedure"},
      {Operation::kObjectCreateDone, 122, nullptr},
      {Operation::kRegisterMsgHandler, 135, "failed to register message receiver handler: 0xc5f5a72e"},
  };
  for (const auto& c : cases) {
    // Only the first call of this operation fails, so the steps before it succeed and their work
    // has to be undone.
    runtime->failures()[c.operation].FailNth(1, 0x80000046);
    try {
      Subscribe({{[](const MsgData&) { return 0; }, kProfiles, 0, taskManager()}});
      ADD_FAILURE() << "line " << c.line;
    } catch (const yzo::CheckResultFailedException& e) {
      EXPECT_STREQ(e.GetFile(), "varnel_msg_subscriber_impl");
      EXPECT_EQ(e.GetLine(), c.line);
      EXPECT_EQ(e.GetResult(), 0x80000046u);
      if (c.text) {
        const std::u16string text = yzo::text::WidenCString(c.text);
        EXPECT_NE(std::u16string_view(e.Message().view()).find(text), std::u16string_view::npos) << c.text;
      }
    }
    EXPECT_EQ(runtime->OpenObjects(), 0u) << c.line;
  }
  // Compared with zero, not a baseline: none of the failed constructions may keep a module lock.
  EXPECT_EQ(g_moduleLockCount.load(), 0u);
}

// A missing provider is traced and g_root takes its place, with delivery working as usual. When
// the root is missing as well, construction throws.
TEST_F(SubscriberTest, WithoutTheRootProviderTheModulesRootIsUsed) {
  host->locator().Absent(yzo::IGRootProvider::iid);
  auto subscriber = Subscribe({{[](const MsgData&) { return 3; }, kProfiles, 0, taskManager()}});
  EXPECT_TRUE(host->tracer().Contains("vnmsgsub\tGetInterfaceException"));
  EXPECT_TRUE(host->tracer().Contains("vnmsgsub\tCan't get IGRootProvider, use g_root directly"));
  EXPECT_EQ(Send(kProfiles, 0x1000), 0u);
  EXPECT_EQ(runtime->Deliveries().back().result, 3u);
  WithoutRoot([&] {
    EXPECT_THROW(Subscribe({{[](const MsgData&) { return 0; }, kProfiles, 0, taskManager()}}),
                 yzo::CheckFailedException);
  });
}

TEST_F(SubscriberTest, AnswersOnlyItsOwnIdAndNoContextMeansNoSubscriber) {
  auto subscriber = Subscribe({{[](const MsgData&) { return 0; }, kProfiles, 0, taskManager()}});
  void* out = nullptr;
  ASSERT_EQ(subscriber->QueryInterface(0, &out), 0u);
  // Gives back the reference obtained through QueryInterface; otherwise the subscriber would
  // outlive its pointer.
  static_cast<yzo::IObject*>(out)->Release();
  EXPECT_EQ(subscriber->QueryInterface(0x12345678, &out), yzo::eNoInterface);
  VarnelObject receiver = subscriber->GetMsgReceiver();
  ASSERT_NE(receiver, nullptr);
  // Clears the receiver's context by hand while the registration stays. The message still arrives,
  // but without a context there is no subscriber to find, so the answer is kNoContext instead of
  // the handler's 0. A null receiver answers the same.
  varnel::CommonOps(receiver).PropSetPtr(varnel::Common(receiver), varnel::kPropClientContext, nullptr);
  EXPECT_EQ(Send(kProfiles, 0x1000), varnel::kNoContext);
  EXPECT_EQ(VarnelMsgSubscriber::ReceiveProc(nullptr, kProfiles, 0, nullptr, nullptr, nullptr, nullptr, 0),
            varnel::kNoContext);
}

}  // namespace
