// The platform message dispatcher on the reference runtime: shared receivers, result policies,
// tracked owners, Stop with messages in flight and Stop from inside a handler.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/legacy_fixture.h"
#include "fixtures/poll.h"
#include "platform/message_dispatcher.h"
#include "yzo/exception.h"
#include "yzo/sync.h"

namespace {

using product_platform::CreateMessageDispatcher;
using product_platform::IMessageDispatcher;
using product_platform::UnsubscribeAll;
using Message = IMessageDispatcher::Message;
using Subscription = std::unique_ptr<IMessageDispatcher::Subscription>;

constexpr std::uint32_t kClass = 0xc5f5a72e;
// Together with kExemptId, the one message the tests expect to reach its handler while Stop is
// still waiting.
constexpr std::uint32_t kExemptClass = 0xa4094ca0;
constexpr std::uint32_t kExemptId = 0x3e82504e;

// Gives each test a new dispatcher on the task manager of the legacy runtime, with helpers that
// send a message, subscribe to it and count the registrations of a class.
class DispatcherTest : public LegacyTest {
 protected:
  void SetUp() override {
    LegacyTest::SetUp();
    dispatcher = CreateMessageDispatcher(taskManager());
  }
  void TearDown() override {
    // The dispatcher has to go before the count, because it owns receivers that the runtime lists
    // as open objects. Subscriptions local to a test body are already gone by then.
    dispatcher.reset();
    EXPECT_EQ(runtime->OpenObjects(), 0u);
    LegacyTest::TearDown();
  }

  std::size_t RegistrationsOf(std::uint32_t msgClass) const {
    std::size_t n = 0;
    for (const auto& r : runtime->Registrations()) n += r.msgClass == msgClass;
    return n;
  }
  // The receive procedure's answer to one message (0 when nothing received it).
  varnel::result_t Send(std::uint32_t msgClass, std::uint32_t id = 0x1000) {
    // Deliveries pile up over a test, so only a list that has grown holds an answer to this
    // message. A handler's 0 and an unreceived message look alike here; tests that need the
    // difference count calls.
    const std::size_t before = runtime->Deliveries().size();
    runtime->Send(taskManager(), msgClass, id, nullptr, nullptr, 0);
    const auto deliveries = runtime->Deliveries();
    return deliveries.size() > before ? deliveries.back().result : 0;
  }
  Subscription Subscribe(std::uint32_t policy, IMessageDispatcher::Handler handler, std::uint32_t msgClass = kClass,
                         std::shared_ptr<void> owner = {}) {
    // Filled through a reference and not returned by the dispatcher, so a caller can hold a
    // subscription even when the call throws.
    Subscription s;
    dispatcher->Subscribe(s, taskManager(), policy, IMessageDispatcher::kKindTarget, msgClass, std::move(handler),
                          std::move(owner));
    return s;
  }

  std::unique_ptr<IMessageDispatcher> dispatcher;
};

TEST_F(DispatcherTest, SubscriptionsOfOnePairShareOneReceiverAndRegistration) {
  int calls = 0;
  Subscription first = Subscribe(0, [&](Message&) { return ++calls, 0; });
  Subscription second = Subscribe(0, [&](Message&) { return ++calls, 0; });
  EXPECT_EQ(RegistrationsOf(kClass), 1u);
  EXPECT_EQ(runtime->OpenObjects(), 1u);
  EXPECT_EQ(Send(kClass), 0u);
  EXPECT_EQ(calls, 2);
  // The registration is shared, so it stays until the last subscription of the pair is gone.
  UnsubscribeAll(first);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(RegistrationsOf(kClass), 1u);
  UnsubscribeAll(second);
  EXPECT_EQ(RegistrationsOf(kClass), 0u);
  EXPECT_EQ(Send(kClass), 0u);
  EXPECT_EQ(calls, 2);
}

// The policy is part of what identifies a receiver and arrives in the runtime as the
// registration's flags, so equal classes with different policies are not merged.
TEST_F(DispatcherTest, EachPolicyHasItsOwnReceiver) {
  Subscription first = Subscribe(1, [](Message&) { return 0; });
  Subscription other = Subscribe(0, [](Message&) { return 0; });
  const auto registrations = runtime->Registrations();
  ASSERT_EQ(registrations.size(), 2u);
  EXPECT_EQ(registrations[0].flags, 1u);
  EXPECT_EQ(registrations[1].flags, 0u);
  EXPECT_NE(registrations[0].receiver, registrations[1].receiver);
}

TEST_F(DispatcherTest, KindsChooseTheObjects) {
  Subscription both;
  dispatcher->Subscribe(both, g_root, 0, IMessageDispatcher::kKindBoth, kClass, [](Message&) { return 0; }, {});
  std::vector<VarnelObject> points;
  for (const auto& r : runtime->Registrations()) points.push_back(r.receivePoint);
  // The object passed in is registered first, then the task manager.
  EXPECT_EQ(points, (std::vector<VarnelObject>{g_root, taskManager()}));

  Subscription none;
  try {
    dispatcher->Subscribe(none, g_root, 0, 3, 0x1234, [](Message&) { return 0; }, {});
    ADD_FAILURE() << "kind 3 must throw";
  } catch (const yzo::InvalidArgumentException& e) {
    EXPECT_STREQ(e.GetFile(), "message_dispatcher");
    EXPECT_EQ(e.GetLine(), 377u);
    EXPECT_EQ(e.Message().view(), u"Invalid message type");
  }
  // The subscription object exists before the kind is checked, but nothing has been registered.
  EXPECT_NE(none, nullptr);
  EXPECT_EQ(RegistrationsOf(0x1234), 0u);
}

// Under policy 1 a handler's 0 passes the message on, and 1 or a negative result ends the round
// and becomes the answer. Here the first returns 0 and the second 1, so the third is not called.
// Without the second, the -5 of the third is the answer.
TEST_F(DispatcherTest, PolicyOneStopsAtTheFirstFailureOrFalse) {
  std::vector<int> called;
  Subscription a = Subscribe(1, [&](Message&) { return called.push_back(1), 0; });
  Subscription b = Subscribe(1, [&](Message&) { return called.push_back(2), 1; });
  Subscription c = Subscribe(1, [&](Message&) { return called.push_back(3), -5; });
  EXPECT_EQ(Send(kClass), 1u);
  EXPECT_EQ(called, (std::vector<int>{1, 2}));
  UnsubscribeAll(b);
  EXPECT_EQ(Send(kClass), static_cast<varnel::result_t>(-5));
  // A thrown result code becomes the answer as well. The separate class 0x77 keeps the handlers
  // above from ending the round first.
  Subscription thrower = Subscribe(
      1, [](Message&) -> int { throw yzo::ResultCodeException(0x8000004c); }, 0x77);
  EXPECT_EQ(Send(0x77), 0x8000004cu);
}

TEST_F(DispatcherTest, OtherPoliciesCallEveryHandlerAndAnswerZero) {
  int calls = 0;
  // The body only throws, so the return type has to be written; it would be deduced as void.
  Subscription a = Subscribe(0, [&](Message&) -> int {
    ++calls;
    throw std::runtime_error("handler");
  });
  // Returns 0x1005 for the message below, and the answer is 0 all the same: policy 0 drops results
  // and exceptions.
  Subscription b = Subscribe(0, [&](Message& m) { return ++calls, static_cast<int>(m.msgId); });
  EXPECT_EQ(Send(kClass, 0x1005), 0u);
  EXPECT_EQ(calls, 2);
}

TEST_F(DispatcherTest, AHandlerWhoseOwnerIsGoneIsNotCalled) {
  int calls = 0;
  auto owner = std::make_shared<int>(1);
  Subscription s = Subscribe(
      0, [&](Message&) { return ++calls, 0; }, kClass, owner);
  Send(kClass);
  // This releases the last reference, so the dispatcher may hold the owner only weakly. The
  // subscription itself is still alive when the second message is sent.
  owner.reset();
  Send(kClass);
  EXPECT_EQ(calls, 1);
}

TEST_F(DispatcherTest, HandlersRunWithoutTheCallersImpersonation) {
  runtime->ImpersonateDeliveries(true);
  // Starts at -1, so that a 0 at the end proves the handler ran and found no thread token.
  std::atomic<int> inside{-1};
  Subscription s = Subscribe(0, [&](Message&) {
    yzo::unique_token token;
    inside = ::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.put()) ? 1 : 0;
    return 0;
  });
  Send(kClass);
  EXPECT_EQ(inside.load(), 0);
  // The impersonation is back on the thread once the handler has returned.
  EXPECT_TRUE(runtime->Deliveries().back().impersonatingAfter);
}

TEST_F(DispatcherTest, StopWaitsForDispatchesAndLetsOnlyTheExemptMessageThrough) {
  // Both events are manual-reset and stay signalled, so it does not matter whether the waiting or
  // the setting comes first.
  yzo::unique_handle entered(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  yzo::unique_handle proceed(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<int> blockedCalls{0}, otherCalls{0}, exemptCalls{0};
  // Holds its dispatch open until proceed is set; the wait is limited to ten seconds so that a
  // broken test still ends.
  Subscription blocking = Subscribe(0, [&](Message&) {
    ++blockedCalls;
    ::SetEvent(entered.get());
    ::WaitForSingleObject(proceed.get(), 10000);
    return 0;
  });
  // Policy 1 passes the handler's 1 on as the answer, so an answer of 0 shows that the handler was
  // held back.
  Subscription other = Subscribe(
      1, [&](Message&) { return ++otherCalls, 1; }, 0x55);
  Subscription exempt = Subscribe(
      1, [&](Message&) { return ++exemptCalls, 1; }, kExemptClass);
  auto inFlight = runtime->Post(taskManager(), kClass, 0x1000, nullptr, nullptr, 0);
  // Stop may start only when the handler is known to be running; otherwise there might be nothing
  // for it to wait for.
  ASSERT_EQ(::WaitForSingleObject(entered.get(), 10000), WAIT_OBJECT_0);

  std::atomic<bool> stopped{false};
  // Stop blocks until the running dispatch ends, so it needs a thread of its own while this one
  // goes on sending.
  std::thread stopper([&] {
    EXPECT_EQ(dispatcher->Stop(), 0u);
    stopped = true;
  });
  // Once Stop has raised its flag, new messages answer 0 without their handlers. Stop signals
  // nothing before it returns, so the flag is seen by polling.
  EXPECT_TRUE(fixtures::PollUntil([&] { return Send(0x55) == 0; }));
  // Polling may have run the handler several times before the flag was up, so the count is taken
  // only now.
  const int otherBefore = otherCalls.load();
  EXPECT_EQ(Send(0x55), 0u);
  EXPECT_EQ(otherCalls.load(), otherBefore);
  EXPECT_EQ(Send(kExemptClass, kExemptId), 1u);
  EXPECT_EQ(exemptCalls.load(), 1);
  // The blocked handler has not been released yet, so Stop must still be waiting.
  EXPECT_FALSE(stopped.load());
  ::SetEvent(proceed.get());
  stopper.join();
  EXPECT_EQ(inFlight.get(), 0u);
  EXPECT_EQ(otherCalls.load(), otherBefore);
  EXPECT_TRUE(runtime->Registrations().empty());
  // With Stop finished, the registrations are gone and the exempt message finds no receiver
  // either.
  EXPECT_EQ(Send(kExemptClass, kExemptId), 0u);
  EXPECT_EQ(blockedCalls.load(), 1);
}

TEST_F(DispatcherTest, StopFromInsideAHandlerAnswersAnErrorInsteadOfWaitingForItself) {
  std::atomic<yzo::result_t> fromHandler{0};
  int calls = 0;
  Subscription s = Subscribe(0, [&](Message&) {
    ++calls;
    // Waiting here would be a deadlock, because Stop would wait for the dispatch it is called
    // from. It returns 0x8000006a instead, and later messages no longer reach the handler.
    fromHandler = dispatcher->Stop();
    return 0;
  });
  EXPECT_EQ(Send(kClass), 0u);
  EXPECT_EQ(fromHandler.load(), 0x8000006au);
  EXPECT_EQ(Send(kClass), 0u);
  EXPECT_EQ(calls, 1);  // stopping took effect
  // Called from outside a handler, a second Stop can finish the work and remove the registrations.
  EXPECT_EQ(dispatcher->Stop(), 0u);
  EXPECT_TRUE(runtime->Registrations().empty());
}

// The dispatcher goes away while its own dispatch is still on the stack. The subscription outlives
// it, and ending it afterwards has to work and leave no open object.
TEST_F(DispatcherTest, DestroyingTheDispatcherFromItsOwnHandler) {
  Subscription s = Subscribe(0, [&](Message&) {
    dispatcher.reset();
    return 0;
  });
  EXPECT_EQ(Send(kClass), 0u);
  EXPECT_EQ(dispatcher, nullptr);
  UnsubscribeAll(s);
  EXPECT_EQ(runtime->OpenObjects(), 0u);
}

TEST_F(DispatcherTest, ReceiverCreationAndRegistrationFailures) {
  runtime->failures()[refhost::legacy::Operation::kObjectCreate].FailNth(1, 0x80000041);
  Subscription s;
  try {
    dispatcher->Subscribe(s, taskManager(), 0, 0, kClass, [](Message&) { return 0; }, {});
    ADD_FAILURE();
  } catch (const yzo::RuntimeError& e) {
    EXPECT_EQ(e.GetLine(), 144u);
    EXPECT_EQ(e.Message().view(), u"Failed to create message receiver");
  }
  // Creation succeeds this time, so the failure comes one step later, with a receiver already
  // made.
  runtime->failures()[refhost::legacy::Operation::kRegisterMsgHandler].FailNth(1, 0x80000046);
  try {
    dispatcher->Subscribe(s, g_root, 0, IMessageDispatcher::kKindBoth, kClass, [](Message&) { return 0; }, {});
    ADD_FAILURE();
  } catch (const yzo::RuntimeError& e) {
    EXPECT_EQ(e.GetLine(), 189u);
    EXPECT_EQ(e.Message().view(), u"Failed to register message handler");
  }
  EXPECT_EQ(runtime->OpenObjects(), 1u);  // the receiver made before the failure stays the dispatcher's
  EXPECT_TRUE(runtime->Registrations().empty());
}

TEST_F(DispatcherTest, AFailedRegistrationKeepsTheHandlersAlreadyConnected) {
  int calls = 0;
  Subscription s;
  // Both objects: the root is subscribed first, then the failing default object.
  runtime->failures()[refhost::legacy::Operation::kRegisterMsgHandler].FailNth(2, 0x80000046);
  EXPECT_THROW(dispatcher->Subscribe(s, g_root, 0, IMessageDispatcher::kKindBoth, kClass,
                                     [&](Message&) { return ++calls, 0; }, {}),
               yzo::RuntimeError);
  // The subscription was filled before the exception and still owns the connection made at the
  // root.
  ASSERT_NE(s, nullptr);
  const auto registrations = runtime->Registrations();
  ASSERT_EQ(registrations.size(), 1u);
  EXPECT_EQ(registrations[0].receivePoint, g_root);
  // Sent to the task manager, the message still reaches the handler through the registration at
  // the root.
  Send(kClass);  // from below the root
  EXPECT_EQ(calls, 1);
  UnsubscribeAll(s);
  EXPECT_TRUE(runtime->Registrations().empty());
  Send(kClass);
  EXPECT_EQ(calls, 1);
}

}  // namespace
