/*
 * Checks how a tray state set through the provider interface reaches subscribers registered
 * through the subscription interface of the same object. The connected state starts a walk that
 * calls each subscriber, while state 1 is accepted and traced without calling anyone. Subscribing
 * and unsubscribing are tried between walks, from inside a notification and from a second thread.
 * Reference counts show when the dispatcher has let go of a subscriber.
 */
#include "product_tray_facade_lib/tray_state_impl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fixtures/wait_probe.h"
#include "tray_fixture.h"

namespace {

using namespace product::facade::tray;

// Counts its notifications and then runs an optional hook on the delivering thread, from which
// tests re-enter the subscription or block. It returns a failure every time, so a second
// subscriber being reached also shows that a failing one does not stop the walk.
class Waiter : public yzo::SimpleObjectBase<ITrayStateEvent> {
 public:
  yzo::result_t OnConnected() override {
    ++connected;
    if (onConnected) onConnected();
    return yzo::eUnexpected;
  }
  int connected = 0;
  std::function<void()> onConnected;
};

class TrayState : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    provider = Create<TrayStateImpl, ITrayStateProvider>();
    ASSERT_TRUE(provider);
    subscription = As<ITrayStateEventSubscription>(provider.get());
  }
  // The cast lets a test pass numbers without a name, such as 1, and SetState takes the address of
  // the value.
  yzo::result_t Set(std::uint32_t state) {
    const ETrayState value = static_cast<ETrayState>(state);
    return provider->SetState(&value);
  }

  yzo::intrusive_ptr<ITrayStateProvider> provider;
  yzo::intrusive_ptr<ITrayStateEventSubscription> subscription;
};

TEST_F(TrayState, ConnectedReachesEverySubscriberAndOtherStatesNobody) {
  auto first = yzo::MakeSimpleObject<Waiter>();
  auto second = yzo::MakeSimpleObject<Waiter>();
  ASSERT_EQ(subscription->Subscribe(first.get()), 0u);
  ASSERT_EQ(subscription->Subscribe(second.get()), 0u);
  EXPECT_EQ(Set(eConnected), 0u);
  EXPECT_EQ(first->connected, 1);
  EXPECT_EQ(second->connected, 1);
  EXPECT_TRUE(Traced(yzo::eTraceInfo, "product::facade::tray::TrayStateImpl::SetState:  state = eConnected"));

  EXPECT_EQ(Set(1), 0u);
  EXPECT_EQ(first->connected, 1);
  EXPECT_TRUE(Traced(yzo::eTraceInfo,
                     "product::facade::tray::TrayStateImpl::SetState:  state = convert to string undefined. "
                     "type:'product::facade::tray::ETrayState' value:1"));
  EXPECT_EQ(provider->SetState(nullptr), yzo::eInvalidArgument);
}

TEST_F(TrayState, SubscribersComeAndGoBetweenAndDuringWalks) {
  auto known = yzo::MakeSimpleObject<Waiter>();
  auto late = yzo::MakeSimpleObject<Waiter>();
  EXPECT_EQ(subscription->Unsubscribe(known.get()), yzo::eNotFound);
  ASSERT_EQ(subscription->Subscribe(known.get()), 0u);
  // One added during a walk is not called by that walk.
  known->onConnected = [&] { EXPECT_EQ(subscription->Subscribe(late.get()), 0u); };
  EXPECT_EQ(Set(eConnected), 0u);
  EXPECT_EQ(late->connected, 0);
  // Without this the next walk would subscribe late a second time.
  known->onConnected = nullptr;
  EXPECT_EQ(Set(eConnected), 0u);
  EXPECT_EQ(late->connected, 1);

  EXPECT_EQ(subscription->Unsubscribe(known.get()), 0u);
  EXPECT_EQ(subscription->Unsubscribe(known.get()), yzo::eNotFound);
  // From inside its own notification, on the delivering thread, it cannot wait for itself: it is
  // released when that notification returns.
  late->onConnected = [&] { EXPECT_EQ(subscription->Unsubscribe(late.get()), yzo::eFalse); };
  EXPECT_EQ(Set(eConnected), 0u);
  EXPECT_EQ(late->connected, 2);
  // The variable holds one reference and this AddRef makes two, so the dispatcher has none left.
  // The message appears only if the check fails.
  EXPECT_EQ(late->AddRef(), 2u) << "the dispatcher still holds the subscriber";
  late->Release();
}

TEST_F(TrayState, UnsubscribeWaitsForTheRunningNotification) {
  fixtures::WaitProbe probe;
  ASSERT_TRUE(probe.Applied());
  auto waiter = yzo::MakeSimpleObject<Waiter>();
  ASSERT_EQ(subscription->Subscribe(waiter.get()), 0u);
  // The first event tells the test that the notification is running, the second keeps it running
  // until the test allows it to end.
  fixtures::Event entered, release;
  std::atomic<bool> returned{false};
  waiter->onConnected = [&] {
    entered.Set();
    release.Wait();
    returned = true;
  };
  std::thread notifier([&] { EXPECT_EQ(Set(eConnected), 0u); });
  ASSERT_TRUE(entered.Wait());

  std::atomic<bool> returnedFirst{false};
  std::thread unsubscriber;
  ASSERT_TRUE(probe.StartWaiting(unsubscriber, [&] {
    EXPECT_EQ(subscription->Unsubscribe(waiter.get()), 0u);
    // Copies the flag at the moment Unsubscribe returns. It is true only if the notification had
    // already got past its wait by then.
    returnedFirst = returned.load();
  }));
  // The unsubscriber waits; the dispatcher still holds the subscriber.
  EXPECT_EQ(waiter->AddRef(), 3u);
  // Gives back the probing reference. The count of 3 was the test's variable, the dispatcher and
  // the probe itself; after both threads end it must be 2.
  waiter->Release();
  release.Set();
  notifier.join();
  unsubscriber.join();
  EXPECT_TRUE(returnedFirst) << "Unsubscribe returned before the notification did";
  EXPECT_EQ(waiter->AddRef(), 2u) << "the dispatcher's reference was not given back";
  waiter->Release();
}

}  // namespace
