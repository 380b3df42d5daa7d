// The shell extension's commands: a context scan made from the scan template, the file-encryption
// window in the tray, the reputation request.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "host/legacy/task_manager.h"
#include "shell_extension/shell_extension_impl.h"
#include "shell_extension_fixture.h"

namespace {

using namespace shell_test;
namespace fle = refhost::legacy::file_encryption_offset;

// Start of the trace lines of a context scan. The text after it must match to the blank: the
// progress line follows with none, the other lines begin with one.
constexpr char kScan[] = "product::facade::shell_extension::ShellExtensionImpl::ProcessContextScan";

class RequestsTest : public ShellExtensionTest {
 protected:
  void SetUp() override {
    ShellExtensionTest::SetUp();
    shell = Create<IShellExtension>(kShellExtensionImplClsid);
    ASSERT_TRUE(shell) << std::hex << lastResult;
  }
  // The order matters: the shell object goes first because the base class expects a module lock
  // count of zero, and the started scan tasks must come to rest before the host is taken down.
  void TearDown() override {
    shell.reset();
    taskManagerOf().WaitIdle();
    ShellExtensionTest::TearDown();
  }

  // The profiles made from the scan template, in order of making.
  std::vector<std::string> ScanProfiles() const {
    std::vector<std::string> names;
    // A made profile has the template's name, an underscore and more, so the template
    // "Scan_Objects" itself does not match. Only run requests count, which leaves out profiles
    // that were made but not started.
    for (const refhost::legacy::StateRequest& request : runtime->taskManager().Requests())
      if (request.profile.rfind("Scan_Objects_", 0) == 0 && request.request == TASK_REQUEST_RUN)
        names.push_back(request.profile);
    return names;
  }
  // The scan settings the profile holds now.
  std::vector<std::pair<std::u16string, std::u16string>> ScanObjectsOf(const std::string& profile,
                                                                       std::uint32_t* word292 = nullptr) {
    cODSSettings settings;
    EXPECT_EQ(varnel::TaskManagerOps(taskManager()).GetProfileInfo(taskManager(), profile.c_str(), &settings), 0u);
    if (word292) *word292 = settings.m_n292;
    std::vector<std::pair<std::u16string, std::u16string>> objects;
    // Each pair is the path as the caller gave it and the path after conversion, in the order of
    // the items.
    for (const cScanObject& object : settings.m_aScanObjects)
      objects.emplace_back(object.m_sPath.view(), object.m_sConvertedPath.view());
    return objects;
  }

  refhost::Ref<IShellExtension> shell;
};

// Follows one scan from the items to the progress request. Three items give three scan objects in
// the same order; only the second has a variable, so only there do the two paths differ:
// %OVALUNE_SCAN_ROOT%\b becomes C:\scanned\b.
TEST_F(RequestsTest, AContextScanRunsAProfileMadeFromTheTemplateAndAsksForItsProgressWindow) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"OVALUNE_SCAN_ROOT", L"C:\\scanned"));
  const ShellExtensionItems items = Items({{1, u"C:\\docs\\a.txt"}, {2, u"%OVALUNE_SCAN_ROOT%\\b"}, {2, u"C:\\plain"}});
  ASSERT_EQ(shell->StartContextScan(4242, 0x51, items), 0u);

  const auto scans = ScanProfiles();
  ASSERT_EQ(scans.size(), 1u);
  std::uint32_t word292 = 0;
  EXPECT_EQ(ScanObjectsOf(scans[0], &word292),
            (std::vector<std::pair<std::u16string, std::u16string>>{{u"C:\\docs\\a.txt", u"C:\\docs\\a.txt"},
                                                                    {u"%OVALUNE_SCAN_ROOT%\\b", u"C:\\scanned\\b"},
                                                                    {u"C:\\plain", u"C:\\plain"}}));
  EXPECT_EQ(word292, 1000u) << "the template's defaults, no settings being stored for the context scan";
  EXPECT_TRUE(Traced(300, std::string(kScan) + " Cant get settings for Scan_ContextScan, get default settings"));
  cProfile profile(0x397);
  ASSERT_EQ(varnel::TaskManagerOps(taskManager()).GetProfileInfo(taskManager(), scans[0].c_str(), &profile), 0u);
  // The title names the context scan, while the profile's own name comes from the template; the
  // two must not be mixed up when a scan is looked up.
  EXPECT_EQ(profile.m_sTitle.view(), u"Scan_ContextScan");
  EXPECT_EQ(profile.m_nState, PROFILE_STATE_RUNNING);

  const auto requests = runtime->taskManager().ProductRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestId, 0x130200u);
  cProfileAction action;
  // Rebuilds the action from the raw record that was sent, so the checks below read what the
  // product would receive.
  ASSERT_EQ(action.Assign(requests[0].record, true), 0u);
  // The first argument of StartContextScan, here 4242, arrives in slot 0 and the second, 0x51, in
  // slot 2; slot 1 stays 0.
  EXPECT_EQ(action.m_aIds[0], 4242u);
  EXPECT_EQ(action.m_aIds[1], 0u);
  EXPECT_EQ(action.m_aIds[2], 0x51u);
  // The request names the profile made for this scan, which ties the progress window to the right
  // task. The narrow name is widened character by character for the comparison.
  EXPECT_EQ(std::u16string(action.m_s40.view()), std::u16string(scans[0].begin(), scans[0].end()));
  EXPECT_TRUE(Traced(700, std::string(kScan) + "ShowProgressBar pid: 4242"));
  EXPECT_TRUE(Traced(700, std::string(kScan) + " leave "));
  // A null value deletes the variable. It belongs to the whole process and would otherwise be seen
  // by later tests.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"OVALUNE_SCAN_ROOT", nullptr));
}

TEST_F(RequestsTest, TheContextScansStoredSettingsAreUsedAndAnEmptyListStillScans) {
  taskManagerOf().AddProfile({"Scan_ContextScan", u"ods", 0x94});
  cODSSettings stored;
  // Differs from the template's 1000, so finding 5 in the made profile proves that the stored
  // settings were taken.
  stored.m_n292 = 5;
  ASSERT_TRUE(
      taskManagerOf().SetHeldRecord("Scan_ContextScan", refhost::legacy::profile_offset::kCfgData, &stored, false));
  ASSERT_EQ(shell->StartContextScan(7, 0, ShellExtensionItems()), 0u);
  const auto scans = ScanProfiles();
  ASSERT_EQ(scans.size(), 1u);
  std::uint32_t word292 = 0;
  EXPECT_TRUE(ScanObjectsOf(scans[0], &word292).empty());
  EXPECT_EQ(word292, 5u);
  EXPECT_FALSE(Traced(300, "Cant get settings"));
  EXPECT_EQ(runtime->taskManager().ProductRequests().size(), 1u);

  // Two scans at once each make their own profile.
  ASSERT_EQ(shell->StartContextScan(7, 0, Items({{0, u"C:\\x"}})), 0u);
  // One profile from the scan with no items and one from this scan; the second request did not
  // reuse the first profile.
  EXPECT_EQ(ScanProfiles().size(), 2u);
}

// Makes one step of a scan fail in each row. Some runtime codes come back translated, such as
// 0x800000c5 as eNotFound and 0x800000d1 as 0x80010105, while 0x80000041 and 0x80000046 come back
// unchanged.
TEST_F(RequestsTest, AFailedContextScanReturnsItsFailure) {
  using Operation = refhost::legacy::TaskManager::Operation;
  struct Case {
    const char* name;
    Operation operation;
    std::uint32_t legacyCode;
    yzo::result_t result;
    // True only for the last row: the progress line is written before the request is sent, so it
    // appears although the sending fails.
    bool progressTraced;
  };
  const Case cases[] = {
      {"no profile from the template", Operation::kCreateProfile, 0x800000c5, yzo::eNotFound, false},
      {"no default settings", Operation::kGetDefaultSettings, 0x80000041, 0x80000041, false},
      {"settings not stored", Operation::kSetProfileSettings, 0x8000d002, yzo::eNotFound, false},
      {"the task does not start", Operation::kSetProfileState, 0x80000046, 0x80000046, false},
      {"no progress window", Operation::kSendRequest, 0x800000d1, 0x80010105, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the trace lines of an earlier row would satisfy the checks of this one.
    host->tracer().Clear();
    taskManagerOf().failures()[c.operation].FailNth(1, c.legacyCode);
    EXPECT_EQ(shell->StartContextScan(1, 2, Items({{0, u"C:\\x"}})), c.result);
    EXPECT_EQ(Traced(700, "ShowProgressBar pid: 1"), c.progressTraced);
    // The leave line is written on failure as well, unlike that of CheckReputation.
    EXPECT_TRUE(Traced(700, std::string(kScan) + " leave "));
    EXPECT_TRUE(Traced(300, "shell_facade"));
  }
  // A request whose sending failed is not recorded, so the last row adds nothing here either.
  EXPECT_TRUE(runtime->taskManager().ProductRequests().empty());

  // A template without scan settings.
  taskManagerOf().SetHeldRecord("Scan_Objects", refhost::legacy::profile_offset::kCfgData, nullptr, false);
  // Only a failure is expected; the exact code is left open.
  EXPECT_TRUE(yzo::Failed(shell->StartContextScan(1, 2, Items({}))));
  EXPECT_TRUE(Traced(300, "shell_extension_impl"));

  // Without the task manager nothing is made.
  host->taskManagerProvider().failures().FailNth(1, 0x80000040);
  EXPECT_EQ(shell->StartContextScan(1, 2, Items({{0, u"C:\\x"}})), 0x80000040u);
  EXPECT_EQ(ScanProfiles().size(), 1u) << "only the task of the failed progress request ran";
}

TEST_F(RequestsTest, PathsAreConvertedOnlyOnTheRuntimesAnswerOne) {
  // Longer than the first buffer: the runtime asks for more room once.
  const std::wstring longValue(300, L'x');
  ASSERT_TRUE(::SetEnvironmentVariableW(L"OVALUNE_LONG", longValue.c_str()));
  // One object serves all three calls, so the last check also shows that an empty path clears the
  // result of the call before.
  cWideStr converted;
  ConvertShellPath(wide_text_t(u"%OVALUNE_LONG%\\f"), converted);
  EXPECT_EQ(std::u16string(converted.view()), std::u16string(300, u'x') + u"\\f");
  ConvertShellPath(wide_text_t(u"C:\\unchanged"), converted);
  EXPECT_EQ(std::u16string(converted.view()), u"C:\\unchanged");
  ConvertShellPath(wide_text_t(), converted);
  EXPECT_TRUE(converted.empty());
  ASSERT_TRUE(::SetEnvironmentVariableW(L"OVALUNE_LONG", nullptr));
}

// Traces the settings words into the window's options. The first word is passed on as it is. The
// second switches the flags: with {3, 1, 1, 0, 1} the last three words become flags 1 to 3, giving
// {0, 1, 0, 1}, and flag 0 stays 0. Any non-zero word counts as 1, as the 7 in the second row
// shows. With the switch at 0 all flags are 0, whatever the words say.
TEST_F(RequestsTest, FileEncryptionShowsTheTraysArchiveWindowWithTheSettingsWords) {
  taskManagerOf().AddFileEncryptionProfile();
  ASSERT_TRUE(::SetEnvironmentVariableW(L"OVALUNE_SCAN_ROOT", L"C:\\enc"));
  struct Case {
    std::uint32_t words[5];  // at 172, 176, 180, 184, 188
    CryptoArchiveWindowOptions options;
  };
  const Case cases[] = {
      {{3, 1, 1, 0, 1}, {3, 128, {0, 1, 0, 1}}},
      {{9, 1, 0, 7, 0}, {9, 128, {0, 0, 1, 0}}},
      {{5, 0, 1, 1, 1}, {5, 128, {0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    const std::uint32_t offsets[5] = {fle::kArchiveSettings, fle::kFlagsSwitch, fle::kFlags[0], fle::kFlags[1],
                                      fle::kFlags[2]};
    for (int i = 0; i < 5; ++i)
      ASSERT_TRUE(taskManagerOf().SetSettingsWord("FileEncryption", offsets[i], c.words[i], false));
    ASSERT_EQ(shell->StartFileEncryption(1, 2, Items({{0, u"C:\\a"}, {2, u"%OVALUNE_SCAN_ROOT%\\b"}})), 0u);
    // Taken empties the window's list, so each round finds only its own request.
    const auto shown = window->Taken();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].paths, (std::vector<std::u16string>{u"C:\\a", u"C:\\enc\\b"}));
    EXPECT_EQ(shown[0].options.settings, c.options.settings);
    EXPECT_EQ(shown[0].options.fixed, 128u);
    EXPECT_EQ(std::vector<std::uint8_t>(shown[0].options.flags, shown[0].options.flags + 4),
              std::vector<std::uint8_t>(c.options.flags, c.options.flags + 4));
  }
  // One warm-up for each of the three rows, counted before the next call adds another.
  EXPECT_EQ(warmer->failures().Calls(), 3u);
  ASSERT_EQ(shell->StartFileEncryption(1, 2, ShellExtensionItems()), 0u);
  // With no items the window is still shown, with no paths.
  EXPECT_TRUE(window->Taken().at(0).paths.empty());
  ASSERT_TRUE(::SetEnvironmentVariableW(L"OVALUNE_SCAN_ROOT", nullptr));
}

TEST_F(RequestsTest, AFailedFileEncryptionReturnsItsFailure) {
  // No file-encryption component: the runtime's own answer.
  EXPECT_EQ(shell->StartFileEncryption(1, 2, Items({{0, u"C:\\a"}})), 0x8000d002u);
  EXPECT_TRUE(Traced(300, "shell_facade"));
  // Settings of another kind.
  taskManagerOf().AddProfile({"FileEncryption", u"fle", 0x300031});
  // A scan settings record stored in the encryption profile: the profile exists, but its settings
  // cannot be read as encryption settings.
  cODSSettings other;
  ASSERT_TRUE(
      taskManagerOf().SetHeldRecord("FileEncryption", refhost::legacy::profile_offset::kCfgData, &other, false));
  EXPECT_TRUE(yzo::Failed(shell->StartFileEncryption(1, 2, Items({{0, u"C:\\a"}}))));
  taskManagerOf().AddFileEncryptionProfile();

  // The window records the request before it answers, so this call is the one counted at the end.
  window->answer = 0x80000051;
  EXPECT_EQ(shell->StartFileEncryption(1, 2, Items({{0, u"C:\\a"}})), 0x80000051u);
  window->answer = 0;
  host->locator().Absent(ICryptoArchiveEvents::iid);
  EXPECT_EQ(shell->StartFileEncryption(1, 2, Items({{0, u"C:\\a"}})), refhost::ServiceLocator::kNotRegistered);
  host->locator().Normal(ICryptoArchiveEvents::iid);
  // A missing warmer fails the call before the window is asked, although the window is registered
  // again by now.
  host->locator().Absent(product::facade::IUiWarmer::iid);
  EXPECT_EQ(shell->StartFileEncryption(1, 2, Items({{0, u"C:\\a"}})), refhost::ServiceLocator::kNotRegistered);
  EXPECT_EQ(window->Taken().size(), 1u) << "only the window that answered a failure was asked";
  host->taskManagerProvider().failures().FailNth(1, 0x80000040);
  EXPECT_EQ(shell->StartFileEncryption(1, 2, Items({})), 0x80000040u);
}

TEST_F(RequestsTest, AReputationCheckSendsTheFileToTheProduct) {
  ASSERT_EQ(shell->CheckReputation(31, wide_text_t(u"C:\\tools\\app.exe")), 0u);
  // An empty path is not refused: a request is sent all the same, with the path empty.
  ASSERT_EQ(shell->CheckReputation(32, wide_text_t()), 0u);
  const auto requests = runtime->taskManager().ProductRequests();
  ASSERT_EQ(requests.size(), 2u);
  // Used for both records, so the second check also shows that Assign replaces the path left by
  // the first.
  cBrowseFile request;
  EXPECT_EQ(requests[0].requestId, 0x130101u);
  // The first argument of CheckReputation, 31, arrives in slot 0 and slot 1 stays 0.
  ASSERT_EQ(request.Assign(requests[0].record, true), 0u);
  EXPECT_EQ(request.m_aIds[0], 31u);
  EXPECT_EQ(request.m_aIds[1], 0u);
  EXPECT_EQ(std::u16string(request.m_sPath.view()), u"C:\\tools\\app.exe");
  ASSERT_EQ(request.Assign(requests[1].record, true), 0u);
  EXPECT_TRUE(request.m_sPath.empty());
  EXPECT_TRUE(Traced(700, "product::facade::shell_extension::ShellExtensionImpl::CheckReputation leave"));

  host->tracer().Clear();
  taskManagerOf().failures()[refhost::legacy::TaskManager::Operation::kSendRequest].FailNth(1, 0x800000c2);
  // The runtime's 0x800000c2 comes back translated, while the provider's own failure below comes
  // back unchanged.
  EXPECT_EQ(shell->CheckReputation(33, wide_text_t(u"C:\\x")), 0x8000006bu);
  // Here the leave line marks success only, so a failed request must not write it.
  EXPECT_FALSE(Traced(700, "CheckReputation leave"));
  host->taskManagerProvider().failures().FailNth(1, 0x80000040);
  EXPECT_EQ(shell->CheckReputation(33, wide_text_t(u"C:\\x")), 0x80000040u);
}

}  // namespace
