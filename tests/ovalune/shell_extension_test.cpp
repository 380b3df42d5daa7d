// The Explorer shell extension's classes through the real DLL: the commands offered follow the
// product's settings, a context scan starts a scan profile in the reference runtime, file
// encryption reaches the tray through the module's crypto-archive dispatcher, and the answer to
// the product reaches the host's services.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/scan_object_records.h"
#include "contracts/shell_extension.h"
#include "contracts/tray_windows.h"
#include "fixtures/private_current_user.h"
#include "host/legacy/runtime.h"
#include "host/legacy/task_manager.h"
#include "host/product/shell_response_services.h"
#include "host/product/warmer.h"
#include "module_fixture.h"
#include "platform/varnel_root.h"

namespace {

using namespace product::facade::shell_extension;
using product::facade::tray::CryptoArchiveWindowOptions;
using product::facade::tray::ICryptoArchiveEvents;
using product::facade::tray::ICryptoArchiveEventsSubscription;
using wide_text_t = yzo::types::basic_string_t<char16_t>;
using Operations = std::vector<std::uint32_t>;

// The last two ids are module classes that the fixture and one test put into the host's locator,
// so that one module class reaches another through it.
constexpr yzo::clsid_t kShell = 0x77886b30, kResponse = 0x3c1fd9cc, kOperations = 0xb07ea7f1,
                       kCryptoArchive = 0x0f8a3834, kUiWarmer = 0x82fd21f7;

// A tray of the service's own session: the archive windows it was asked to show.
class Tray final : public refhost::HostObject<ICryptoArchiveEvents> {
 public:
  // Each call adds one entry to both vectors, so the same index in windows and flags belongs to
  // the same call.
  yzo::result_t OnShowCreateCryptoArchiveWindow(const yzo::types::vector_t<wide_text_t>& paths,
                                                const CryptoArchiveWindowOptions& options) override {
    std::u16string shown;
    for (const wide_text_t& path : paths) shown += std::u16string(path.view()) + u";";
    windows.push_back(shown);
    // Three flags become the decimal digits of one number: 1, 0 and 1 give 1 * 100 + 0 * 10 + 1 =
    // 101. The digits stay apart as long as each flag is below 10; flags[0] is not recorded.
    flags.push_back(options.flags[1] * 100 + options.flags[2] * 10 + options.flags[3]);
    return 0;
  }
  std::vector<std::u16string> windows;
  std::vector<int> flags;
};

// The host's services are registered before the shell extension is created, and the tray is
// reached in two hops: the module's dispatcher is found through the locator and passes the call on
// to the subscribed tray.
class ShellRoad : public ModuleClassTest {
 protected:
  void SetUp() override {
    // The test reads the runtime's records with the module's record types: their blocks come
    // from the runtime's heap.
    g_root = refhost::legacy::Runtime::Root();
    // A failed ASSERT leaves SetUp at once, so the members that are filled further down can still
    // be null.
    ASSERT_TRUE(user.ok());
    host.locator().Register(product::facade::IZunNetworkState::iid, zun.get());
    host.locator().Register(IDpeResponseReceiver::iid, receiver.get());
    host.locator().Register(IDpeResponseNotifier::iid, notifier.get());
    host.locator().Register(product::facade::IUiWarmer::iid, warmer.get());
    crypto = Create<ICryptoArchiveEvents>(kCryptoArchive);
    ASSERT_TRUE(crypto) << std::hex << lastResult;
    ASSERT_EQ(As<ICryptoArchiveEventsSubscription>(crypto.get())->Subscribe(tray.get()), 0u);
    // The dispatcher itself is registered, not the tray, so a window request passes through the
    // module's own subscriber list before Tray records it.
    host.locator().Register(ICryptoArchiveEvents::iid, crypto.get());
    shell = Create<IShellExtension>(kShell);
    ASSERT_TRUE(shell) << std::hex << lastResult;
  }
  // Teardown runs against the order of SetUp: the shell extension goes first, then the
  // dispatcher's registration, the tray's subscription and the dispatcher itself.
  void Release() override {
    shell.reset();
    host.locator().Unregister(ICryptoArchiveEvents::iid);
    // The dispatcher is null when SetUp stopped before or at its creation, and there is then no
    // subscription to undo.
    if (crypto) As<ICryptoArchiveEventsSubscription>(crypto.get())->Unsubscribe(tray.get());
    crypto.reset();
    taskManager().WaitIdle();
    // One reference is the fixture's own; a higher count means that somebody still holds the tray
    // after its subscription has ended.
    EXPECT_EQ(tray->RefCount(), 1u);
    g_root = nullptr;
  }

  refhost::legacy::TaskManager& taskManager() const { return host.legacy().taskManager(); }
  // A new provider is made for each call, so a changed setting is seen without keeping an object
  // across the change. If the creation fails, offered keeps its former content and the creation's
  // code is returned.
  yzo::result_t Offered(Operations& offered) {
    const auto provider = Create<IShellExtensionOperationsProvider>(kOperations);
    if (!provider) return lastResult;
    yzo::types::vector_t<std::uint32_t> list;
    const yzo::result_t r = provider->GetOperations(list);
    // The list is copied even when GetOperations fails, which lets a test check what a failed call
    // left in it.
    offered.assign(list.begin(), list.end());
    return r;
  }
  static ShellExtensionItems Items(std::initializer_list<std::pair<std::uint32_t, const char16_t*>> items) {
    ShellExtensionItems out;
    for (const auto& [kind, path] : items) out.push_back(ShellExtensionItem{kind, wide_text_t(path)});
    return out;
  }
  // The profiles made from the scan template that were asked to run.
  std::vector<std::string> RunScans() const {
    std::vector<std::string> names;
    // The search starts at position 0 and so matches only at the front of the name. The closing
    // underscore leaves out the template "Scan_Objects" itself. A profile asked to run twice would
    // be listed twice, so a size of 1 also rules out a second start.
    for (const refhost::legacy::StateRequest& request : taskManager().Requests())
      if (request.profile.rfind("Scan_Objects_", 0) == 0 && request.request == TASK_REQUEST_RUN)
        names.push_back(request.profile);
    return names;
  }

  fixtures::PrivateCurrentUser user;
  refhost::Ref<refhost::ZunNetworkState> zun = refhost::Make<refhost::ZunNetworkState>();
  refhost::Ref<refhost::DpeResponseReceiver> receiver = refhost::Make<refhost::DpeResponseReceiver>();
  refhost::Ref<refhost::DpeResponseNotifier> notifier = refhost::Make<refhost::DpeResponseNotifier>();
  refhost::Ref<refhost::UiWarmer> warmer = refhost::Make<refhost::UiWarmer>();
  refhost::Ref<Tray> tray = refhost::Make<Tray>();
  refhost::Ref<ICryptoArchiveEvents> crypto;
  refhost::Ref<IShellExtension> shell;
};

TEST_F(ShellRoad, TheOperationsFollowTheSettings) {
  Operations offered;
  ASSERT_EQ(Offered(offered), 0u);
  EXPECT_EQ(offered, (Operations{eContextScan, eReputationCheck}));
  taskManager().AddFileEncryptionProfile();
  ASSERT_EQ(Offered(offered), 0u);
  EXPECT_EQ(offered, (Operations{eContextScan, eReputationCheck, eFileEncryption}));
  // The encryption profile is still there, yet its command goes as well. Both changes are made
  // before the next reading, so the expected list shows their joint effect and not which of them
  // removes which command.
  zun->SetInUse(false);
  ASSERT_TRUE(user.SetEnvironmentText(L"InstallType", L"fs"));
  ASSERT_EQ(Offered(offered), 0u);
  EXPECT_EQ(offered, Operations{eContextScan});
  ASSERT_TRUE(taskManager().SetSettingsWord("Product", 140, 0, true));
  EXPECT_EQ(Offered(offered), yzo::eInvalidState);
  // The vector still held eContextScan from the reading before. That it is empty now shows that a
  // provider was created and that the error came from GetOperations.
  EXPECT_TRUE(offered.empty());
}

TEST_F(ShellRoad, AContextScanStartsAScanProfileInTheRuntime) {
  ASSERT_EQ(shell->StartContextScan(5150, 0xc0ffee, Items({{1, u"C:\\Users\\ann\\Downloads"}, {0, u"D:\\"}})), 0u);
  // The runtime must come to rest before its requests and profiles are read.
  taskManager().WaitIdle();
  const auto scans = RunScans();
  ASSERT_EQ(scans.size(), 1u);
  // The same call fills different records for one profile: cProfileEx gives its state and title
  // here, cODSSettings its scan objects below.
  cProfileEx profile;
  ASSERT_EQ(taskManager().GetProfileInfo(scans[0].c_str(), &profile), 0u);
  EXPECT_EQ(profile.m_nState, PROFILE_STATE_RUNNING);
  EXPECT_EQ(profile.m_sTitle.view(), u"Scan_ContextScan");
  cODSSettings settings;
  ASSERT_EQ(taskManager().GetProfileInfo(scans[0].c_str(), &settings), 0u);
  ASSERT_EQ(settings.m_aScanObjects.size(), 2u);
  EXPECT_EQ(settings.m_aScanObjects[0].m_sPath.view(), u"C:\\Users\\ann\\Downloads");
  EXPECT_EQ(settings.m_aScanObjects[0].m_nKind, 1u);
  EXPECT_EQ(settings.m_aScanObjects[1].m_sConvertedPath.view(), u"D:\\");
  const auto requests = taskManager().ProductRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestId, 0x130200u);
  // The request's generic record is loaded into its typed form first; the caller's 5150 and
  // 0xc0ffee then appear at indexes 0 and 2 of the ids.
  cProfileAction action;
  ASSERT_EQ(action.Assign(requests[0].record, true), 0u);
  EXPECT_EQ(action.m_aIds[0], 5150u);
  EXPECT_EQ(action.m_aIds[2], 0xc0ffeeu);
  // The profile's name is narrow and the action's text is wide, so the name is widened character
  // by character, which holds for plain ASCII names.
  EXPECT_EQ(std::u16string(action.m_s40.view()), std::u16string(scans[0].begin(), scans[0].end()));

  // The template is gone: the shell extension hears of it now.
  ASSERT_TRUE(taskManager().RemoveProfile("Scan_Objects"));
  EXPECT_EQ(shell->StartContextScan(5150, 0, Items({{0, u"D:\\"}})), yzo::eNotFound);
  // The list of requests keeps growing through the test: the one entry is the earlier scan, and
  // the refused call has added none.
  EXPECT_EQ(RunScans().size(), 1u);
}

TEST_F(ShellRoad, FileEncryptionOpensTheArchiveWindowInTheTray) {
  taskManager().AddFileEncryptionProfile();
  ASSERT_EQ(shell->StartFileEncryption(1, 2, Items({{0, u"C:\\a.docx"}, {0, u"C:\\b.xlsx"}})), 0u);
  EXPECT_EQ(tray->windows, std::vector<std::u16string>{u"C:\\a.docx;C:\\b.xlsx;"});
  EXPECT_EQ(tray->flags, std::vector<int>{101});
  // The failure switch of the host's warmer also counts its calls, so this means one warm-up for
  // the two files together.
  EXPECT_EQ(warmer->failures().Calls(), 1u);
}

// With the module's own UI warmer: the active session's user interface is brought up before the
// tray is asked for the window.
TEST_F(ShellRoad, FileEncryptionWarmsUpTheActiveSessionThroughTheModulesWarmer) {
  const auto moduleWarmer = Create<product::facade::IUiWarmer>(kUiWarmer);
  ASSERT_TRUE(moduleWarmer) << std::hex << lastResult;
  // This takes the place of the host's warmer under the same id, which is why that warmer's call
  // count stays at zero below.
  host.locator().Register(product::facade::IUiWarmer::iid, moduleWarmer.get());
  host.activeSessionObjects().SetObjects(2);
  taskManager().AddFileEncryptionProfile();
  ASSERT_EQ(shell->StartFileEncryption(1, 2, Items({{0, u"C:\\a.docx"}})), 0u);
  for (const auto& object : host.activeSessionObjects().Objects()) EXPECT_EQ(object->BroughtUp(), 1u);
  EXPECT_EQ(tray->windows, std::vector<std::u16string>{u"C:\\a.docx;"});
  EXPECT_EQ(warmer->failures().Calls(), 0u);
  // Release does not undo this registration, and the handle in moduleWarmer ends with the test
  // body.
  host.locator().Unregister(product::facade::IUiWarmer::iid);
}

TEST_F(ShellRoad, TheReputationCheckAndTheResponseReachTheProduct) {
  ASSERT_EQ(shell->CheckReputation(77, wide_text_t(u"C:\\tools\\app.exe")), 0u);
  const auto requests = taskManager().ProductRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestId, 0x130101u);
  cBrowseFile request;
  ASSERT_EQ(request.Assign(requests[0].record, true), 0u);
  EXPECT_EQ(request.m_sPath.view(), u"C:\\tools\\app.exe");

  const auto response = Create<IDPEResponse>(kResponse);
  ASSERT_TRUE(response);
  // The answer must be set before the response arrives: OnResponse gives 6 to the receiver and
  // hands the receiver's 0x2a on to the notifier.
  receiver->SetAnswer(0x2a);
  ASSERT_EQ(response->OnResponse(6), 0u);
  EXPECT_EQ(receiver->Responses(), std::vector<std::uint32_t>{6});
  EXPECT_EQ(notifier->Answers(), std::vector<std::uint32_t>{0x2a});
}

TEST_F(ShellRoad, FailurePathsGiveTheirCodesWithNothingLeaked) {
  taskManager().WaitIdle();
  // The count is taken once the runtime is at rest, so that blocks of work still under way do not
  // enter the baseline.
  const std::size_t legacyBlocks = refhost::legacy::Runtime::heap().LiveBlocks();
  // No file-encryption component, then a tray window service that is missing.
  EXPECT_EQ(shell->StartFileEncryption(1, 2, Items({{0, u"C:\\a"}})), 0x8000d002u);
  taskManager().AddFileEncryptionProfile();
  taskManager().WaitIdle();
  // The added profile owns blocks of its own, so the leak check needs a second baseline taken
  // after it.
  const std::size_t withComponent = refhost::legacy::Runtime::heap().LiveBlocks();
  host.locator().Absent(ICryptoArchiveEvents::iid);
  EXPECT_EQ(shell->StartFileEncryption(1, 2, Items({{0, u"C:\\a"}})), refhost::ServiceLocator::kNotRegistered);
  host.locator().Normal(ICryptoArchiveEvents::iid);
  // The runtime's code comes back from CheckReputation unchanged, whereas the failed profile
  // creation below is reported as eNotFound and its own code 0x800000c5 is lost to the caller.
  taskManager().failures()[refhost::legacy::TaskManager::Operation::kSendRequest].FailNth(1, 0x80000046);
  EXPECT_EQ(shell->CheckReputation(1, wide_text_t(u"C:\\a")), 0x80000046u);
  taskManager().failures()[refhost::legacy::TaskManager::Operation::kCreateProfile].FailNth(1, 0x800000c5);
  EXPECT_EQ(shell->StartContextScan(1, 2, Items({{2, u"C:\\a"}})), yzo::eNotFound);
  taskManager().WaitIdle();
  EXPECT_EQ(refhost::legacy::Runtime::heap().LiveBlocks(), withComponent);
  // This proves that the counter does see new blocks, without which the equality above would say
  // little.
  EXPECT_GT(withComponent, legacyBlocks);
  EXPECT_TRUE(tray->windows.empty());

  zun->failures().FailNth(1, 0x80000072);
  Operations offered;
  EXPECT_EQ(Offered(offered), 0x80000072u);
  // Both classes need the task manager's provider at creation, so the failure shows in Create and
  // not in a later call.
  host.locator().Absent(IVarnelTaskManagerProvider::iid);
  for (const yzo::clsid_t clsid : {kShell, kOperations}) {
    EXPECT_FALSE(Create<yzo::IObject>(clsid)) << std::hex << clsid;
    EXPECT_EQ(lastResult, refhost::ServiceLocator::kNotRegistered);
  }
  host.locator().Absent(IDpeResponseNotifier::iid);
  const auto response = Create<IDPEResponse>(kResponse);
  // The response object is created without a notifier. The lack of one shows only in OnResponse,
  // and by then the receiver has already heard the 1.
  ASSERT_TRUE(response);
  EXPECT_EQ(response->OnResponse(1), refhost::ServiceLocator::kNotRegistered);
  EXPECT_EQ(receiver->Responses(), std::vector<std::uint32_t>{1});
}

}  // namespace
