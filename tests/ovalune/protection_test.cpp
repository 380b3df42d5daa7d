// The protection manager through the real DLL: the confirmed pause stops "Protection" and
// "Controls" in the reference runtime and tells the subscribers, a timed pause has the runtime run
// them again, and the confirmation, the permission and the password protection decide as they
// should.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contracts/protection_pause.h"
#include "host/legacy/task_manager.h"
#include "module_fixture.h"

namespace {

using namespace product_platform;
using product::facade::tray::IProtectionManager;
using refhost::legacy::StateRequest;

constexpr yzo::clsid_t kProtectionManager = 0x30f6d246;
// Values of a profile's kState word. Running and paused both contain the bit 0x100000 and stopped
// does not, which is what separates them in IsRunning.
constexpr std::uint32_t kRunning = 0x300031, kStopped = 0x94, kPaused = 0x100062;
// Requests, not states. 0x800004 is the plain stop 4 with the bit 0x800000 added and appears as
// 8388612 in the decimal request strings.
constexpr std::uint32_t kStop = 4, kStopForced = 0x800004, kRun = 1;

// Counts the pause events. The private destructor rules out instances on the stack, so the
// object's life is left to its reference count.
class Subscriber final : public refhost::HostObject<IProtectionPausedEvents> {
 public:
  yzo::result_t OnProtectionPaused() override {
    ++calls;
    return 0;
  }
  int calls = 0;

 private:
  ~Subscriber() override = default;
};

// The module's object is used through its pause, subscription and manager interfaces, while the
// reference runtime plays the two profiles. A test drives the former and reads requests, states
// and subscriber calls from the latter.
class ProtectionPause : public ModuleClassTest {
 protected:
  void SetUp() override {
    tm().RemoveAllProfiles();
    tm().AddProfile({"Protection", u"protection", kRunning});
    tm().AddProfile({"Controls", u"controls", kRunning});
    tm().WaitIdle();
    // Remembers the length of the request log once the runtime is idle. NewRequests starts from
    // here and leaves out anything logged by the setup.
    initialRequests = tm().Requests().size();
    facade = Create<IProtectionPauseFacade>(kProtectionManager);
    ASSERT_TRUE(facade) << std::hex << lastResult;
    subscription = As<IProtectionPausedEventsSubscription>(facade.get());
    ASSERT_TRUE(subscription);
    ASSERT_EQ(subscription->Subscribe(subscriber.get()), 0u);
  }
  void Release() override {
    // One test drops the subscription itself, and Release must then not call through an empty
    // reference.
    if (subscription) {
      EXPECT_EQ(subscription->Unsubscribe(subscriber.get()), 0u);
    }
    subscription.reset();
    facade.reset();
    EXPECT_EQ(subscriber->RefCount(), 1u);
  }

  refhost::legacy::TaskManager& tm() const { return host.legacy().taskManager(); }
  // Requests are carried out by the runtime in its own time, so tests call WaitIdle before they
  // read a state that a request should have changed.
  std::uint32_t State(const char* name) const { return tm().Word(name, refhost::legacy::profile_offset::kState); }
  // The requests sent since the test began, as "name request delay".
  std::vector<std::string> NewRequests() const {
    // The delay is part of the text: "Controls 1 300" is a run request for Controls that is due
    // after 300.
    std::vector<std::string> out;
    const auto all = tm().Requests();
    for (std::size_t i = initialRequests; i < all.size(); ++i)
      out.push_back(all[i].profile + " " + std::to_string(all[i].request) + " " + std::to_string(all[i].delay));
    return out;
  }

  refhost::Ref<IProtectionPauseFacade> facade;
  refhost::Ref<IProtectionPausedEventsSubscription> subscription;
  refhost::Ref<Subscriber> subscriber = refhost::Make<Subscriber>();
  std::size_t initialRequests = 0;
};

TEST_F(ProtectionPause, AConfirmedPauseStopsBothProfilesAndTellsTheSubscribers) {
  EXPECT_EQ(facade->CanBeUsed(), 0u);
  // The first argument asks for the user's confirmation; the empty second one gives no time to
  // resume.
  ASSERT_EQ(facade->Pause(true, {}), 0u);
  tm().WaitIdle();
  EXPECT_EQ(NewRequests(), (std::vector<std::string>{"Protection 4 0", "Controls 4 0"}));
  EXPECT_EQ(State("Protection"), kStopped);
  EXPECT_EQ(State("Controls"), kStopped);
  EXPECT_EQ(subscriber->calls, 1);
  // The desktop was asked exactly once, with reason 1015. A second question would add another
  // entry.
  EXPECT_EQ(host.pauseServices().secureDesktop->Reasons(), std::vector<std::uint32_t>{1015});
  // Paused protection is not paused again.
  EXPECT_EQ(facade->IsRunning(), 1u);
  EXPECT_EQ(facade->Pause(true, {}), 0x80000067u);
  ASSERT_EQ(facade->Resume(), 0u);
  tm().WaitIdle();
  EXPECT_EQ(State("Protection"), kRunning);
  EXPECT_EQ(State("Controls"), kRunning);
}

TEST_F(ProtectionPause, ATimedPauseHasTheRuntimeRunTheProfilesAgain) {
  // No confirmation is asked for here. Each profile gets its stop and then at once a run delayed
  // by 300, so the runtime does the resuming and not the manager.
  ASSERT_EQ(facade->Pause(false, {300, true}), 0u);
  tm().WaitIdle();
  EXPECT_EQ(NewRequests(),
            (std::vector<std::string>{"Protection 4 0", "Protection 1 300", "Controls 4 0", "Controls 1 300"}));
  EXPECT_EQ(State("Protection"), kStopped);
  // Carries out the delayed runs now, so the test does not wait for the delay to pass.
  tm().RunDelayedRequests();
  tm().WaitIdle();
  EXPECT_EQ(State("Protection"), kRunning);
  EXPECT_EQ(State("Controls"), kRunning);
  // The subscribers heard of the pause; the return to running added no second call.
  EXPECT_EQ(subscriber->calls, 1);

  // Without a resume time the pause lasts until restart; a present 0 is a timed pause of 0.
  ASSERT_EQ(facade->Pause(false, {}), 0u);
  tm().WaitIdle();
  EXPECT_TRUE(Traced(700, "pause util restart"));
}

TEST_F(ProtectionPause, OnlyAYesOrAHostWithoutTheSecureDesktopConfirms) {
  refhost::SecureDesktop& desktop = *host.pauseServices().secureDesktop;
  struct Case {
    const char* what;
    void (*arrange)(refhost::Host&);
    yzo::result_t expected;
  };
  // Each row prepares one outcome of the confirmation. The last two differ in the lookup's code
  // alone: 0x80000001 counts as a host without the service and lets the pause go on, while
  // 0x8000004c refuses it.
  const Case cases[] = {
      {"answer 2", [](refhost::Host& h) { h.pauseServices().secureDesktop->SetAnswer(2); }, 0x80000051},
      {"request fails", [](refhost::Host& h) { h.pauseServices().secureDesktop->failures().FailNth(1, 0x80000045); },
       0x80000051},
      {"service refused otherwise", [](refhost::Host& h) { h.locator().failures()[0x232e0f9c].FailNth(1, 0x8000004c); },
       0x80000051},
      {"no secure desktop in this host",
       [](refhost::Host& h) { h.locator().failures()[0x232e0f9c].FailNth(1, 0x80000001); }, 0},
  };
  // The case that succeeds has to stay last: it stops the profiles, and a further Pause would be
  // refused as already paused.
  for (const Case& c : cases) {
    // Puts back the yes, since the first case leaves the answer at 2.
    desktop.SetAnswer(1);
    c.arrange(host);
    EXPECT_EQ(facade->Pause(true, {}), c.expected) << c.what;
  }
  // One pair of requests for four attempts: the three refused ones sent nothing.
  EXPECT_EQ(NewRequests(), (std::vector<std::string>{"Protection 4 0", "Controls 4 0"}));
  EXPECT_EQ(subscriber->calls, 1);
}

TEST_F(ProtectionPause, APauseThatStoppedNothingFailsAndTellsNobody) {
  auto& requests = tm().failures()[refhost::legacy::TaskManager::Operation::kSetProfileState];
  requests.FailAll(0x800000c2);
  // With both stops failing the result is the manager's own 0x8000006b and not the runtime's
  // 0x800000c2.
  EXPECT_EQ(facade->Pause(true, {}), 0x8000006bu);
  EXPECT_EQ(subscriber->calls, 0);
  EXPECT_TRUE(Traced(300, "Pause()"));

  // One profile stopped is a pause.
  requests.FailNth(1, 0x800000c2);
  EXPECT_EQ(facade->Pause(true, {}), 0u);
  EXPECT_EQ(subscriber->calls, 1);
  tm().WaitIdle();
  EXPECT_EQ(State("Protection"), kRunning);
  EXPECT_EQ(State("Controls"), kStopped);
}

TEST_F(ProtectionPause, ThePermissionAndThePasswordProtectionChooseTheRequest) {
  const refhost::PauseServices& pause = host.pauseServices();
  // Permission 0 with password protection off makes the pause unusable, 0x8000004f. Turning the
  // password protection on below makes it usable again with the same permission.
  pause.permission->SetValue(0);
  pause.passwordProtection->SetEnabled(false);
  EXPECT_EQ(facade->CanBeUsed(), 0x8000004fu);
  const auto manager = As<IProtectionManager>(facade.get());
  ASSERT_TRUE(manager);
  // This interface sends its requests although CanBeUsed has just refused. With password
  // protection off the stop is the plain 4; the pause made after it is turned on sends 8388612.
  ASSERT_EQ(manager->Pause(), 0u);
  ASSERT_EQ(manager->Resume(), 0u);
  pause.passwordProtection->SetEnabled(true);
  EXPECT_EQ(facade->CanBeUsed(), 0u);
  ASSERT_EQ(manager->PauseUntilRestart(), 0u);
  EXPECT_EQ(NewRequests(), (std::vector<std::string>{"Protection 4 0", "Controls 4 0", "Protection 1 0", "Controls 1 0",
                                                     "Protection 8388612 0", "Controls 8388612 0"}));
  // The facade's own interface pauses without confirmation and tells nobody.
  EXPECT_TRUE(host.pauseServices().secureDesktop->Reasons().empty());
  EXPECT_EQ(subscriber->calls, 0);

  // Both calls need the permission value, so once its provider is gone both give 0x80000072
  // instead of assuming a value.
  pause.permission->MarkGone();
  EXPECT_EQ(manager->Pause(), 0x80000072u);
  EXPECT_EQ(facade->CanBeUsed(), 0x80000072u);
}

TEST_F(ProtectionPause, ProfileStatesDecideRunningAndUsable) {
  // 0x100062 contains the bit 0x100000, so Protection counts as running, and one such profile is
  // enough although Controls is stopped.
  tm().SetWord("Protection", refhost::legacy::profile_offset::kState, kPaused);
  tm().SetWord("Controls", refhost::legacy::profile_offset::kState, kStopped);
  EXPECT_EQ(facade->IsRunning(), 0u) << "a paused profile counts as running";
  // 0x300052 contains the running bit as well, yet the pause is not usable: the two questions are
  // decided by different rules.
  tm().SetWord("Protection", refhost::legacy::profile_offset::kState, 0x300052);
  EXPECT_EQ(facade->CanBeUsed(), 1u);
  // 0x4000f0 lacks the bit 0x100000 but does not count as merely stopped: IsRunning gives an error
  // code instead of 1.
  tm().SetWord("Protection", refhost::legacy::profile_offset::kState, 0x4000f0);
  EXPECT_EQ(facade->IsRunning(), 0x80000072u);
  // A disabled profile is not asked to stop.
  tm().SetWord("Protection", refhost::legacy::profile_offset::kState, kRunning);
  // Both profiles are in the running state here, so it is the cleared enabled word that keeps
  // Controls out of the requests.
  tm().SetWord("Controls", refhost::legacy::profile_offset::kEnabled, 0);
  ASSERT_EQ(facade->Pause(true, {}), 0u);
  EXPECT_EQ(NewRequests(), std::vector<std::string>{"Protection 4 0"});
}

// A profile that cannot be read counts as running and as usable; a readable state counts as
// running only with the bit 0x100000, so the state UNK (0) does not.
TEST_F(ProtectionPause, AnUnreadableProfileIsRunningButTheStateUnknownIsNot) {
  // Neither 0xa0 nor 0 contains 0x100000, so both profiles are readable and not running. IsRunning
  // gives 1, and Pause takes the protection for already paused.
  tm().SetWord("Protection", refhost::legacy::profile_offset::kState, 0xa0);
  tm().SetWord("Controls", refhost::legacy::profile_offset::kState, 0);
  EXPECT_EQ(facade->IsRunning(), 1u);
  EXPECT_EQ(facade->CanBeUsed(), 0u);
  EXPECT_EQ(facade->Pause(true, {}), 0x80000067u);
  EXPECT_TRUE(Traced(500, "Protection already paused"));
  EXPECT_TRUE(host.pauseServices().secureDesktop->Reasons().empty()) << "refused before any confirmation";
  EXPECT_TRUE(NewRequests().empty());

  // The words stay as they were and now the reading fails. IsRunning turns from 1 to 0, which
  // shows that an unreadable profile is treated differently from a stopped one.
  for (const char* name : {"Protection", "Controls"}) tm().profileInfoFailures()[name].FailAll(0x800000c2);
  EXPECT_EQ(facade->IsRunning(), 0u);
  EXPECT_EQ(facade->CanBeUsed(), 0u);
  tm().profileInfoFailures().Stop();
  EXPECT_TRUE(Traced(300, "protection_manager_impl:312("));
  EXPECT_TRUE(Traced(300, "protection_manager_impl:324("));
}

// A provider answered as null fails the creation at the check of its own line; so does a task
// manager answered as null, before any call could read through it.
TEST_F(ProtectionPause, ServicesAnsweredAsNullFailTheCreation) {
  // Each row gives the service answered as null, the expected code and a text expected in the
  // trace. The first two fail at checks of the constructor's source with 0x80000072; the password
  // protection is refused by the lookup with 0x80000001.
  ExpectCreationsFail<IProtectionPauseFacade>(
      kProtectionManager,
      {NullFromLocator("the task manager provider", 0x4b789bee, 0x80000072, "protection_manager_impl(113)"),
       NullTaskManager(0x80000072, "protection_manager_impl(114)"),
       NullFromLocator("the password protection", 0x68a91aaf, 0x80000001, "Object2FactoryGetInterfaceException")});
}

TEST_F(ProtectionPause, SubscriptionsAndMissingServices) {
  const auto other = refhost::Make<Subscriber>();
  // The other subscriber was never subscribed, so removing it is an error here, and the fixture's
  // own subscription stays.
  EXPECT_EQ(subscription->Unsubscribe(other.get()), 0x8000004cu);
  // The subscription interface still holds the object after the facade is dropped, so Unsubscribe
  // can be called before the last reference goes.
  facade.reset();
  subscription->Unsubscribe(subscriber.get());
  subscription.reset();
  // Fails one lookup at a time. Any of the three services missing is enough to stop the creation,
  // and the lookup's code reaches the caller unchanged.
  for (const yzo::iid_t iid : {0x4b789beeu, 0x68a91aafu, 0x972e09ffu}) {
    host.locator().failures()[iid].FailNth(1, 0x8000004c);
    EXPECT_FALSE(Create<IProtectionPauseFacade>(kProtectionManager)) << std::hex << iid;
    EXPECT_EQ(lastResult, 0x8000004cu);
  }
}

}  // namespace
