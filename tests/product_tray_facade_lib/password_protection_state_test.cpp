/*
 * Checks how the state object follows the password protection settings of the "Product" profile
 * and tells its subscribers. The fixture creates the object, which reads the profile while being
 * built, and then subscribes one tray. Tests change the settings through the task manager, let the
 * change message arrive or send one by hand, and compare the enabled flag with the recorded
 * events. Failures are injected into the profile read and the task manager provider to check
 * re-reading and creation.
 */
#include "product_tray_facade_lib/password_protection_state_impl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/product/trays.h"
#include "tray_fixture.h"

namespace {

using namespace product::facade::tray;
using refhost::legacy::PasswordProtection;
using Events = std::vector<std::string>;

// In order: the switch, the state value that OnStateChanged reports, and the three texts.
const PasswordProtection kOn{1, 0x8000283f, {u"admin", u"hash", u"QOAdmin"}};

class PasswordProtectionState : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    Build();
  }
  // The state object is released first, as its subscription holds a reference to the tray; the one
  // left is the fixture's.
  void TearDown() override {
    state.reset();
    EXPECT_EQ(tray->RefCount(), 1u) << "the state still holds a subscriber";
    TrayTest::TearDown();
  }
  // Subscribes after creation, so the tray cannot see anything raised while the object was being
  // built. Tests call it again to build from settings stored beforehand.
  void Build() {
    state = Create<PasswordProtectionStateImpl, IPasswordProtectionStateProvider>();
    ASSERT_TRUE(state) << std::hex << lastResult;
    ASSERT_EQ(As<IPasswordProtectionStateEventsSubscription>(state.get())->Subscribe(tray.get()), 0u);
  }
  // The protection settings changed in the "Product" profile, and the message delivered.
  void Protect(const PasswordProtection& protection) {
    ASSERT_TRUE(taskManager().SetPasswordProtection(protection, true));
    // Waits until the message has been handled; otherwise the flag and the events could be read
    // too early.
    taskManager().WaitIdle();
  }
  bool Enabled() {
    bool enabled = false;
    EXPECT_EQ(state->GetEnabled(&enabled), 0u);
    return enabled;
  }
  Events Take() {
    Events events = tray->Events();
    tray->Clear();
    return events;
  }

  refhost::Ref<refhost::SettingsTray> tray = refhost::Make<refhost::SettingsTray>();
  yzo::intrusive_ptr<IPasswordProtectionStateProvider> state;
};

TEST_F(PasswordProtectionState, ReadsTheProductProfileWhenBuiltAndRefreshRaisesBoth) {
  // With false the settings are stored without a change message, so the new values are seen when
  // something else causes a read, here the second Build.
  ASSERT_TRUE(taskManager().SetPasswordProtection(kOn, false));
  state.reset();
  Build();
  EXPECT_TRUE(Enabled());
  EXPECT_TRUE(tray->Events().empty());
  ASSERT_EQ(As<IPasswordProtectionStateController>(state.get())->Refresh(), 0u);
  EXPECT_EQ(Take(), (Events{"OnActivated", "OnStateChanged 0x8000283f"}));
  for (yzo::iid_t iid : {0u, 0x09118e7du, 0x68a91aafu, 0x922ba5fau, 0xc6b93dcbu}) {
    void* out = nullptr;
    ASSERT_EQ(state->QueryInterface(iid, &out), 0u) << std::hex << iid;
    // A successful query hands out a counted reference, which has to be given back.
    static_cast<yzo::IObject*>(out)->Release();
  }
}

// One settings change with the flag and the events expected after it.
struct Step {
  PasswordProtection protection;
  bool enabled;
  Events events;
};

// Each "Product" settings change re-reads the profile: a changed flag is announced first, then
// a changed state; on needs the switch and all three texts.
TEST_F(PasswordProtectionState, ChangesAreAnnouncedFlagFirst) {
  // The steps build on each other. The first raises no state event, as 0x8000283f is already the
  // state before it; the fourth repeats the third and raises nothing; the last switches off
  // although all three texts are filled.
  const Step steps[] = {
      {kOn, true, {"OnActivated"}},
      {{1, 0x1, {u"admin", u"hash", u"QOAdmin"}}, true, {"OnStateChanged 0x1"}},
      {{1, 0x1, {u"admin", u"hash", u""}}, false, {"OnInactivated"}},
      {{1, 0x1, {u"admin", u"hash", u""}}, false, {}},
      {{1, 0x2, {u"a", u"b", u"c"}}, true, {"OnActivated", "OnStateChanged 0x2"}},
      {{0, 0x3, {u"a", u"b", u"c"}}, false, {"OnInactivated", "OnStateChanged 0x3"}},
  };
  for (const Step& step : steps) {
    Protect(step.protection);
    EXPECT_EQ(Enabled(), step.enabled);
    EXPECT_EQ(Take(), step.events);
  }
}

TEST_F(PasswordProtectionState, OtherMessagesReadNothing) {
  ASSERT_TRUE(taskManager().SetPasswordProtection(kOn, false));
  ASSERT_TRUE(taskManager().NotifySettingsChanged("Updater"));
  taskManager().WaitIdle();
  // Names the right profile but carries another message id, so it is accepted and the stored kOn
  // stays unread.
  EXPECT_EQ(SendProfileMessage(0x1000, u"Product"), 0u);
  EXPECT_FALSE(Enabled());
  EXPECT_TRUE(tray->Events().empty());
  // A settings change whose payload is no record: the legacy form of 0x8000005d.
  EXPECT_EQ(SendProfileMessage(0x1005, nullptr), 0x8000005du);
  // The same settings, now announced with the right id and profile, are read. This shows that the
  // earlier messages were ignored and not that the settings were bad.
  EXPECT_EQ(SendProfileMessage(0x1005, u"Product"), 0u);
  EXPECT_TRUE(Enabled());
}

TEST_F(PasswordProtectionState, AFailedReReadKeepsTheValues) {
  taskManager().profileInfoFailures()["Product"].FailAll(0x8000d002);
  // The stored settings would read as enabled, so the flag staying false below shows that the old
  // value was kept. The profile's 0x8000d002 comes back as 0x800000c5.
  ASSERT_TRUE(taskManager().SetPasswordProtection(kOn, false));
  EXPECT_EQ(SendProfileMessage(0x1005, u"Product"), 0x800000c5u);
  EXPECT_FALSE(Enabled());
  EXPECT_TRUE(tray->Events().empty());
  EXPECT_FALSE(TracesAt(300).empty());
  taskManager().profileInfoFailures()["Product"].Stop();
}

// Unsubscribes itself from inside its first event.
class LeavingTray : public yzo::SimpleObjectBase<IPasswordProtectionStateEvents> {
 public:
  explicit LeavingTray(IPasswordProtectionStateEventsSubscription* source) : m_source(source) {}
  yzo::result_t OnActivated() override {
    events.push_back("OnActivated");
    // Runs while the source is still delivering to this object; the result is kept for the test to
    // check afterwards.
    unsubscribed = m_source->Unsubscribe(this);
    return 0;
  }
  yzo::result_t OnInactivated() override { return 0; }
  yzo::result_t OnStateChanged(const std::uint32_t&) override {
    events.push_back("OnStateChanged");
    return 0;
  }
  Events events;
  yzo::result_t unsubscribed = 0;

 private:
  // Not counted; the test's own subscription pointer is declared before the tray and so outlives
  // it.
  IPasswordProtectionStateEventsSubscription* m_source;
};

TEST_F(PasswordProtectionState, ASubscriberLeavingDuringAnEventGetsNoFurtherEvent) {
  auto subscription = As<IPasswordProtectionStateEventsSubscription>(state.get());
  auto leaving = yzo::MakeSimpleObject<LeavingTray>(subscription.get());
  ASSERT_EQ(subscription->Subscribe(leaving.get()), 0u);
  // Changes both the flag and the state, so there is a second event for the leaving tray to miss;
  // the fixture's tray gets both.
  Protect({1, 0x7, {u"a", u"b", u"c"}});
  EXPECT_EQ(leaving->events, Events{"OnActivated"});
  EXPECT_EQ(leaving->unsubscribed, yzo::eFalse);  // released once its call has returned
  EXPECT_EQ(Take(), (Events{"OnActivated", "OnStateChanged 0x7"}));
}

TEST_F(PasswordProtectionState, CreationFailsWithoutTheProfile) {
  // The object from the fixture already exists, so this affects just the new creation. A profile
  // that cannot be read is reported as 0x8000004c, while the provider's own 0x80000045 further
  // down is passed on unchanged.
  taskManager().profileInfoFailures()["Product"].FailAll(0x8000d002);
  EXPECT_FALSE((Create<PasswordProtectionStateImpl, IPasswordProtectionStateProvider>()));
  EXPECT_EQ(lastResult, 0x8000004cu);
  EXPECT_TRUE(host.tracer().Contains(" profile = Product"));
  taskManager().profileInfoFailures()["Product"].Stop();
  host.taskManagerProvider().failures().FailAll(0x80000045);
  EXPECT_FALSE((Create<PasswordProtectionStateImpl, IPasswordProtectionStateProvider>()));
  EXPECT_EQ(lastResult, 0x80000045u);
  host.taskManagerProvider().failures().Stop();
}

}  // namespace
