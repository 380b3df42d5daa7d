// The screen-saver dispatcher and the system idle state through the real DLL: the idle state
// follows the host's locked sessions and the screen saver that a tray reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contracts/session_service.h"
#include "contracts/system_idle_state.h"
#include "module_fixture.h"

namespace {

using namespace product::facade;
using Operation = refhost::SessionService::Operation;

constexpr yzo::clsid_t kIdleDispatcher = 0x34b6fdd8;
constexpr yzo::clsid_t kScreenSaverDispatcher = 0x87be5df3;

// One listener hears both kinds of events in a single log, so their order can be checked, and it
// answers every event with the result it was made with.
class Listener final : public refhost::HostObject<ISystemIdleStateEvents, IScreenSaverStateEvents> {
 public:
  explicit Listener(yzo::result_t answer = 0) : m_answer(answer) {}
  yzo::result_t OnSystemIdleStart() override { return Hear("idle"); }
  yzo::result_t OnSystemIdleStop() override { return Hear("busy"); }
  yzo::result_t OnScreenSaverStart() override { return Hear("saver on"); }
  yzo::result_t OnScreenSaverStop() override { return Hear("saver off"); }
  // Taking the log also empties it, so each check sees just the events since the previous one.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
  std::vector<std::string> log;

 private:
  yzo::result_t Hear(const char* what) {
    log.push_back(what);
    return m_answer;
  }
  yzo::result_t m_answer;
};

class IdleStateRoad : public ModuleClassTest {
 protected:
  void SetUp() override {
    // Ann is locked and Bob is not, so the system starts busy, and locking Bob alone is enough to
    // make it idle.
    host.sessions().SetSessions({{1, u"Ann", true}, {2, u"Bob", false}});
    saver = Create<product_platform::IScreenSaverState>(kScreenSaverDispatcher);
    ASSERT_TRUE(saver) << std::hex << lastResult;
    // The idle dispatcher finds its screen-saver source through the locator while it is being
    // created, so this must come before MakeIdle.
    host.locator().Register(IScreenSaverStateEventsSubscription::iid,
                            As<IScreenSaverStateEventsSubscription>(saver.get()).get());
  }
  void Release() override {
    // The idle dispatcher is a subscriber of the screen-saver dispatcher and of the sessions, so
    // it goes before its sources. The checks below then show that no subscription or listener
    // reference has outlived it.
    idle.reset();
    host.locator().Unregister(IScreenSaverStateEventsSubscription::iid);
    saver.reset();
    EXPECT_EQ(host.sessions().Subscribers(), 0u);
    EXPECT_EQ(first->RefCount(), 1u);
    EXPECT_EQ(second->RefCount(), 1u);
  }
  // This is kept out of SetUp because the dispatcher reads the sessions at its creation: a test
  // sets its sessions and failures first and calls this afterwards.
  void MakeIdle() {
    idle = Create<ISystemIdleStateEventsSubscription>(kIdleDispatcher);
    ASSERT_TRUE(idle) << std::hex << lastResult;
  }

  refhost::Ref<product_platform::IScreenSaverState> saver;
  refhost::Ref<ISystemIdleStateEventsSubscription> idle;
  // This listener answers each event with a failure. The tests subscribe it ahead of the second
  // one, which must still hear everything.
  refhost::Ref<Listener> first = refhost::Make<Listener>(0x80000046);
  refhost::Ref<Listener> second = refhost::Make<Listener>();
};

TEST_F(IdleStateRoad, IdleFollowsTheScreenSaverAndTheLockedSessions) {
  MakeIdle();
  ASSERT_EQ(idle->Subscribe(first.get()), 0u);
  ASSERT_EQ(idle->Subscribe(second.get()), 0u);
  // A new subscriber is told the current state at once, without waiting for a change.
  EXPECT_EQ(first->Take(), std::vector<std::string>{"busy"});
  EXPECT_EQ(second->Take(), std::vector<std::string>{"busy"});

  ASSERT_EQ(saver->SetScreenSaverState(true), 0u);
  ASSERT_EQ(saver->SetScreenSaverState(true), 0u);
  EXPECT_EQ(first->Take(), std::vector<std::string>{"idle"}) << "only changes are announced";
  EXPECT_EQ(second->Take(), std::vector<std::string>{"idle"});
  // The first listener's log is not taken here, so it gathers this "busy" and the next two events
  // until the check of all three further down.
  ASSERT_EQ(saver->SetScreenSaverState(false), 0u);
  EXPECT_EQ(second->Take(), std::vector<std::string>{"busy"});

  // Ann has been locked from the start, so Bob's lock leaves no unlocked session, and the system
  // is idle without a screen saver.
  host.sessions().SetLocked(2, true);
  EXPECT_EQ(second->Take(), std::vector<std::string>{"idle"});
  // Every session locked: the screen saver stopping changes nothing.
  ASSERT_EQ(saver->SetScreenSaverState(false), 0u);
  EXPECT_TRUE(second->Take().empty());
  host.sessions().SetLocked(1, false);
  EXPECT_EQ(second->Take(), std::vector<std::string>{"busy"});
  EXPECT_EQ(first->Take(), (std::vector<std::string>{"busy", "idle", "busy"}));
  EXPECT_TRUE(Traced(700,
                     "[product::facade::SystemIdleStateEventsDispatcher::SystemIdleStateEventsDispatcherImpl::"
                     "SetState] old state = 1; new state = 0"));

  ASSERT_EQ(idle->Unsubscribe(second.get()), 0u);
  // Bob is still locked, so locking Ann is a real change from busy to idle, and the silence can
  // only come from the ended subscription.
  host.sessions().SetLocked(1, true);
  EXPECT_TRUE(second->Take().empty());
  EXPECT_EQ(idle->Unsubscribe(second.get()), 0x8000004cu);
  EXPECT_EQ(idle->Subscribe(nullptr), 0x80000046u);
}

TEST_F(IdleStateRoad, TheScreenSaverDispatcherAnnouncesEveryCall) {
  ASSERT_EQ(As<IScreenSaverStateEventsSubscription>(saver.get())->Subscribe(second.get()), 0u);
  ASSERT_EQ(saver->SetScreenSaverState(true), 0u);
  ASSERT_EQ(saver->SetScreenSaverState(true), 0u);
  ASSERT_EQ(saver->SetScreenSaverState(false), 0u);
  // The log starts with the first call's event: unlike the idle subscription, this one reports no
  // current state on subscribing. The repeated "on" is passed on as well.
  EXPECT_EQ(second->Take(), (std::vector<std::string>{"saver on", "saver on", "saver off"}));
  EXPECT_TRUE(Traced(700,
                     "[product::facade::ScreenSaverStateDispatcher::SetScreenSaverState] screen saver is "
                     "running = true"));
  ASSERT_EQ(As<IScreenSaverStateEventsSubscription>(saver.get())->Unsubscribe(second.get()), 0u);
}

TEST_F(IdleStateRoad, WithoutUnlockedSessionsTheSystemStartsIdle) {
  for (const auto& sessions : {std::vector<refhost::SessionService::Session>{},
                               std::vector<refhost::SessionService::Session>{{1, u"Ann", true}}}) {
    // The sessions are replaced before the dispatcher is made, since its starting state comes from
    // them. It is dropped at the end of each round so that the next round starts afresh.
    host.sessions().SetSessions(sessions);
    MakeIdle();
    ASSERT_EQ(idle->Subscribe(second.get()), 0u);
    EXPECT_EQ(second->Take(), std::vector<std::string>{"idle"});
    ASSERT_EQ(idle->Unsubscribe(second.get()), 0u);
    idle.reset();
  }
}

TEST_F(IdleStateRoad, ASessionWhoseLockCannotBeAskedCountsAsLocked) {
  host.sessions().SetSessions({{2, u"Bob", false}});
  // Bob is unlocked, but the question about his lock fails, so no session is known to be unlocked
  // and the system counts as idle.
  host.sessions().failures()[Operation::kLocked].FailAll(0x80000045);
  MakeIdle();
  ASSERT_EQ(idle->Subscribe(second.get()), 0u);
  EXPECT_EQ(second->Take(), std::vector<std::string>{"idle"});
  EXPECT_TRUE(Traced(300,
                     "[product::facade::SystemIdleStateEventsDispatcher::SystemIdleStateEventsDispatcherImpl::"
                     "IsExistUnLockedSession] "));
  host.sessions().failures().Stop();
  // This raises the signal without changing Bob's lock, which was open all along. The dispatcher
  // asks again, now gets an answer and turns busy.
  host.sessions().NotifySessionChange(WTS_SESSION_UNLOCK, 2);
  EXPECT_EQ(second->Take(), std::vector<std::string>{"busy"});

  // A failed enumeration fails the signal and leaves the state as it was.
  host.sessions().failures()[Operation::kEnumerate].FailAll(0x80000045);
  EXPECT_EQ(saver->SetScreenSaverState(true), 0u) << "the screen-saver dispatcher ignores its subscribers' answers";
  host.sessions().failures().Stop();
  // With a working enumeration the running screen saver would have announced "idle"; the failed
  // one leaves the state at busy, and nobody is told.
  EXPECT_TRUE(second->Take().empty());
  EXPECT_TRUE(Traced(300, "At system_idle_state_events_dispatcher(107)"));
  ASSERT_EQ(idle->Unsubscribe(second.get()), 0u);
}

TEST_F(IdleStateRoad, CreationFailsWithoutItsSourcesAndLeavesNoSubscription) {
  host.sessions().failures()[Operation::kSubscribe].FailAll(0x80000045);
  EXPECT_FALSE(Create<ISystemIdleStateEventsSubscription>(kIdleDispatcher));
  EXPECT_EQ(lastResult, 0x80000045u);
  EXPECT_TRUE(Traced(300, "At system_idle_state_events_dispatcher(160)"));
  host.sessions().failures().Stop();

  host.locator().Absent(IScreenSaverStateEventsSubscription::iid);
  EXPECT_FALSE(Create<ISystemIdleStateEventsSubscription>(kIdleDispatcher));
  EXPECT_EQ(lastResult, 0x8000004cu);
  EXPECT_TRUE(Traced(300, "At system_idle_state_events_dispatcher(161)"));
  // Neither failed creation may leave the session service with a subscriber that is already gone.
  EXPECT_EQ(host.sessions().Subscribers(), 0u);

  // The screen-saver source is still absent here, yet the enumeration's code is reported and not
  // 0x8000004c, so the sessions are enumerated before that source is looked up.
  host.sessions().failures()[Operation::kEnumerate].FailAll(0x80000045);
  EXPECT_FALSE(Create<ISystemIdleStateEventsSubscription>(kIdleDispatcher));
  EXPECT_EQ(lastResult, 0x80000045u);
  host.sessions().failures().Stop();
}

}  // namespace
