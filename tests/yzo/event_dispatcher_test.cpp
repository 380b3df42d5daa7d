#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "fixtures/wait_probe.h"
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
    EXPECT_EQ(owner->Unsubscribe(sink.get()), 0u);
    owner->Raise(4);
    EXPECT_EQ(sink->calls, 3);
  }
  EXPECT_EQ(destroyed, 1);  // the owner's destruction released what the list held
}

TEST(EventDispatcher2, FreeEntriesAreReusedAndParkedOnesAreNot) {
  auto owner = yzo::MakeSimpleObject<Owner>();
  auto first = yzo::MakeSimpleObject<Sink>();
  auto second = yzo::MakeSimpleObject<Sink>();
  auto third = yzo::MakeSimpleObject<Sink>();
  owner->Subscribe(first.get());
  owner->Unsubscribe(first.get());
  owner->Subscribe(second.get());
  EXPECT_EQ(owner->EntryCount(), 1u);
  // Unsubscribed during its own call, the entry waits for the call's end: a subscription made
  // meanwhile takes a new entry, and one made after the delivery takes the freed one.
  second->action = [&] {
    EXPECT_EQ(owner->Unsubscribe(second.get()), yzo::eFalse);
    owner->Subscribe(third.get());
    EXPECT_EQ(owner->EntryCount(), 2u);
  };
  owner->Raise(1);
  owner->Subscribe(first.get());
  EXPECT_EQ(owner->EntryCount(), 2u);
  owner->Raise(2);
  EXPECT_EQ(first->calls, 1);
  EXPECT_EQ(second->calls, 1);
  EXPECT_EQ(third->calls, 1);
}

TEST(EventDispatcher2, EntriesInUseCountParkedSubscribersUntilTheirCallEnds) {
  auto owner = yzo::MakeSimpleObject<Owner>();
  auto first = yzo::MakeSimpleObject<Sink>();
  auto second = yzo::MakeSimpleObject<Sink>();
  EXPECT_EQ(owner->CountEntriesInUse(), 0u);
  owner->Subscribe(first.get());
  owner->Subscribe(second.get());
  EXPECT_EQ(owner->CountEntriesInUse(), 2u);
  second->action = [&] {
    EXPECT_EQ(owner->Unsubscribe(second.get()), yzo::eFalse);
    EXPECT_EQ(owner->CountEntriesInUse(), 2u) << "pinned by this call";
  };
  owner->Raise(1);
  EXPECT_EQ(owner->CountEntriesInUse(), 1u);
  owner->Unsubscribe(first.get());
  EXPECT_EQ(owner->CountEntriesInUse(), 0u);
  EXPECT_EQ(owner->EntryCount(), 2u) << "free entries stay listed";
}

// Another thread's delivery is inside the subscriber's call; the waiting unsubscribe returns only
// after that call has returned.
TEST(EventDispatcher2, WaitingUnsubscribeWaitsForTheCallInFlight) {
  fixtures::WaitProbe probe;
  ASSERT_TRUE(probe.Applied());
  auto owner = yzo::MakeSimpleObject<Owner>();
  auto sink = yzo::MakeSimpleObject<Sink>();
  fixtures::Event entered, proceed;
  std::atomic<bool> returned{false};
  sink->action = [&] {
    entered.Set();
    proceed.Wait();
    returned = true;
  };
  owner->Subscribe(sink.get());
  std::thread delivery([&] { owner->Raise(1); });
  ASSERT_TRUE(entered.Wait());
  std::atomic<yzo::result_t> result{1};
  std::atomic<bool> callReturnedFirst{false};
  std::thread unsubscriber;
  const bool waited = probe.StartWaiting(unsubscriber, [&] {
    result = owner->UnsubscribeAndWait(sink.get());
    callReturnedFirst = returned.load();
  });
  proceed.Set();
  unsubscriber.join();
  delivery.join();
  EXPECT_TRUE(waited);
  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(callReturnedFirst);
}

// Subscribers a, b. While a's call runs, another thread unsubscribes b by waiting, and a's call
// waits for that: b is not being called, so the waiting unsubscribe returns at once.
TEST(EventDispatcher2, WaitingUnsubscribeOfALaterSubscriberDoesNotWaitForTheDelivery) {
  struct Scene {
    yzo::intrusive_ptr<Owner> owner = yzo::MakeSimpleObject<Owner>();
    yzo::intrusive_ptr<Sink> a = yzo::MakeSimpleObject<Sink>();
    yzo::intrusive_ptr<Sink> b = yzo::MakeSimpleObject<Sink>();
    std::atomic<yzo::result_t> result{1};
    bool returnedInTime = false;
  };
  auto scene = std::make_shared<Scene>();
  Scene* raw = scene.get();
  raw->a->action = [raw, weak = std::weak_ptr<Scene>(scene)] {
    // The unsubscriber shares the scene: if it hangs, it keeps what it uses.
    raw->returnedInTime = fixtures::FinishesInTime(
        [scene = weak.lock()] { scene->result = scene->owner->UnsubscribeAndWait(scene->b.get()); });
  };
  raw->owner->Subscribe(raw->a.get());
  raw->owner->Subscribe(raw->b.get());
  raw->owner->Raise(1);
  EXPECT_TRUE(raw->returnedInTime) << "the waiting unsubscribe waited for the whole delivery";
  EXPECT_EQ(raw->result, 0u);
  EXPECT_EQ(raw->b->calls, 0);
}

// Two deliveries on two threads are inside the same subscriber's call when it unsubscribes: its
// release follows the return of the later call.
TEST(EventDispatcher2, OverlappingDeliveriesReleaseAfterTheLastCall) {
  std::atomic<int> destroyed{0};
  auto owner = yzo::MakeSimpleObject<Owner>();
  auto* sink = new Sink(&destroyed);
  owner->Subscribe(sink);  // the list holds the only reference
  const yzo::unique_handle inside(::CreateSemaphoreW(nullptr, 0, 2, nullptr));
  const yzo::unique_handle proceed(::CreateSemaphoreW(nullptr, 0, 2, nullptr));
  sink->action = [&] {
    ::ReleaseSemaphore(inside.get(), 1, nullptr);
    fixtures::WaitFor(proceed.get());
  };
  fixtures::Event done[2];
  std::thread deliveries[2];
  for (int i = 0; i < 2; ++i) {
    deliveries[i] = std::thread([&, i] {
      owner->Raise(i);
      done[i].Set();
    });
  }
  ASSERT_TRUE(fixtures::WaitFor(inside.get()));
  ASSERT_TRUE(fixtures::WaitFor(inside.get()));
  EXPECT_EQ(owner->Unsubscribe(sink), yzo::eFalse);
  ::ReleaseSemaphore(proceed.get(), 1, nullptr);
  const HANDLE either[] = {done[0].get(), done[1].get()};
  EXPECT_LT(::WaitForMultipleObjects(2, either, FALSE, fixtures::kWatchdogMs), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(destroyed, 0);  // one delivery has ended, the other is still calling
  ::ReleaseSemaphore(proceed.get(), 1, nullptr);
  for (auto& d : deliveries) d.join();
  EXPECT_EQ(destroyed, 1);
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

// a's call raises again on the same thread; in that nested delivery b unsubscribes a by waiting.
// The outer delivery on this thread is calling a, so waiting would wait for itself.
TEST(EventDispatcher2, WaitingUnsubscribeInANestedDeliveryDoesNotWaitForItsOwnThread) {
  struct Scene {
    yzo::intrusive_ptr<Owner> owner = yzo::MakeSimpleObject<Owner>();
    std::atomic<int> destroyed{0};
    Sink* a = new Sink(&destroyed);
    yzo::intrusive_ptr<Sink> b = yzo::MakeSimpleObject<Sink>();
    std::atomic<yzo::result_t> inside{0};
    std::atomic<int> destroyedWhenNestedEnded{-1};
  };
  auto scene = std::make_shared<Scene>();
  Scene* raw = scene.get();
  raw->owner->Subscribe(raw->a);  // the list holds a's only reference
  raw->owner->Subscribe(raw->b.get());
  raw->a->action = [raw] {
    if (raw->a->calls != 1) return;
    raw->owner->Raise(2);
    raw->destroyedWhenNestedEnded = raw->destroyed.load();
  };
  raw->b->action = [raw] {
    if (raw->b->calls == 1) raw->inside = raw->owner->UnsubscribeAndWait(raw->a);
  };
  ASSERT_TRUE(fixtures::FinishesInTime([scene] { scene->owner->Raise(1); }));
  EXPECT_EQ(raw->inside, yzo::eFalse);
  EXPECT_EQ(raw->destroyedWhenNestedEnded, 0);
  EXPECT_EQ(raw->destroyed, 1);
}

// Deliveries on several threads while other threads subscribe and unsubscribe (waiting or not),
// reusing entries. A subscriber counts the references it is given; the list must hold one for
// each call it receives, and everything is released at the end.
TEST(EventDispatcher2, DeliveriesRaceSubscriptionsSafely) {
  // The churners go on until a delivery has met a subscriber: on a loaded machine the delivery
  // threads may not get a turn within the fixed rounds.
  static std::atomic<int> anyCalls;
  anyCalls = 0;
  class Counted : public yzo::SimpleObjectBase<ISampleEvents> {
   public:
    std::uint32_t AddRef() override {
      ++refs;
      return SimpleObjectBase::AddRef();
    }
    std::uint32_t Release() override {
      --refs;
      return SimpleObjectBase::Release();
    }
    yzo::result_t OnSample(const int&) override {
      ++calls;
      ++anyCalls;
      if (refs < 2) ++unheldCalls;  // one reference is the test's own
      return 0;
    }
    std::atomic<int> refs{0};
    std::atomic<int> calls{0};
    std::atomic<int> unheldCalls{0};
  };
  constexpr int kDeliveries = 3, kChurners = 2, kPerChurner = 6, kRounds = 20000;
  auto owner = yzo::MakeSimpleObject<Owner>();
  std::vector<yzo::intrusive_ptr<Counted>> pool;
  for (int i = 0; i < kChurners * kPerChurner; ++i) pool.push_back(yzo::MakeSimpleObject<Counted>());
  std::atomic<bool> stop{false};
  const yzo::unique_handle running(::CreateSemaphoreW(nullptr, 0, kDeliveries, nullptr));
  std::vector<std::thread> deliveries;
  for (int d = 0; d < kDeliveries; ++d) {
    deliveries.emplace_back([&] {
      ::ReleaseSemaphore(running.get(), 1, nullptr);
      while (!stop) owner->Raise(0);
    });
  }
  for (int d = 0; d < kDeliveries; ++d) EXPECT_TRUE(fixtures::WaitFor(running.get()));
  std::atomic<int> waited{0};
  std::vector<std::thread> churners;
  for (int c = 0; c < kChurners; ++c) {
    churners.emplace_back([&, c] {
      std::minstd_rand random(c + 1);
      std::vector<bool> listed(kPerChurner, false);
      for (int round = 0; round < kRounds || anyCalls == 0; ++round) {
        const int i = static_cast<int>(random() % kPerChurner);
        ISampleEvents* s = pool[c * kPerChurner + i].get();
        if (!listed[i]) {
          EXPECT_EQ(owner->Subscribe(s), 0u);
        } else if (random() % 2) {
          EXPECT_EQ(owner->UnsubscribeAndWait(s), 0u);
          ++waited;
        } else {
          EXPECT_NE(owner->Unsubscribe(s), yzo::eNotFound);
        }
        listed[i] = !listed[i];
      }
      for (int i = 0; i < kPerChurner; ++i)
        if (listed[i]) owner->UnsubscribeAndWait(pool[c * kPerChurner + i].get());
    });
  }
  for (auto& t : churners) t.join();
  stop = true;
  for (auto& t : deliveries) t.join();
  int calls = 0;
  for (const auto& s : pool) {
    EXPECT_EQ(s->unheldCalls, 0);
    EXPECT_EQ(s->refs, 1);  // only the pool's own: every list reference was released once
    calls += s->calls;
  }
  EXPECT_GT(calls, 0);
  EXPECT_GT(waited, 0);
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
