// The tray's product actions through the real DLL: each command reaches the task manager or the
// host service it names (the main window in the calling tray's session, exit, restart, profile
// states, the settings flags, automatic updates, protection), and failures give their codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contracts/product_actions.h"
#include "host/legacy/task_manager.h"
#include "host/windows/rpc_simulation.h"
#include "module_fixture.h"

namespace {

using product::facade::tray::IProductManager;
using refhost::SettingsStore;
using Names = yzo::types::vector_t<yzo::types::basic_string_t<char>>;
namespace offset = refhost::legacy::profile_offset;

// Class id handed to Create, which asks the module for the object. The last test uses it again to
// check that a failed creation gives no object and leaves its code in lastResult.
constexpr yzo::clsid_t kProductActions = 0x684cfe63;
constexpr DWORD kTrayPid = 64003;
// Two sets of numbers: kStopped is compared with a profile's kState word, while kRun and kStop are
// requests sent to change that state.
constexpr std::uint32_t kStopped = 0x94, kRun = 1, kStop = 4;

// Each test gets a task manager with four known profiles and a manager made by the module. Calls
// go in through the manager, and their effects are read back from the host: profile words, the
// request log, the settings store and the launcher.
class ProductActionsRoad : public ModuleClassTest {
 protected:
  void SetUp() override {
    // Profiles the host already has are dropped, so the states and requests a test reads belong to
    // the four added here.
    tm().RemoveAllProfiles();
    // Protection starts stopped, so a later state other than 0x94 shows that the action really ran
    // it.
    tm().AddProfile({"Protection", u"protection", kStopped, false});
    for (const char* name : {"Scan_A", "Scan_B", "Scan_C"}) tm().AddProfile({name, u"ods"});
    tm().WaitIdle();
    manager = Create<IProductManager>(kProductActions);
    ASSERT_TRUE(manager) << std::hex << lastResult;
  }
  // Sessions are set through free functions of refhost::rpc, not through the host, so they are
  // cleared here to keep one test's entries from the next.
  void Release() override {
    manager.reset();
    refhost::rpc::ClearSessions();
  }

  refhost::legacy::TaskManager& tm() const { return host.legacy().taskManager(); }
  // Flattens each request to "profile request", for example "Scan_A 1" for a run, so that a single
  // comparison checks names, numbers and order.
  std::vector<std::string> Requests() const {
    std::vector<std::string> out;
    for (const auto& r : tm().Requests()) out.push_back(r.profile + " " + std::to_string(r.request));
    return out;
  }

  refhost::Ref<IProductManager> manager;
};

TEST_F(ProductActionsRoad, TheMainWindowOpensInTheCallersSession) {
  refhost::rpc::SetSession(kTrayPid, 3);
  {
    // The simulated call lasts until the closing brace. The second StartZelGUI therefore has no
    // caller and gets 0x800706bd instead of a session.
    refhost::rpc::SimulatedCall call(kTrayPid);
    ASSERT_EQ(manager->StartZelGUI(), 0u);
  }
  const auto starts = host.guiLauncher().Starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].sessionId, 3u);
  EXPECT_EQ(manager->StartZelGUI(), 0x800706bdu) << "no tray called";
  EXPECT_EQ(host.guiLauncher().Starts().size(), 1u);
}

TEST_F(ProductActionsRoad, ExitAndRestartReachTheLegacyRuntime) {
  ASSERT_EQ(manager->ExitProduct(), 0u);
  EXPECT_EQ(tm().ExitCodes(), std::vector<std::uint32_t>{4});
  ASSERT_EQ(manager->RestartOS(), 0u);
  const auto sent = host.legacy().SentMessages();
  ASSERT_FALSE(sent.empty());
  // The last message is the one checked, since the exit just before may have sent messages of its
  // own.
  EXPECT_EQ(sent.back().msgClass, 0xb37f57b2u);
  EXPECT_EQ(sent.back().msgId, 0xe02c5595u);
  EXPECT_EQ(sent.back().target, refhost::legacy::Runtime::TaskManagerObject());
}

TEST_F(ProductActionsRoad, ProfilesChangeUntilOneFails) {
  ASSERT_EQ(manager->ChangeProfilesState(Names{"Scan_A", "Scan_B"}, kRun), 0u);
  EXPECT_NE(tm().Word("Scan_A", offset::kState), kStopped);
  EXPECT_NE(tm().Word("Scan_B", offset::kState), kStopped);
  // A profile the task manager does not know stops the walk.
  EXPECT_EQ(manager->ChangeProfilesState(Names{"Scan_A", "Missing", "Scan_C"}, kStop), 0x8000004cu);
  EXPECT_EQ(tm().Word("Scan_A", offset::kState), kStopped);
  // Scan_C was never run, so its state alone does not show where the walk ended. The request list
  // does: it stops at "Missing 4", a request logged although it was refused.
  EXPECT_EQ(tm().Word("Scan_C", offset::kState), kStopped);
  EXPECT_EQ(Requests(), (std::vector<std::string>{"Scan_A 1", "Scan_B 1", "Scan_A 4", "Missing 4"}));
}

TEST_F(ProductActionsRoad, ProtectionIsSwitchedOnAndRun) {
  ASSERT_EQ(manager->TurnOnProtection(), 0u);
  tm().WaitIdle();
  EXPECT_EQ(tm().Word("Protection", offset::kEnabled), 1u);
  EXPECT_NE(tm().Word("Protection", offset::kState), kStopped);
  // A single request: enabling the profile changes its kEnabled word without a state request.
  EXPECT_EQ(Requests(), std::vector<std::string>{"Protection 1"});
}

TEST_F(ProductActionsRoad, SettingsFlagsAndAutomaticUpdatesAreWritten) {
  ASSERT_EQ(manager->TurnOnSelfDefense(), 0u);
  auto application = host.settings().GetApplicationSettings();
  ASSERT_TRUE(application);
  EXPECT_EQ(application->selfDefence, 1u);
  // Both flags live in one settings record, so each write is checked for leaving the other flag as
  // it was.
  EXPECT_EQ(application->startWithSystem, 0u);
  ASSERT_EQ(manager->TurnOnStartup(), 0u);
  application = host.settings().GetApplicationSettings();
  EXPECT_EQ(application->startWithSystem, 1u);
  EXPECT_EQ(application->selfDefence, 1u);

  EXPECT_EQ(manager->TurnOnAutoUpdates(), 0x8000004cu) << "no update section yet";
  UpdateSettings manual;
  // Starting from mode 1 makes the 2 read back below a visible change.
  manual.mode = 1;
  const std::string key =
      host.settings().AddSection(0x5fdce2e7, "Updater", "Product", SettingsStore::MakeUpdateSettings(manual));
  ASSERT_EQ(manager->TurnOnAutoUpdates(), 0u);
  EXPECT_EQ(host.settings().GetUpdateSettings(key)->mode, 2u);
}

TEST_F(ProductActionsRoad, FailuresGiveTheirCodes) {
  host.settings().failures()[SettingsStore::Operation::kSet].FailNth(1, 0x80000045);
  EXPECT_EQ(manager->TurnOnSelfDefense(), 0x80000045u);
  EXPECT_EQ(host.settings().GetApplicationSettings()->selfDefence, 0u);
  tm().failures()[refhost::legacy::TaskManager::Operation::kExit].FailNth(1, 0x800000c5);
  // The task manager's own 0x800000c5 is not passed on; the caller gets 0x8000004c. The settings
  // and launcher failures in this test do come through unchanged.
  EXPECT_EQ(manager->ExitProduct(), 0x8000004cu);
  EXPECT_TRUE(tm().ExitCodes().empty());
  host.guiLauncher().failures().FailNth(1, 0x8000006a);
  refhost::rpc::SetSession(kTrayPid, 2);
  // Without a simulated caller StartZelGUI would end with 0x800706bd before the launcher's failure
  // could show.
  refhost::rpc::SimulatedCall call(kTrayPid);
  EXPECT_EQ(manager->StartZelGUI(), 0x8000006au);
  EXPECT_TRUE(Traced(300, "[product::facade::tray::TrayProductActionsManagerImpl::StartZelGUI]: "));

  manager.reset();
  host.locator().failures()[0x63183d54].FailNth(1, 0x8000004c);
  EXPECT_FALSE(Create<IProductManager>(kProductActions));
  EXPECT_EQ(lastResult, 0x8000004cu);
}

}  // namespace
