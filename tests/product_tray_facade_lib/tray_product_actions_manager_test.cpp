// The tray's product actions against the reference host: each command's calls and values, the
// loop that stops at the first failing profile, the settings flags written back with the rest of
// the record, the update section found by its type, and every failure's code.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "product_tray_facade_lib/tray_product_actions_manager_impl.h"
#include "tray_fixture.h"

namespace {

using namespace product::facade::tray;
using refhost::SettingsStore;
using refhost::rpc::SimulatedCall;
using TmOperation = refhost::legacy::TaskManager::Operation;
using Names = yzo::types::vector_t<yzo::types::basic_string_t<char>>;

// A made-up process id: the tests tie it to a session with SetSession or FailSession, then name it
// as the caller through SimulatedCall.
constexpr DWORD kTrayPid = 63003;
// The type by which the command picks its section. The store writes it in hex at the head of a
// section's key, as in 5fdce2e7@Product@Updater.
constexpr std::uint32_t kUpdateSection = 0x5fdce2e7;
constexpr yzo::result_t kNoCallActive = 0x800706bd;  // RPC_S_NO_CALL_ACTIVE as a result

// Builds the profile list in the order given, which matters because ChangeProfilesState works
// through it from front to back.
Names NamesOf(std::initializer_list<const char*> names) {
  Names out;
  for (const char* name : names) out.push_back(yzo::types::basic_string_t<char>(name));
  return out;
}

class ProductActions : public TrayTest {
 protected:
  // The base SetUp goes first: it binds g_root and patches the session imports that the manager
  // made below depends on. Should the creation fail, the assertion prints lastResult in hex and
  // the test body is not run.
  void SetUp() override {
    TrayTest::SetUp();
    for (const char* name : {"A", "B", "C"}) taskManager().AddProfile({name, u"task"});
    manager = Create<TrayProductActionsManagerImpl, IProductManager>();
    ASSERT_TRUE(manager) << std::hex << lastResult;
  }

  // The state requests the task manager took, as "<profile> <request>".
  std::vector<std::string> Requests() const {
    // The list grows over a whole test and is not cleared by reading it, so later expectations
    // repeat earlier entries. A run request for A reads "A 1", a stop request for C "C 4".
    std::vector<std::string> out;
    for (const auto& r : taskManager().Requests()) out.push_back(r.profile + " " + std::to_string(r.request));
    return out;
  }

  SettingsStore& settings() const { return host.settings(); }

  yzo::intrusive_ptr<IProductManager> manager;
};

TEST_F(ProductActions, AnswersItsInterfaceOnly) {
  // Each successful query hands out a reference, hence the Release after it. Id 0 answers as plain
  // IObject. The refused id, 0x63183d54, is one of the services the object looks up while being
  // created, which does not make it an interface of the object.
  void* out = nullptr;
  EXPECT_EQ(manager->QueryInterface(IProductManager::iid, &out), 0u);
  static_cast<IProductManager*>(out)->Release();
  EXPECT_EQ(manager->QueryInterface(0, &out), 0u);
  static_cast<yzo::IObject*>(out)->Release();
  EXPECT_EQ(manager->QueryInterface(0x63183d54, &out), 0x80000001u);
  EXPECT_TRUE(Traced(700,
                     "[product::facade::tray::TrayProductActionsManagerImpl::TrayProductActionsManagerImpl]:  "
                     "called"));
}

TEST_F(ProductActions, TheMainWindowStartsInTheSessionOfTheCallingTray) {
  refhost::rpc::SetSession(kTrayPid, 3);
  {
    // The caller exists only while this object lives, so the inner braces limit it to the one
    // command. The command goes from process id 63003 to session 3, and the launcher must receive
    // that session with no arguments.
    SimulatedCall call(kTrayPid);
    EXPECT_EQ(manager->StartZelGUI(), 0u);
  }
  const auto starts = host.guiLauncher().Starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].sessionId, 3u);
  EXPECT_TRUE(starts[0].arguments.empty());
  EXPECT_TRUE(Traced(700, "[product::facade::tray::TrayProductActionsManagerImpl::StartZelGUI]:  called"));
}

// The command has three steps that can fail in turn: finding the caller, finding the caller's
// session and launching. Each block lets the earlier steps succeed so that the code seen belongs
// to one step.
TEST_F(ProductActions, TheMainWindowFailsWithoutACallerOrASession) {
  refhost::rpc::SetSession(kTrayPid, 3);
  // Outside an inter-process call there is no tray to open the window for.
  EXPECT_EQ(manager->StartZelGUI(), kNoCallActive);
  EXPECT_TRUE(host.tracer().Contains("[product::facade::tray::TrayProductActionsManagerImpl::StartZelGUI]: "));
  {
    // Here a call is active but asking for its client fails, which gives 0x80000045 and not the
    // no-call code above.
    SimulatedCall call(refhost::rpc::CallFailure{RPC_S_ACCESS_DENIED});
    EXPECT_EQ(manager->StartZelGUI(), 0x80000045u);
  }
  // The caller is known again, but its process id no longer leads to a session.
  refhost::rpc::FailSession(kTrayPid, ERROR_INVALID_PARAMETER);
  {
    SimulatedCall call(kTrayPid);
    EXPECT_EQ(manager->StartZelGUI(), 0x80000046u);
  }
  // With the session restored, only the launcher is left to fail, and its code comes back
  // unchanged.
  refhost::rpc::SetSession(kTrayPid, 3);
  host.guiLauncher().failures().FailNth(1, 0x8000006a);
  {
    SimulatedCall call(kTrayPid);
    EXPECT_EQ(manager->StartZelGUI(), 0x8000006au);
  }
  // Covers all four attempts above: none of them left a recorded start.
  EXPECT_TRUE(host.guiLauncher().Starts().empty());
}

TEST_F(ProductActions, ExitAndRestartReachTheLegacyRuntime) {
  EXPECT_EQ(manager->ExitProduct(), 0u);
  EXPECT_EQ(taskManager().ExitCodes(), std::vector<std::uint32_t>{4});
  EXPECT_EQ(manager->RestartOS(), 0u);
  // The runtime may have sent other messages too, so the whole list is searched for one that
  // matches in target, class and id.
  bool restart = false;
  for (const auto& sent : host.legacy().SentMessages())
    restart |= sent.target == refhost::legacy::Runtime::TaskManagerObject() && sent.msgClass == 0xb37f57b2 &&
               sent.msgId == 0xe02c5595;
  EXPECT_TRUE(restart);

  // Neither legacy code reaches the caller: a failed exit turns 0x800000c5 into 0x8000004c, and a
  // failed send turns 0x800000d1 into 0x80010105.
  taskManager().failures()[TmOperation::kExit].FailNth(1, 0x800000c5);
  EXPECT_EQ(manager->ExitProduct(), 0x8000004cu);
  host.legacy().failures()[refhost::legacy::Operation::kSendMessage].FailNth(1, 0x800000d1);
  EXPECT_EQ(manager->RestartOS(), 0x80010105u);
  EXPECT_TRUE(host.tracer().Contains("[product::facade::tray::TrayProductActionsManagerImpl::RestartOS]: "));
}

TEST_F(ProductActions, ProfilesChangeInOrderUntilTheFirstFailure) {
  // An empty list is a success that asks nothing of the task manager.
  EXPECT_EQ(manager->ChangeProfilesState(Names(), TASK_REQUEST_RUN), 0u);
  EXPECT_TRUE(Requests().empty());

  // The second request is B's, so A goes through, B fails and C is not tried. The simulation
  // records no failed request, which leaves "A 1" alone in the list, and the caller gets
  // 0x8000004c in place of 0x8000d002.
  taskManager().failures()[TmOperation::kSetProfileState].FailNth(2, 0x8000d002);
  EXPECT_EQ(manager->ChangeProfilesState(NamesOf({"A", "B", "C"}), TASK_REQUEST_RUN), 0x8000004cu);
  EXPECT_EQ(Requests(), std::vector<std::string>{"A 1"});

  // The legacy "false" is no failure.
  taskManager().failures()[TmOperation::kSetProfileState].FailNth(1, 3);
  // FailNth counts from when it is set, so the result 3 meets B. B leaves no entry, yet the loop
  // goes on to C and the command returns 0.
  EXPECT_EQ(manager->ChangeProfilesState(NamesOf({"B", "C"}), TASK_REQUEST_STOP), 0u);
  EXPECT_EQ(Requests(), (std::vector<std::string>{"A 1", "C 4"}));
}

// Turning protection on takes two calls in a fixed order: enable the profile named Protection with
// the words 1, 1, 0, then request its run state. The later steps fail one call at a time to show
// which of them ends the command.
TEST_F(ProductActions, ProtectionIsEnabledThenRun) {
  taskManager().AddProfile({"Protection", u"protection"});
  EXPECT_EQ(manager->TurnOnProtection(), 0u);
  const auto enables = taskManager().EnableCalls();
  ASSERT_EQ(enables.size(), 1u);
  EXPECT_EQ(enables[0].profile, "Protection");
  EXPECT_EQ(std::vector<std::uint32_t>(enables[0].words, enables[0].words + 3), (std::vector<std::uint32_t>{1, 1, 0}));
  EXPECT_EQ(Requests(), std::vector<std::string>{"Protection 1"});

  // Result 3 from the enable call is the legacy "false" as well, so the run request still follows
  // and the count goes from one to two.
  taskManager().failures()[TmOperation::kEnableProfile].FailNth(1, 3);
  EXPECT_EQ(manager->TurnOnProtection(), 0u);
  EXPECT_EQ(Requests().size(), 2u);

  taskManager().failures()[TmOperation::kEnableProfile].FailNth(1, 0x800000c2);
  EXPECT_EQ(manager->TurnOnProtection(), 0x8000006bu);
  EXPECT_EQ(Requests().size(), 2u) << "no run request after a failed enable";
  // The enable call succeeds again here, so the failure comes from the run request, and its code
  // is passed on as it is.
  taskManager().failures()[TmOperation::kSetProfileState].FailNth(1, 0x80000046);
  EXPECT_EQ(manager->TurnOnProtection(), 0x80000046u);
}

// Each command reads the whole record, changes one flag and stores the whole record. The nonzero
// marks lie in fields that neither command sets, so a write built from a fresh record would lose
// them and fail the test.
TEST_F(ProductActions, EachApplicationFlagIsSetAloneAndTheRestWrittenBack) {
  ApplicationSettings before;
  before.bytes1[3] = 0x5a;
  before.dumpWriting.word0 = 0x01020304;
  before.bytes150[9] = 0x77;
  settings().SetApplicationSettings(before);

  ASSERT_EQ(manager->TurnOnStartup(), 0u);
  auto after = settings().GetApplicationSettings();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->startWithSystem, 1u);
  EXPECT_EQ(after->selfDefence, 0u);
  EXPECT_EQ(after->bytes1[3], 0x5au);
  EXPECT_EQ(after->dumpWriting.word0, 0x01020304u);
  EXPECT_EQ(after->bytes150[9], 0x77u);

  // Putting the old record back separates the two commands: startWithSystem must be 0 again
  // afterwards, which shows that the second command does not touch it.
  settings().SetApplicationSettings(before);
  ASSERT_EQ(manager->TurnOnSelfDefense(), 0u);
  after = settings().GetApplicationSettings();
  EXPECT_EQ(after->startWithSystem, 0u);
  EXPECT_EQ(after->selfDefence, 1u);
  EXPECT_EQ(after->bytes150[9], 0x77u);
}

TEST_F(ProductActions, ApplicationFlagFailuresGiveTheirCodes) {
  // Each case spoils one step of the read and write that both commands share, so one expected code
  // serves for both.
  struct Case {
    const char* what;
    void (*arrange)(SettingsStore&);
    yzo::result_t expected;
  };
  const Case cases[] = {
      {"failing read", [](SettingsStore& s) { s.failures()[SettingsStore::Operation::kGet].FailNth(1, 0x80000045); },
       0x80000045},
      {"no record", [](SettingsStore& s) { s.Remove(ApplicationSettings::kTypeId); }, 0x80000046},
      {"another record type",
       [](SettingsStore& s) { s.Put(ApplicationSettings::kTypeId, SettingsStore::MakeUpdateSettings({})); },
       0x80000046},
      {"failing write", [](SettingsStore& s) { s.failures()[SettingsStore::Operation::kSet].FailNth(1, 0x8000006a); },
       0x8000006a},
  };
  for (const Case& c : cases) {
    for (auto command : {&IProductManager::TurnOnStartup, &IProductManager::TurnOnSelfDefense}) {
      // A case may have removed or replaced the record, so every run starts from a default one.
      // This has to come before arrange, or it would undo the case.
      settings().SetApplicationSettings({});
      c.arrange(settings());
      EXPECT_EQ(((*manager).*command)(), c.expected) << c.what;
      // Ends the injected failures so that none carries over into the next command or case.
      settings().failures().Stop();
    }
  }
  // The failed write, last, left the stored record as it was.
  const auto stored = settings().GetApplicationSettings();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->startWithSystem, 0u);
  EXPECT_EQ(stored->selfDefence, 0u);
  EXPECT_TRUE(host.tracer().Contains("[product::facade::tray::TrayProductActionsManagerImpl::TurnOnSelfDefense]: "));
  EXPECT_TRUE(host.tracer().Contains("Containted serializable doesn`t match the requested one"));
}

TEST_F(ProductActions, AutomaticUpdatesAreSetInTheFirstUpdateSectionOnly) {
  // The mode starts at 1 and the two marked bytes must survive the change to 2, which shows that
  // the rest of the section's record is written back.
  UpdateSettings manual;
  manual.mode = 1;
  manual.bytes0[0] = 0x11;
  manual.bytes112[15] = 0x22;
  // This section is added first but has another type, so picking by position would change the
  // wrong one. Of the two that match, only the earlier may change.
  settings().AddSection(0x1234, "Other", "Product", SettingsStore::MakeUpdateSettings(manual));
  const std::string first =
      settings().AddSection(kUpdateSection, "Updater", "Product", SettingsStore::MakeUpdateSettings(manual));
  const std::string second =
      settings().AddSection(kUpdateSection, "Updater2", "Product", SettingsStore::MakeUpdateSettings(manual));
  EXPECT_EQ(first, "5fdce2e7@Product@Updater");

  ASSERT_EQ(manager->TurnOnAutoUpdates(), 0u);
  const auto changed = settings().GetUpdateSettings(first);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->mode, 2u);
  EXPECT_EQ(changed->bytes0[0], 0x11u);
  EXPECT_EQ(changed->bytes112[15], 0x22u);
  EXPECT_EQ(settings().GetUpdateSettings(second)->mode, 1u);
  EXPECT_EQ(settings().GetUpdateSettings("1234@Product@Other")->mode, 1u);
}

TEST_F(ProductActions, AutomaticUpdatesFailuresGiveTheirCodes) {
  EXPECT_EQ(manager->TurnOnAutoUpdates(), 0x8000004cu) << "no update section";
  // The default record has mode 0, so a mode still at 0 after a failed command means that nothing
  // was stored.
  const std::string key =
      settings().AddSection(kUpdateSection, "Updater", "Product", SettingsStore::MakeUpdateSettings({}));
  struct Case {
    const char* what;
    SettingsStore::Operation operation;
    yzo::result_t code;
  };
  const Case cases[] = {
      {"sections", SettingsStore::Operation::kSections, 0x80000041},
      {"read", SettingsStore::Operation::kGetSection, 0x8000004c},
      {"write", SettingsStore::Operation::kSetSection, 0x80000045},
  };
  // Listing, reading and writing fail in turn. Unlike the legacy calls, the store's codes reach
  // the caller unchanged.
  for (const Case& c : cases) {
    settings().failures()[c.operation].FailNth(1, c.code);
    EXPECT_EQ(manager->TurnOnAutoUpdates(), c.code) << c.what;
    EXPECT_EQ(settings().GetUpdateSettings(key)->mode, 0u) << c.what;
  }
  // The same type, product and name give the same key, so this record takes the place of the
  // update settings: the section is found by type, but its content does not fit.
  settings().AddSection(kUpdateSection, "Updater", "Product", SettingsStore::MakeApplicationSettings({}));
  EXPECT_EQ(manager->TurnOnAutoUpdates(), 0x80000046u) << "a record of another type";
}

TEST_F(ProductActions, CreationFailsWithoutItsServicesOrTaskManager) {
  // Lets go of the object from SetUp, since this test is about creating new ones.
  manager.reset();
  // The four interface ids are those looked up during creation. Failing any one of them must yield
  // no object and pass its code through the factory into lastResult.
  for (const yzo::iid_t iid : {0x4b789beeu, 0x77ed233du, 0x63183d54u, 0x6ef3329bu}) {
    host.locator().failures()[iid].FailNth(1, 0x8000004c);
    EXPECT_FALSE((Create<TrayProductActionsManagerImpl, IProductManager>())) << std::hex << iid;
    EXPECT_EQ(lastResult, 0x8000004cu) << std::hex << iid;
  }
  // All services are found this time, but the provider fails to hand over the task manager, which
  // also prevents the creation.
  host.taskManagerProvider().failures().FailNth(1, 0x8000006b);
  EXPECT_FALSE((Create<TrayProductActionsManagerImpl, IProductManager>()));
  EXPECT_EQ(lastResult, 0x8000006bu);
}

}  // namespace
