// The tray's settings and password classes through the real DLL: product information, the
// performance settings, the password protection state and dump setting on legacy messages, the
// password checker with its session-routed events, the run-time scan parameters, the object
// skipper, message boxes and the UI warmer.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "contracts/debug_information.h"
#include "contracts/message_box.h"
#include "contracts/object_skipper.h"
#include "contracts/ods_runtime_params.h"
#include "contracts/password_checker.h"
#include "contracts/password_protection.h"
#include "contracts/performance_settings.h"
#include "contracts/product_information.h"
#include "contracts/ui_warmer.h"
#include "host/legacy/runtime.h"
#include "host/legacy/task_manager.h"
#include "host/product/trays.h"
#include "host/windows/import_patch.h"
#include "host/windows/rpc_simulation.h"
#include "module_fixture.h"

namespace {

using namespace product::facade::tray;
using refhost::rpc::SimulatedCall;
using Events = std::vector<std::string>;

// Creates the classes by their ids, sets up the test host's services behind them, calls them and
// compares return codes, trace lines and the events that recording trays collected. Where sessions
// matter, a SimulatedCall in scope makes the calls come from a process id that the fixture has
// tied to session 12 or 13. Legacy changes are delivered asynchronously, so tests wait for the
// task manager to be idle before reading the trays. Several tests keep the trays outside the block
// that holds the module's objects and check reference counts after it, which shows that the
// objects let go of them.
constexpr yzo::clsid_t kProductInformation = 0x05ef9cba;
constexpr yzo::clsid_t kPerformanceSettings = 0x84aabe7f;
constexpr yzo::clsid_t kPasswordProtectionState = 0x0c5cc735;
constexpr yzo::clsid_t kDebugInformation = 0xe9da34ca;
constexpr yzo::clsid_t kPasswordChecker = 0xef6c741b;
constexpr yzo::clsid_t kOdsRuntimeParams = 0x3f8856c2;
constexpr yzo::clsid_t kObjectSkipper = 0x02856877;
constexpr yzo::clsid_t kMessageBoxProvider = 0xbb0cad19;
constexpr yzo::clsid_t kUiWarmer = 0x82fd21f7;

constexpr DWORD kPid12 = 53012, kPid13 = 53013;

// Ties the two process ids to their sessions before a test starts, since the SimulatedCall scopes
// name only the process id. Release clears the table again so that later tests start without it.
class TraySettingsRoad : public ModuleClassTest {
 protected:
  void SetUp() override {
    refhost::rpc::SetSession(kPid12, 12);
    refhost::rpc::SetSession(kPid13, 13);
  }
  void Release() override { refhost::rpc::ClearSessions(); }
  refhost::legacy::TaskManager& taskManager() { return host.legacy().taskManager(); }
};

TEST_F(TraySettingsRoad, ProductInformationHasTheSystemDatesAndStatistics) {
  host.administrationStatistics().Connect();
  host.basesInfo().SetBases(0x01da3c5e7f000001, antimalware::kBasesLoaded);
  const auto information = Create<IProductInformation>(kProductInformation);
  ASSERT_TRUE(information) << std::hex << lastResult;
  ProductInfo info;
  ASSERT_EQ(information->Get(info), 0u);
  const std::u16string os(info.osVersion.view());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // rest of the text depends on the machine and is checked only for its build part.
  EXPECT_EQ(os.rfind(u"Microsoft Windows ", 0), 0u);
  EXPECT_NE(os.find(u" (build : "), std::u16string::npos);
  EXPECT_EQ(info.productVersion.view(), u"1.0.0.0");
  EXPECT_EQ(info.basesDate, 0x01da3c5e7f000001u);
  // Unix seconds are turned into Windows file time: 11644473600 seconds lie between 1601 and 1970,
  // and a second has 10000000 units of 100 ns. 1700000000 becomes 133444736000000000.
  EXPECT_EQ(info.hostLastSync, (1700000000ull + 11644473600ull) * 10000000ull);
  EXPECT_EQ(info.serverName.view(), u"admin.corp.example");

  // The date stays the same and only the state differs from kBasesLoaded, so the failure below
  // comes from the state alone.
  host.basesInfo().SetBases(0x01da3c5e7f000001, 2);
  // A fresh structure is used because the one filled above already has a version; an empty version
  // here shows that the failing call did not fill it.
  ProductInfo notLoaded;
  EXPECT_EQ(information->Get(notLoaded), yzo::eUnknownException);
  EXPECT_TRUE(notLoaded.productVersion.empty());
  EXPECT_TRUE(Traced(300, "Bases not Loaded"));
}

TEST_F(TraySettingsRoad, PerformanceSettingsAreSetReadBackAndRefused) {
  const auto settings = Create<IPerformanceSettings>(kPerformanceSettings);
  ASSERT_TRUE(settings) << std::hex << lastResult;
  // The second value is the trace level and the fourth the rotation size, as the read back below
  // shows with 700 and 100.
  ASSERT_EQ(settings->Set({1, 700, 2, 100}), 0u);
  PerformanceMonitorServiceSettings read{};
  ASSERT_EQ(settings->Get(read), 0u);
  EXPECT_EQ(read.traceLevel, 700u);
  EXPECT_EQ(read.maxRotationFileSizeInMb, 100u);

  // With this modifier type, Set must fail before anything is stored: the level in the service
  // manager is still 700 and not 300.
  host.serviceManager().HandModifierType(0x0badbeef);
  EXPECT_EQ(settings->Set({0, 300, 1, 10}), 0xa6440006u);
  EXPECT_EQ(host.serviceManager().GetPerformanceSettings().traceLevel, 700u);
  host.serviceManager().HandModifierType(std::nullopt);
  // The settings object already exists, so the failures below show that Set and Get depend on the
  // service manager at the time of the call. GetRuntimeState does not, and still succeeds.
  host.locator().Absent(IServiceManager::iid);
  EXPECT_EQ(settings->Set({0, 300, 1, 10}), 0x8000004cu);
  EXPECT_EQ(settings->Get(read), 0x8000004cu);
  PerformanceMonitorRuntimeState state{};
  EXPECT_EQ(settings->GetRuntimeState(&state), 0u);
  EXPECT_EQ(state.running, 1u);
}

TEST_F(TraySettingsRoad, PasswordProtectionAndDumpSettingFollowTheProductProfile) {
  // Lives outside the block, so that its reference count can be read once the module's objects are
  // gone.
  const auto tray = refhost::Make<refhost::SettingsTray>();
  {
    const auto protection = Create<IPasswordProtectionStateProvider>(kPasswordProtectionState);
    ASSERT_TRUE(protection) << std::hex << lastResult;
    const auto dumps = Create<IDebugInformationController>(kDebugInformation);
    ASSERT_TRUE(dumps) << std::hex << lastResult;
    ASSERT_EQ(As<IPasswordProtectionStateEventsSubscription>(protection.get())->Subscribe(tray.get()), 0u);
    ASSERT_EQ(As<IDebugInformationEventsSubscription>(dumps.get())->Subscribe(tray.get()), 0u);

    ApplicationSettings application;
    application.dumpWriting.word0 = 1;
    // Stored before the profile changes, so that the re-read which the profile message sets off
    // finds word0 = 1 and reports dump writing as true.
    host.settings().SetApplicationSettings(application);
    ASSERT_TRUE(taskManager().SetPasswordProtection({1, 0x2a, {u"admin", u"hash", u"QOAdmin"}}, true));
    // The messages arrive on the task manager's side after the call has returned; reading the tray
    // before it is idle could miss events.
    taskManager().WaitIdle();
    EXPECT_EQ(tray->Events(), (Events{"OnActivated", "OnStateChanged 0x2a", "OnChangedDumpWriting true"}));
    bool enabled = false;
    ASSERT_EQ(protection->GetEnabled(&enabled), 0u);
    EXPECT_TRUE(enabled);

    // A failing re-read leaves both as they are.
    taskManager().profileInfoFailures()["Product"].FailAll(0x8000d002);
    host.settings().failures()[refhost::SettingsStore::Operation::kGet].FailAll(0x80000045);
    // The empty setting would switch protection off if it were read. With both reads failing, the
    // tray stays at three events and GetEnabled still says true.
    ASSERT_TRUE(taskManager().SetPasswordProtection({}, true));
    taskManager().WaitIdle();
    EXPECT_EQ(tray->Events().size(), 3u);
    ASSERT_EQ(protection->GetEnabled(&enabled), 0u);
    EXPECT_TRUE(enabled);
    // The failures are lifted before the block ends, so the objects are released with reads
    // working again.
    taskManager().profileInfoFailures()["Product"].Stop();
    host.settings().failures()[refhost::SettingsStore::Operation::kGet].Stop();
  }
  // There was no Unsubscribe: the count of 1 shows that destroying the two objects dropped their
  // references to the tray. The next line checks the same for what they opened in the legacy
  // runtime.
  EXPECT_EQ(tray->RefCount(), 1u);
  EXPECT_EQ(host.legacy().OpenObjects(), 0u);
}

TEST_F(TraySettingsRoad, PasswordChecksReachTheAskingSession) {
  // The account holds permission 0x20, the one asked for below; the events print it in decimal as
  // 32.
  host.authorization().AddAccount(u"operator", u"Tr0ub4dor&3", {0x20});
  host.authorization().SetMasterPassword(u"correct horse battery staple");
  const auto tray12 = refhost::Make<refhost::PasswordTray>();
  const auto tray13 = refhost::Make<refhost::PasswordTray>();
  {
    const auto checker = Create<IPasswordChecker>(kPasswordChecker);
    ASSERT_TRUE(checker) << std::hex << lastResult;
    // Both trays subscribe to both event kinds, each within its own session, so that the silence
    // of the second tray at the end can only come from the routing.
    for (const auto& [pid, tray] : {std::pair{kPid12, tray12.get()}, std::pair{kPid13, tray13.get()}}) {
      SimulatedCall call(pid);
      ASSERT_EQ(As<IPasswordCheckerAuthorizationEventsSubscription>(checker.get())->Subscribe(tray), 0u);
      ASSERT_EQ(As<IPasswordCheckerResultEventsSubscription>(checker.get())->Subscribe(tray), 0u);
    }
    SimulatedCall call(kPid12);
    const std::uint32_t permission = 0x20;
    EXPECT_EQ(checker->VerifyProtectedMode(1, 2, permission, yzo::types::string_t("Scan")), 0u);
    // The last argument is true and the password right, so the token is handed to the tray before
    // the success event for request 2.
    EXPECT_EQ(checker->ValidatePasswordByLoginPassword(2, yzo::types::wstring_t(u"operator"),
                                                       yzo::types::wstring_t(u"Tr0ub4dor&3"), permission, true),
              0u);
    EXPECT_EQ(checker->ValidatePasswordByLoginPassword(3, yzo::types::wstring_t(u"operator"),
                                                       yzo::types::wstring_t(u"wrong"), permission, false),
              0x80000045u);
    // Exactly one token is expected after two checks: the failed request 3 must not add one.
    ASSERT_EQ(tray12->Tokens().size(), 1u);
    const refhost::Ref<IAuthorizationToken> stored = tray12->Tokens()[0];
    // Of the two numbers given, the success event carries the second, 5.
    EXPECT_EQ(checker->ValidatePasswordByToken(4, 5, stored.get(), permission, false), 0u);
    EXPECT_EQ(checker->ValidatePasswordByMasterPassword(6, yzo::types::wstring_t(u"correct horse battery staple"),
                                                        0x400, false),
              0u);
    EXPECT_EQ(checker->ValidatePasswordByMasterPassword(7, yzo::types::wstring_t(u"guess"), 0x400, false), 0x80000045u);
    // The same stored token was accepted above, so the different code below comes from its expiry
    // alone. The expiry event carries both numbers, the permission and the flag: "OnTokenExpired 8
    // 9 32 true".
    host.authorization().ExpireTokens();
    EXPECT_EQ(checker->ValidatePasswordByToken(8, 9, stored.get(), permission, true), 0x8000006au);
  }
  // One exact comparison covers the order too: storing the token comes before the success of
  // request 2.
  EXPECT_EQ(tray12->Events(),
            (Events{"OnAuthorizationRequired 1 2 32 Scan", "OnStoreToken true", "OnAuthorizationSucceeded 2",
                    "OnAuthorizationFailed 3", "OnAuthorizationSucceeded 5", "OnAuthorizationSucceeded 6",
                    "OnAuthorizationFailed 7", "OnTokenExpired 8 9 32 true"}));
  // The second tray had the same subscriptions but made no request, so nothing may reach it.
  EXPECT_TRUE(tray13->Events().empty());
  EXPECT_EQ(tray12->RefCount(), 1u);
  EXPECT_EQ(tray13->RefCount(), 1u);
  // Passwords must not reach the trace, whether they were right or wrong. Fragments are enough,
  // since a full password in the trace would contain them.
  for (const char* secret : {"Tr0ub4dor", "correct horse", "guess"}) EXPECT_FALSE(host.tracer().Contains(secret));
}

TEST_F(TraySettingsRoad, AnUndefinedProductVersionIsTheExpansionsText) {
  host.basesInfo().SetBases(0x01da3c5e7f000001, antimalware::kBasesLoaded);
  // As in Windows environment expansion, an undefined name stays as written, percent signs
  // included. Get still succeeds and passes that text on as the version.
  host.environment().Remove(u"ProductDisplayVersion");
  const auto information = Create<IProductInformation>(kProductInformation);
  ASSERT_TRUE(information) << std::hex << lastResult;
  ProductInfo info;
  EXPECT_EQ(information->Get(info), 0u);
  EXPECT_EQ(info.productVersion.view(), u"%ProductDisplayVersion%");
}

// SetThreadToken refusing, as the import seam makes it.
BOOL WINAPI RefusedSetThreadToken(PHANDLE, HANDLE) {
  ::SetLastError(ERROR_ACCESS_DENIED);
  // The caller learns the reason from the last error, so it is set before FALSE is returned. It is
  // 5, which appears in the expected trace line.
  return FALSE;
}

// The caller's identity that cannot be set again after the authorization checker's call fails the
// request with that error: nothing more is done for it, no success is told.
TEST_F(TraySettingsRoad, AnIdentityThatCannotBeRestoredFailsTheCheck) {
  host.authorization().AddAccount(u"operator", u"Tr0ub4dor&3", {0x20});
  const auto tray = refhost::Make<refhost::PasswordTray>();
  const auto checker = Create<IPasswordChecker>(kPasswordChecker);
  ASSERT_TRUE(checker) << std::hex << lastResult;
  {
    SimulatedCall call(kPid12);
    ASSERT_EQ(As<IPasswordCheckerAuthorizationEventsSubscription>(checker.get())->Subscribe(tray.get()), 0u);
    ASSERT_EQ(As<IPasswordCheckerResultEventsSubscription>(checker.get())->Subscribe(tray.get()), 0u);
  }
  const std::uint32_t permission = 0x20;
  // The request must return the error of the refused call itself, so the expected value is built
  // with the same conversion from the Windows error.
  const yzo::result_t refused = yzo::Win32ErrorToResult(ERROR_ACCESS_DENIED);
  {
    // Only the module's own import is replaced; calls to SetThreadToken from the test program keep
    // reaching Windows. The patch lasts until the end of this block, after the thread has been
    // joined.
    auto patch = refhost::ImportPatch::Apply(module.handle(), "kernel32.dll", "SetThreadToken",
                                             reinterpret_cast<void*>(&RefusedSetThreadToken));
    ASSERT_TRUE(patch);
    // A thread of its own takes the impersonation, so whatever identity it is left with cannot
    // affect the test's main thread. ImpersonateSelf gives it a token, without which there would
    // be no identity to restore.
    std::thread([&] {
      ASSERT_TRUE(::ImpersonateSelf(SecurityImpersonation));
      SimulatedCall call(kPid12);
      EXPECT_EQ(checker->ValidatePasswordByLoginPassword(1, yzo::types::wstring_t(u"operator"),
                                                         yzo::types::wstring_t(u"Tr0ub4dor&3"), permission, true),
                refused);
      ::RevertToSelf();
    }).join();
  }
  EXPECT_TRUE(Traced(300, "ScopedUnImpersonate::Restore\tUnexpected windows error: 5"));
  // No token stored, no success: only the request's failure.
  EXPECT_EQ(tray->Events(), Events{"OnAuthorizationFailed 1"});
  EXPECT_TRUE(tray->Tokens().empty());
  // Both subscriptions were made as this process, so they are taken back as the same one.
  SimulatedCall call(kPid12);
  EXPECT_EQ(As<IPasswordCheckerAuthorizationEventsSubscription>(checker.get())->Unsubscribe(tray.get()), 0u);
  EXPECT_EQ(As<IPasswordCheckerResultEventsSubscription>(checker.get())->Unsubscribe(tray.get()), 0u);
}

TEST_F(TraySettingsRoad, RuntimeParamsGoThroughTheLegacyRecord) {
  const std::uint32_t task = taskManager().Word("Scan_My_Computer", refhost::legacy::profile_offset::kId);
  const auto manager = Create<IOdsRuntimeParamsManager>(kOdsRuntimeParams);
  ASSERT_TRUE(manager) << std::hex << lastResult;
  ASSERT_EQ(manager->SetRuntimeParams(task, 4), 0u);
  // Reads the word straight from the legacy record, so Set is checked without relying on the
  // manager's own Get.
  EXPECT_EQ(taskManager().TaskParamsWord(task, refhost::legacy::runtime_params_offset::kMode), 4u);
  bool enabled = false;
  std::uint32_t mode = 0;
  ASSERT_EQ(manager->GetRuntimeParams(task, &enabled, &mode), 0u);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(mode, 4u);
  // A task id of 0 is refused.
  EXPECT_EQ(manager->SetRuntimeParams(0, 4), yzo::eUnknownException);
  // The runtime's own code 0x8000d002 does not come through: the manager reports 0x8000004c in its
  // place.
  taskManager().failures()[refhost::legacy::TaskManager::Operation::kExchangeTaskParams].FailAll(0x8000d002);
  EXPECT_EQ(manager->GetRuntimeParams(task, &enabled, &mode), 0x8000004cu);
  taskManager().failures()[refhost::legacy::TaskManager::Operation::kExchangeTaskParams].Stop();
}

// The provider answered as null is the construction's own check; a task manager answered as null
// gives an object whose calls fail.
TEST_F(TraySettingsRoad, RuntimeParamsWithServicesAnsweredAsNull) {
  ExpectCreationsFail<IOdsRuntimeParamsManager>(
      kOdsRuntimeParams, {NullFromLocator("the task manager provider", IVarnelTaskManagerProvider::iid, 0x80000072,
                                          "ods_runtime_params_manager_impl(24)")});
  // Null is answered only while the object is being created. The calls below fail although the
  // provider is back to normal, so the task manager is taken at creation and kept.
  host.taskManagerProvider().SucceedWithNull(true);
  const auto manager = Create<IOdsRuntimeParamsManager>(kOdsRuntimeParams);
  host.taskManagerProvider().SucceedWithNull(false);
  ASSERT_TRUE(manager) << std::hex << lastResult;
  const std::uint32_t task = taskManager().Word("Scan_My_Computer", refhost::legacy::profile_offset::kId);
  EXPECT_EQ(manager->SetRuntimeParams(task, 4), yzo::eUnknownException);
  bool enabled = false;
  // The value 9 marks the variable: a failing read must leave it as it was.
  std::uint32_t mode = 9;
  EXPECT_EQ(manager->GetRuntimeParams(task, &enabled, &mode), yzo::eUnknownException);
  EXPECT_EQ(mode, 9u);
}

TEST_F(TraySettingsRoad, SkipperMessageBoxesAndWarmerReachTheirServices) {
  // Only object 9 exists, so skipping 10 gives the error below.
  host.objectSkip().AddObject(9);
  host.activeSessionObjects().SetObjects(2);
  const auto own = refhost::Make<refhost::MessageBoxTray>();
  const auto tray12 = refhost::Make<refhost::MessageBoxTray>();
  const auto tray13 = refhost::Make<refhost::MessageBoxTray>();
  {
    const auto skipper = Create<IObjectSkipper>(kObjectSkipper);
    ASSERT_TRUE(skipper) << std::hex << lastResult;
    EXPECT_EQ(skipper->SkipObject(9), 0u);
    EXPECT_TRUE(host.objectSkip().IsSkipped(9));
    EXPECT_EQ(skipper->SkipObject(10), 0x8000004cu);

    const auto boxes = Create<IMessageBoxProvider>(kMessageBoxProvider);
    ASSERT_TRUE(boxes) << std::hex << lastResult;
    const auto subscription = As<IMessageBoxProviderEventsSubscription>(boxes.get());
    // This subscription is made outside a simulated call, and such a subscriber also hears the box
    // asked for by session 13.
    ASSERT_EQ(subscription->Subscribe(own.get()), 0u);
    for (const auto& [pid, tray] : {std::pair{kPid12, tray12.get()}, std::pair{kPid13, tray13.get()}}) {
      SimulatedCall call(pid);
      ASSERT_EQ(subscription->Subscribe(tray), 0u);
    }
    {
      SimulatedCall call(kPid13);
      // The event text repeats the arguments without the fourth: 1, 2, 3, 0, 4 is recorded as "1 2
      // 3 4".
      EXPECT_EQ(boxes->AskToShowMessageBox(1, 2, 3, 0, 4), 0u);
    }
    EXPECT_TRUE(tray12->Events().empty());
    EXPECT_EQ(tray13->Events(), Events{"OnShowMessageBox 1 2 3 4"});
    EXPECT_EQ(own->Events(), Events{"OnShowMessageBox 1 2 3 4"});

    const auto warmer = Create<product::facade::IUiWarmer>(kUiWarmer);
    ASSERT_TRUE(warmer) << std::hex << lastResult;
    EXPECT_EQ(warmer->WarmUp(), 0u);
    // A failure of the session objects is not the caller's: WarmUp still returns 0, and only the
    // trace line checked at the end tells of it.
    host.activeSessionObjects().failures().FailAll(0x80000043);
    EXPECT_EQ(warmer->WarmUp(), 0u);
  }
  // WarmUp ran twice, but the second run failed before reaching the objects, so each was brought
  // up once. The warmer is gone by now, so a reference it had kept would raise the count above 2.
  for (const auto& object : host.activeSessionObjects().Objects()) {
    EXPECT_EQ(object->BroughtUp(), 1u);
    EXPECT_EQ(object->RefCount(), 2u);
  }
  for (const auto* tray : {own.get(), tray12.get(), tray13.get()}) EXPECT_EQ(tray->RefCount(), 1u);
  EXPECT_TRUE(Traced(500, "warming up for UI active session failed: result = 0x80000043"));
}

// Classes whose services are missing are not made, and nothing of them stays.
TEST_F(TraySettingsRoad, MissingServicesFailTheCreation) {
  const struct {
    yzo::clsid_t clsid;
    yzo::iid_t missing;
  } cases[] = {
      {kProductInformation, IBlStatisticsProvider::iid}, {kPerformanceSettings, IPerformanceMonitor::iid},
      {kObjectSkipper, IObjectSkipService::iid},         {kUiWarmer, IActiveSessionObjectProvider::iid},
      {kDebugInformation, IProductSettingsService::iid}, {kPasswordProtectionState, IVarnelTaskManagerProvider::iid}};
  // One service is taken away at a time and put back at the end of the round, so each failure
  // belongs to the service named in its row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clsid);
    host.locator().Absent(c.missing);
    EXPECT_FALSE(Create<yzo::IObject>(c.clsid));
    EXPECT_EQ(lastResult, 0x8000004cu);
    host.locator().Normal(c.missing);
  }
  // This class stands outside the table because the same missing provider makes its creation fail
  // with eUnknownException and not 0x8000004c.
  host.locator().Absent(IVarnelTaskManagerProvider::iid);
  EXPECT_FALSE(Create<yzo::IObject>(kOdsRuntimeParams));
  EXPECT_EQ(lastResult, yzo::eUnknownException);
}

}  // namespace
