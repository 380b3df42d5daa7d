#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "yzo/event_dispatcher.h"
#include "yzo/event_subscriber.h"
#include "yzo/unique_any.h"

namespace {

struct ISampleEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0e000001;
  virtual yzo::result_t OnSample(const int& value) = 0;
};
struct ISampleEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0e000002;
  virtual yzo::result_t Subscribe(ISampleEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(ISampleEvents* subscriber) = 0;
};

using Dispatcher = yzo::EventDispatcher2<ISampleEventsSubscription, ISampleEvents>;

// A subscriber that counts its references and runs an action inside its event call.
class Sink : public yzo::SimpleObjectBase<ISampleEvents> {
 public:
  explicit Sink(std::atomic<int>* destroyed = nullptr) : m_destroyed(destroyed) {}
  ~Sink() override {
    if (m_destroyed) ++*m_destroyed;
  }
  yzo::result_t OnSample(const int& value) override {
    ++calls;
    last = value;
    if (action) action();
    return 0;
  }
  std::atomic<int> calls{0};
  int last = 0;
  std::function<void()> action;

 private:
  std::atomic<int>* m_destroyed;
};

class Owner : public yzo::SimpleObjectBase<Dispatcher> {
 public:
  void Raise(int value) {
    ForEachSubscriber([&](ISampleEvents* s) { s->OnSample(value); });
  }
};

TEST(EventDispatcher2, UnknownAndRepeatedUnsubscribe) {
  auto owner = yzo::MakeSimpleObject<Owner>();
  auto sink = yzo::MakeSimpleObject<Sink>();
  EXPECT_EQ(owner->Unsubscribe(sink.get()), yzo::eNotFound);
  ASSERT_EQ(owner->Subscribe(sink.get()), 0u);
  owner->Raise(5);
  EXPECT_EQ(sink->last, 5);
  EXPECT_EQ(owner->Unsubscribe(sink.get()), 0u);
  EXPECT_EQ(owner->Unsubscribe(sink.get()), yzo::eNotFound);
  owner->Raise(6);
  EXPECT_EQ(sink->calls, 1);
}

TEST(EventDispatcher2, SubscriberUnsubscribingItselfIsReleasedAfterItsCall) {
  std::atomic<int> destroyed{0};
  auto owner = yzo::MakeSimpleObject<Owner>();
  auto* sink = new Sink(&destroyed);
  ASSERT_EQ(owner->Subscribe(sink), 0u);  // the list holds the only reference
  yzo::result_t inside = 0;
  sink->action = [&] {
    inside = owner->Unsubscribe(sink);
    EXPECT_EQ(destroyed, 0);  // still pinned by this delivery
  };
  owner->Raise(1);
  EXPECT_EQ(inside, yzo::eFalse);
  EXPECT_EQ(destroyed, 1);
  owner->Raise(2);  // nobody left to call
}

TEST(EventDispatcher2, SubscribersAddedDuringADeliveryWaitForTheNextOne) {
  auto owner = yzo::MakeSimpleObject<Owner>();
  auto first = yzo::MakeSimpleObject<Sink>();
  auto late = yzo::MakeSimpleObject<Sink>();
  first->action = [&] {
    if (first->calls == 1) owner->Subscribe(late.get());
  };
  owner->Subscribe(first.get());
  owner->Raise(1);
  EXPECT_EQ(late->calls, 0);
  owner->Raise(2);
  EXPECT_EQ(late->calls, 1);
  EXPECT_EQ(first->calls, 2);
}

TEST(EventDispatcher2, DoubleSubscriptionDeliversTwiceAndReleasesEverything) {
  std::atomic<int> destroyed{0};
  {
    auto owner = yzo::MakeSimpleObject<Owner>();
    auto sink = yzo::MakeSimpleObject<Sink>(&destroyed);
    owner->Subscribe(sink.get());
    owner->Subscribe(sink.get());
    owner->Raise(3);
    EXPECT_EQ(sink->calls, 2);
    // Free entries are reused: a new subscription after an unsubscribe is delivered once more.
    EXPECT_EQ(owner->Unsubscribe(sink.get()), 0u);
    owner->Subscribe(sink.get());
    owner->Raise(4);
    EXPECT_EQ(sink->calls, 4);
  }
  EXPECT_EQ(destroyed, 1);  // the owner's destruction released what the list held
}

TEST(EventDispatcher2, WaitingUnsubscribeWaitsForOtherThreadsDelivery) {
  auto owner = yzo::MakeSimpleObject<Owner>();
  auto sink = yzo::MakeSimpleObject<Sink>();
  const yzo::unique_handle entered(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const yzo::unique_handle proceed(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<bool> finished{false};
  sink->action = [&] {
    ::SetEvent(entered.get());
    ::WaitForSingleObject(proceed.get(), INFINITE);
    finished = true;
  };
  owner->Subscribe(sink.get());
  std::thread delivery([&] { owner->Raise(1); });
  ::WaitForSingleObject(entered.get(), INFINITE);
  std::thread release([&] {
    ::Sleep(50);
    ::SetEvent(proceed.get());
  });
  EXPECT_EQ(owner->UnsubscribeAndWait(sink.get()), 0u);
  EXPECT_TRUE(finished);  // returned only after the delivery left the subscriber
  delivery.join();
  release.join();
}

TEST(EventDispatcher2, WaitingUnsubscribeFromInsideTheEventDoesNotWaitForItself) {
  std::atomic<int> destroyed{0};
  auto owner = yzo::MakeSimpleObject<Owner>();
  auto* sink = new Sink(&destroyed);
  owner->Subscribe(sink);
  yzo::result_t inside = 0;
  sink->action = [&] { inside = owner->UnsubscribeAndWait(sink); };
  owner->Raise(1);
  EXPECT_EQ(inside, yzo::eFalse);
  EXPECT_EQ(destroyed, 1);
}

struct IValueEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0e000003;
  virtual yzo::result_t OnValueChanged(const int& value) = 0;
};
struct IValueEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0e000004;
  virtual yzo::result_t Subscribe(IValueEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IValueEvents* subscriber) = 0;
};
class ValueSink : public yzo::SimpleObjectBase<IValueEvents> {
 public:
  yzo::result_t OnValueChanged(const int& value) override {
    values.push_back(value);
    return 0;
  }
  std::vector<int> values;
};
class ValueOwner
    : public yzo::SimpleObjectBase<
          product::facade::TValueNotifier<int, IValueEventsSubscription, IValueEvents, &IValueEvents::OnValueChanged>> {};

TEST(TValueNotifier, RaisesOnlyOnChange) {
  auto owner = yzo::MakeSimpleObject<ValueOwner>();
  auto sink = yzo::MakeSimpleObject<ValueSink>();
  owner->Subscribe(sink.get());
  owner->SetValue(0);
  owner->SetValue(7);
  owner->SetValue(7);
  owner->SetValue(8);
  EXPECT_EQ(sink->values, (std::vector<int>{7, 8}));
  EXPECT_EQ(owner->GetValue(), 8);
}

}  // namespace

namespace {

TEST(EventSubscriber, HoldsOneSubscriptionAndUndoesIt) {
  auto owner = yzo::MakeSimpleObject<Owner>();
  auto sink = yzo::MakeSimpleObject<Sink>();
  {
    yzo::EventSubscriber<ISampleEventsSubscription, ISampleEvents> subscription;
    EXPECT_EQ(subscription.Unsubscribe(), 0u);  // nothing held
    ASSERT_EQ(subscription.Subscribe(owner.get(), sink.get()), 0u);
    EXPECT_EQ(subscription.Subscribe(owner.get(), sink.get()), yzo::eAlreadyDone);
    owner->Raise(1);
    EXPECT_EQ(sink->calls, 1);  // subscribed once
    EXPECT_EQ(subscription.Unsubscribe(), 0u);
    owner->Raise(2);
    EXPECT_EQ(sink->calls, 1);
    ASSERT_EQ(subscription.Subscribe(owner.get(), sink.get()), 0u);
  }  // the destructor unsubscribes
  owner->Raise(3);
  EXPECT_EQ(sink->calls, 1);
  EXPECT_EQ(owner->Subscribe(nullptr), yzo::eInvalidArgument);
}

}  // namespace
