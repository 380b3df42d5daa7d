// The interface display mode provider through the real DLL: simplified mode and the interface's
// display follow the legacy "Product" settings messages, and hiding the interface asks the
// product to restart it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contracts/interface_display_mode.h"
#include "host/legacy/runtime.h"
#include "host/legacy/task_manager.h"
#include "module_fixture.h"

namespace {

using namespace product::facade;

// The provider reads two words of the "Product" settings profile, one for simplified mode and one
// for whether the interface is displayed, and reads them again when a settings message of that
// profile arrives. It compares them with the values it remembers, tells its subscribers of a
// change, and sends a restart message when the interface becomes hidden. The tests write a word
// through the task manager, wait until it is idle and then look at what the clients heard and
// which messages were sent. Make is called by each test, so settings and failures can be prepared
// before the provider exists.
constexpr yzo::clsid_t kProvider = 0xc28643b7;
constexpr std::uint32_t kSimplifiedWord = 1144;
constexpr std::uint32_t kDisplayWord = 140;
constexpr std::uint32_t kRestartGui = 0xF2FEF246;

// Writes down each event it hears and answers with a fixed result, so one class serves as both a
// well-behaved and a failing subscriber.
class Client final : public refhost::HostObject<tray::ISimplifiedModeEvents, IInterfaceDisplayEvents> {
 public:
  explicit Client(yzo::result_t answer = 0) : m_answer(answer) {}
  yzo::result_t OnActivated() override { return Hear("activated"); }
  yzo::result_t OnInactivated() override { return Hear("inactivated"); }
  yzo::result_t OnShowInterface() override { return Hear("shown"); }
  // Empties the log as it returns it, so each check sees only what came since the last one.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
  std::vector<std::string> log;

 private:
  yzo::result_t Hear(const char* what) {
    log.push_back(what);
    return m_answer;
  }
  yzo::result_t m_answer;
};

class DisplayModeRoad : public ModuleClassTest {
 protected:
  refhost::legacy::TaskManager& tm() { return host.legacy().taskManager(); }
  // Waiting for the task manager to be idle lets the provider finish with the message, so the
  // caller can check at once. With notify false, the word changes and no message is sent.
  void Set(std::uint32_t offset, std::uint32_t value, bool notify = true) {
    ASSERT_TRUE(tm().SetSettingsWord("Product", offset, value, notify));
    tm().WaitIdle();
  }
  // Counts from the start of the host, so the number only grows and a test compares it with the
  // total so far. Both the class and the id must match.
  std::size_t RestartMessages() const {
    std::size_t n = 0;
    for (const auto& m : host.legacy().SentMessages()) n += m.msgClass == 0x2937151d && m.msgId == kRestartGui;
    return n;
  }
  void Make() {
    provider = Create<tray::ISimplifiedModeController>(kProvider);
    ASSERT_TRUE(provider) << std::hex << lastResult;
    // The failing client is subscribed first, so the other one hears an event only if the provider
    // goes on after an error.
    ASSERT_EQ(As<tray::ISimplifiedModeEventsSubscription>(provider.get())->Subscribe(failing.get()), 0u);
    ASSERT_EQ(As<tray::ISimplifiedModeEventsSubscription>(provider.get())->Subscribe(client.get()), 0u);
    ASSERT_EQ(As<IInterfaceDisplayEventsSubscription>(provider.get())->Subscribe(client.get()), 0u);
  }
  void Release() override {
    provider.reset();
    // Checked once the provider is gone: its two subscriptions must have given back their
    // references to the client.
    EXPECT_EQ(client->RefCount(), 1u);
  }

  refhost::Ref<Client> client = refhost::Make<Client>();
  refhost::Ref<Client> failing = refhost::Make<Client>(0x80000046);
  refhost::Ref<tray::ISimplifiedModeController> provider;
};

TEST_F(DisplayModeRoad, ModesFollowProductSettingsMessagesAndHidingRestartsTheInterface) {
  Make();
  // Starts as the opposite of the expected answer, so a call that wrote nothing would be noticed.
  bool enabled = true;
  ASSERT_EQ(provider->GetCurrentState(&enabled), 0u);
  EXPECT_FALSE(enabled);
  EXPECT_TRUE(client->Take().empty()) << "the first values read are not announced";

  Set(kSimplifiedWord, 1);
  EXPECT_EQ(client->Take(), std::vector<std::string>{"activated"});
  EXPECT_EQ(failing->Take(), std::vector<std::string>{"activated"});
  ASSERT_EQ(provider->GetCurrentState(&enabled), 0u);
  EXPECT_TRUE(enabled);

  // A message that leaves both words as they were announces nothing.
  Set(kSimplifiedWord, 1);
  EXPECT_TRUE(client->Take().empty());
  EXPECT_EQ(RestartMessages(), 0u);

  // The interface counts as displayed at first, so this is a change to hidden and asks for one
  // restart.
  Set(kDisplayWord, 2);  // not 1: not displayed
  EXPECT_EQ(RestartMessages(), 1u);
  EXPECT_TRUE(Traced(700, "product::facade::InterfaceDisplayModeProvider::SetDisplay: Gui will be restarted"));
  // From 2 to 0 the word changes but the interface stays hidden, so no second restart is asked
  // for.
  Set(kDisplayWord, 0);
  EXPECT_EQ(RestartMessages(), 1u);
  Set(kDisplayWord, 1);
  EXPECT_EQ(client->Take(), std::vector<std::string>{"shown"});

  // Refresh announces the current state even though nothing changed.
  ASSERT_EQ(provider->Refresh(), 0u);
  EXPECT_EQ(client->Take(), std::vector<std::string>{"activated"});
  Set(kSimplifiedWord, 0);
  EXPECT_EQ(client->Take(), std::vector<std::string>{"inactivated"});
}

TEST_F(DisplayModeRoad, OtherProfilesAndMessagesChangeNothing) {
  Make();
  // Written without a message, so the provider still remembers 0 while the settings hold 1.
  // Reading again at any later point would show up as "activated".
  ASSERT_TRUE(tm().SetSettingsWord("Product", kSimplifiedWord, 1, false));
  // A settings message of another profile does not make the provider read again.
  tm().AddProfile({"Updater2", u"updater"});
  ASSERT_TRUE(tm().SetHeldRecord("Updater2", refhost::legacy::profile_offset::kCfgData, nullptr, true));
  tm().WaitIdle();
  EXPECT_TRUE(client->Take().empty());
  ASSERT_EQ(provider->Refresh(), 0u);
  // Refresh announces the remembered state and doesn't read the settings, otherwise the silent 1
  // would have given "activated".
  EXPECT_EQ(client->Take(), std::vector<std::string>{"inactivated"});
}

TEST_F(DisplayModeRoad, AHiddenInterfaceAtStartIsNotRestarted) {
  // Written before the provider exists, so hidden is the first state it reads. That must not count
  // as becoming hidden.
  Set(kDisplayWord, 0, false);
  Make();
  EXPECT_EQ(RestartMessages(), 0u);
  Set(kDisplayWord, 1);
  // A change is announced only because the provider had remembered the hidden state from its first
  // read.
  EXPECT_EQ(client->Take(), std::vector<std::string>{"shown"});
}

TEST_F(DisplayModeRoad, AFailedSettingsReadFailsTheCreationAndTheMessage) {
  // The creation reports 0x8000004c and not the code of the failed read, which goes no further
  // than the profile access.
  tm().profileInfoFailures()["Product"].FailAll(0x8000d002);
  EXPECT_FALSE(Create<tray::ISimplifiedModeController>(kProvider));
  EXPECT_EQ(lastResult, 0x8000004cu);
  EXPECT_TRUE(Traced(300, "At interface_display_mode_events_provider(38)"));
  tm().profileInfoFailures().Stop();

  Make();
  // The write itself succeeds; what fails is the provider's reading after the message. It must
  // then announce nothing and leave only a trace.
  tm().profileInfoFailures()["Product"].FailAll(0x80000045);
  Set(kSimplifiedWord, 1);
  tm().profileInfoFailures().Stop();
  EXPECT_TRUE(client->Take().empty());
  EXPECT_TRUE(Traced(300, "At interface_display_mode_events_provider(228)"));
}

}  // namespace
