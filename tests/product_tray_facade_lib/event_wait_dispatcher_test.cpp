#include "product_tray_facade_lib/event_wait_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "fixtures/wait_probe.h"
#include "host/windows/import_patch.h"

namespace {

struct IPing : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0e000101;
  virtual yzo::result_t OnPing() = 0;
};
struct IPingSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0e000102;
  virtual yzo::result_t Subscribe(IPing* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IPing* subscriber) = 0;
};

class Pinged : public yzo::SimpleObjectBase<IPing> {
 public:
  yzo::result_t OnPing() override {
    ++calls;
    if (action) action();
    return yzo::eOk;
  }
  std::uint32_t Refs() {
    AddRef();
    return Release();
  }
  std::atomic<int> calls{0};
  std::function<void()> action;
};

class Source : public yzo::SimpleObjectBase<product::facade::tray::EventWaitDispatcher<IPingSubscription, IPing>> {
 public:
  void Raise() {
    ForEachSubscriber([](IPing* subscriber) { subscriber->OnPing(); });
  }
};

// A call of a subscriber that runs on a raising thread of its own until released.
struct HeldCall {
  fixtures::Event entered, release;
  std::atomic<bool> returned{false};
  std::thread raiser;
};

class EventWaitDispatcher : public ::testing::Test {
 protected:
  // Raises on call.raiser, where pinged's call waits for call.release; returns once it runs.
  void RaiseAndHold(Pinged& pinged, HeldCall& call) {
    pinged.action = [&call] {
      call.entered.Set();
      call.release.Wait();
      call.returned = true;
    };
    call.raiser = std::thread([this] { m_source->Raise(); });
    ASSERT_TRUE(call.entered.Wait());
  }

  yzo::intrusive_ptr<Source> m_source = yzo::MakeSimpleObject<Source>();
  // Unsubscribe as the subscription interface offers it.
  IPingSubscription* Subscription() { return m_source.get(); }
};

TEST_F(EventWaitDispatcher, UnknownSubscribersAndTheEntryLeftFree) {
  auto pinged = yzo::MakeSimpleObject<Pinged>();
  EXPECT_EQ(Subscription()->Unsubscribe(pinged.get()), yzo::eNotFound);
  ASSERT_EQ(Subscription()->Subscribe(pinged.get()), yzo::eOk);
  EXPECT_EQ(pinged->Refs(), 2u);
  EXPECT_EQ(Subscription()->Unsubscribe(pinged.get()), yzo::eOk);
  EXPECT_EQ(pinged->Refs(), 1u);
  EXPECT_EQ(Subscription()->Unsubscribe(pinged.get()), yzo::eNotFound);
  m_source->Raise();
  EXPECT_EQ(pinged->calls, 0);
  ASSERT_EQ(Subscription()->Subscribe(pinged.get()), yzo::eOk);
  EXPECT_EQ(m_source->EntryCount(), 1u);
}

// Unsubscribe on another thread returns only once the running call has returned, and then the
// list holds no reference any more.
TEST_F(EventWaitDispatcher, UnsubscribeWaitsForTheCallThatRuns) {
  fixtures::WaitProbe probe;
  ASSERT_TRUE(probe.Applied());
  auto pinged = yzo::MakeSimpleObject<Pinged>();
  ASSERT_EQ(Subscription()->Subscribe(pinged.get()), yzo::eOk);
  HeldCall call;
  RaiseAndHold(*pinged, call);

  std::atomic<bool> returnedAfterTheCall{false};
  std::thread unsubscriber;
  ASSERT_TRUE(probe.StartWaiting(unsubscriber, [&] {
    EXPECT_EQ(Subscription()->Unsubscribe(pinged.get()), yzo::eOk);
    returnedAfterTheCall = call.returned.load();
  }));
  EXPECT_EQ(pinged->Refs(), 2u);  // the unsubscriber waits; the list's reference is still held
  call.release.Set();
  call.raiser.join();
  unsubscriber.join();
  EXPECT_TRUE(returnedAfterTheCall);
  EXPECT_EQ(pinged->Refs(), 1u);
}

// Only the subscriber's own call is waited for: a call of an earlier subscriber that waits for
// the unsubscription of a later one does not hold that unsubscription up.
TEST_F(EventWaitDispatcher, UnsubscribeDoesNotWaitForCallsOfOtherSubscribers) {
  auto first = yzo::MakeSimpleObject<Pinged>();
  auto later = yzo::MakeSimpleObject<Pinged>();
  ASSERT_EQ(Subscription()->Subscribe(first.get()), yzo::eOk);
  ASSERT_EQ(Subscription()->Subscribe(later.get()), yzo::eOk);
  bool unsubscribed = false;
  first->action = [&] {
    unsubscribed = fixtures::FinishesInTime([source = m_source, later] {
      EXPECT_EQ(static_cast<IPingSubscription*>(source.get())->Unsubscribe(later.get()), yzo::eOk);
    });
  };
  m_source->Raise();
  EXPECT_TRUE(unsubscribed);
  EXPECT_EQ(later->calls, 0);
  EXPECT_EQ(later->Refs(), 1u);
}

// From inside its own call, on the delivering thread, it cannot wait for itself: 1, and the
// release follows the call.
TEST_F(EventWaitDispatcher, UnsubscribeFromItsOwnCallIsDeferred) {
  auto pinged = yzo::MakeSimpleObject<Pinged>();
  ASSERT_EQ(Subscription()->Subscribe(pinged.get()), yzo::eOk);
  std::uint32_t refsInside = 0;
  pinged->action = [&] {
    EXPECT_EQ(Subscription()->Unsubscribe(pinged.get()), yzo::eFalse);
    refsInside = pinged->Refs();
  };
  m_source->Raise();
  EXPECT_EQ(refsInside, 2u);
  EXPECT_EQ(pinged->Refs(), 1u);
  m_source->Raise();
  EXPECT_EQ(pinged->calls, 1);
}

// This program's CreateEventW fails on the watched thread, whose SwitchToThread calls signal
// Yielding().
class NoEventProbe {
 public:
  NoEventProbe() {
    m_create = refhost::ImportPatch::Apply(::GetModuleHandleW(nullptr), "kernel32.dll", "CreateEventW",
                                           reinterpret_cast<void*>(&Create));
    if (m_create) s_create = reinterpret_cast<decltype(&::CreateEventW)>(m_create->original());
    m_yield = refhost::ImportPatch::Apply(::GetModuleHandleW(nullptr), "kernel32.dll", "SwitchToThread",
                                          reinterpret_cast<void*>(&SwitchProbe));
    if (m_yield) s_yield = reinterpret_cast<decltype(&::SwitchToThread)>(m_yield->original());
  }
  ~NoEventProbe() { s_watched = 0; }
  bool Applied() const noexcept { return m_create && m_yield; }
  void WatchCurrentThread() noexcept { s_watched = ::GetCurrentThreadId(); }
  HANDLE Yielding() const noexcept { return s_yielding.get(); }

 private:
  static HANDLE WINAPI Create(LPSECURITY_ATTRIBUTES attributes, BOOL manual, BOOL initial, LPCWSTR name) {
    if (s_watched == ::GetCurrentThreadId()) {
      ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    return s_create(attributes, manual, initial, name);
  }
  static BOOL WINAPI SwitchProbe() {
    if (s_watched == ::GetCurrentThreadId()) s_yielding.Set();
    return s_yield();
  }

  static inline std::atomic<DWORD> s_watched{0};
  static inline fixtures::Event s_yielding;
  static inline decltype(&::CreateEventW) s_create = nullptr;
  static inline decltype(&::SwitchToThread) s_yield = nullptr;
  std::optional<refhost::ImportPatch> m_create, m_yield;
};

// Without its wait event the unsubscription still returns only once the running call has
// returned: it yields until then.
TEST_F(EventWaitDispatcher, UnsubscribeWithoutAWaitEventStillWaitsForTheCallThatRuns) {
  NoEventProbe probe;
  ASSERT_TRUE(probe.Applied());
  auto pinged = yzo::MakeSimpleObject<Pinged>();
  ASSERT_EQ(Subscription()->Subscribe(pinged.get()), yzo::eOk);
  HeldCall call;
  RaiseAndHold(*pinged, call);

  fixtures::Event returned;
  std::atomic<bool> returnedAfterTheCall{false};
  std::atomic<yzo::result_t> result{0x80000001};
  std::thread unsubscriber([&] {
    probe.WatchCurrentThread();
    result = Subscription()->Unsubscribe(pinged.get());
    returnedAfterTheCall = call.returned.load();
    returned.Set();
  });
  // It returns at once, or it yields until the call has returned.
  const HANDLE either[] = {returned.get(), probe.Yielding()};
  EXPECT_NE(::WaitForMultipleObjects(2, either, FALSE, fixtures::kWatchdogMs), static_cast<DWORD>(WAIT_TIMEOUT));
  call.release.Set();
  call.raiser.join();
  unsubscriber.join();
  EXPECT_EQ(result, yzo::eOk);
  EXPECT_TRUE(returnedAfterTheCall) << "the unsubscription returned while the call still ran";
  EXPECT_EQ(pinged->Refs(), 1u);
}

}  // namespace
