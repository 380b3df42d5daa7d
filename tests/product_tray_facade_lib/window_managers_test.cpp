/*
 * Checks which trays hear a window request, for five services that forward requests to subscribers
 * by session. Trays subscribe from simulated clients in sessions 2 and 3 and from the service's
 * own process, and the session at that moment decides what they receive later. Some requests name
 * the target session, others use that of the calling client. In both cases the own session's tray
 * hears the request too, and a request for the own session reaches every tray. Each tray logs what
 * it hears as text, which the tests compare per session.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product_tray_facade_lib/crypto_archive_events_dispatcher.h"
#include "product_tray_facade_lib/device_control_windows_manager_impl.h"
#include "product_tray_facade_lib/reports_window_manager_impl.h"
#include "product_tray_facade_lib/select_principal_window_manager.h"
#include "product_tray_facade_lib/support_window_manager_impl.h"
#include "tray_fixture.h"

namespace {

using namespace product::facade::tray;
using refhost::rpc::SimulatedCall;
using Text = yzo::types::basic_string_t<char>;

// Clients of sessions 2 and 3; the service runs in the process's own session.
constexpr DWORD kPid2 = 61002, kPid3 = 61003;

// A tray of one session: records every window it is asked for.
class Tray : public yzo::SimpleObjectBase<ICryptoArchiveEvents, IDeviceControlWindowsManagerEvents,
                                          ISupportWindowManagerEvents, ISelectPrincipalWindowManagerEvents,
                                          IReportsWindowManagerEvents> {
 public:
  // Logs the number of paths and the fixed option, and keeps the address of the list so that a
  // test can tell whether the caller's own object was handed on.
  yzo::result_t OnShowCreateCryptoArchiveWindow(const yzo::types::vector_t<yzo::types::basic_string_t<char16_t>>& paths,
                                                const CryptoArchiveWindowOptions& options) override {
    seen.push_back("crypto " + std::to_string(paths.size()) + " " + std::to_string(options.fixed));
    lastPaths = &paths;
    return 0;
  }
  yzo::result_t OnShowChallengeResponseWindow() override { return Seen("challenge"); }
  yzo::result_t OnShowWindow() override { return Seen("support"); }
  // The three OnShowWindow overloads belong to different interfaces and differ in their
  // parameters, so each logs its own word to show which service called.
  yzo::result_t OnShowWindow(std::uint32_t value, const Text* requestId) override {
    lastRequest = requestId;
    return Seen("principal " + std::to_string(value));
  }
  yzo::result_t OnCloseWindow(const Text* requestId, const SelectPrincipalResult* result) override {
    lastRequest = requestId;
    return Seen("close " + std::to_string(result->errorCode));
  }
  yzo::result_t OnShowWindow(std::uint32_t first, std::uint32_t second) override {
    return Seen("reports " + std::to_string(first) + " " + std::to_string(second));
  }

  // Returns the log and leaves it empty, so each look covers just the requests made since the one
  // before.
  std::vector<std::string> Take() { return std::exchange(seen, {}); }
  std::vector<std::string> seen;
  const void* lastPaths = nullptr;
  const Text* lastRequest = nullptr;

 private:
  yzo::result_t Seen(std::string what) {
    seen.push_back(std::move(what));
    return yzo::eUnexpected;  // a failing tray stops nobody
  }
};

class WindowManagers : public TrayTest {
 protected:
  // Only the two client processes need a session set here; the service's own session is the real
  // one of the test process.
  void SetUp() override {
    TrayTest::SetUp();
    refhost::rpc::SetSession(kPid2, 2);
    refhost::rpc::SetSession(kPid3, 3);
  }

  // Subscribes the three trays to the service's subscription interface: one from a client of
  // session 2, one from session 3, one from the service's own process.
  template <class ISubscription>
  void SubscribeTrays(yzo::IObject* service) {
    const auto subscription = As<ISubscription>(service);
    ASSERT_TRUE(subscription);
    {
      // The subscription is made while this client is the caller, which places the tray in session
      // 2. The braces end the call before the next tray subscribes.
      SimulatedCall call(kPid2);
      ASSERT_EQ(subscription->Subscribe(of2.get()), 0u);
    }
    {
      SimulatedCall call(kPid3);
      ASSERT_EQ(subscription->Subscribe(of3.get()), 0u);
    }
    // No simulated call is active here, so this tray counts as one of the service's own session.
    ASSERT_EQ(subscription->Subscribe(own.get()), 0u);
  }
  // What each tray heard since the last look: session 2's, session 3's, the own session's.
  std::vector<std::vector<std::string>> Heard() { return {of2->Take(), of3->Take(), own->Take()}; }

  yzo::intrusive_ptr<Tray> of2 = yzo::MakeSimpleObject<Tray>();
  yzo::intrusive_ptr<Tray> of3 = yzo::MakeSimpleObject<Tray>();
  yzo::intrusive_ptr<Tray> own = yzo::MakeSimpleObject<Tray>();
};

using PerSession = std::vector<std::vector<std::string>>;

TEST_F(WindowManagers, NamedSessionWindowsReachThatSessionAndTheOwnOne) {
  const auto support = Create<SupportWindowManagerImpl, ISupportWindowManager>();
  const auto challenge = Create<DeviceControlWindowsManagerImpl, IDeviceControlWindowsManager>();
  const auto principal = Create<SelectPrincipalWindowManager, ISelectPrincipalWindowManager>();
  const auto reports = Create<ReportsWindowManagerImpl, IReportsWindowManager>();
  ASSERT_TRUE(support && challenge && principal && reports);
  SubscribeTrays<ISupportWindowManagerEventsSubscription>(support.get());
  SubscribeTrays<IDeviceControlWindowsManagerEventsSubscription>(challenge.get());
  SubscribeTrays<ISelectPrincipalWindowManagerEventsSubscription>(principal.get());
  SubscribeTrays<IReportsWindowManagerEventsSubscription>(reports.get());
  const Text request("request-7");
  // Read at run time because it depends on where the test program runs.
  const std::uint32_t ownSession = SessionInfoUtils::GetCurrentSessionId();

  // Whatever session the calling client is in, the named session decides.
  SimulatedCall call(kPid2);
  // The caller is in session 2 but session 3 is named, so the tray of session 2 hears nothing,
  // while those of session 3 and the own session hear all four requests in the order of the calls.
  EXPECT_EQ(support->ShowWindow(3), 0u);
  EXPECT_EQ(challenge->ShowChallengeResponseWindow(3), 0u);
  EXPECT_EQ(principal->ShowWindow(11, 3, &request), 0u);
  EXPECT_EQ(reports->ShowWindow(3, 21, 22), 0u);
  const std::vector<std::string> all = {"support", "challenge", "principal 11", "reports 21 22"};
  EXPECT_EQ(Heard(), (PerSession{{}, all, all}));
  EXPECT_EQ(own->lastRequest, &request);  // the same address, not a copy

  // The own session reaches every session; a session without trays only the own one.
  EXPECT_EQ(support->ShowWindow(ownSession), 0u);
  EXPECT_EQ(Heard(), (PerSession{{"support"}, {"support"}, {"support"}}));
  // Session 9 has no subscriber, which is no error: the result is 0 and the own session's tray
  // still hears it.
  EXPECT_EQ(reports->ShowWindow(9, 1, 2), 0u);
  EXPECT_EQ(Heard(), (PerSession{{}, {}, {"reports 1 2"}}));
}

// These two requests carry no session, so the service takes it from the client making the call.
TEST_F(WindowManagers, AnswersAndArchivesGoToTheCallersSession) {
  const auto principal = Create<SelectPrincipalWindowManager, ISelectPrincipalWindowManager>();
  const auto crypto = Create<CryptoArchiveEventsDispatcher, ICryptoArchiveEvents>();
  ASSERT_TRUE(principal && crypto);
  SubscribeTrays<ISelectPrincipalWindowManagerEventsSubscription>(principal.get());
  SubscribeTrays<ICryptoArchiveEventsSubscription>(crypto.get());
  const Text request("r1");
  const SelectPrincipalResult result{Text(""), Text(""), -5};
  yzo::types::vector_t<yzo::types::basic_string_t<char16_t>> paths;
  paths.push_back(yzo::types::basic_string_t<char16_t>(u"C:\\a.txt"));
  // The second number, 128, is the one the trays log, as in "crypto 1 128" for a list of one path.
  const CryptoArchiveWindowOptions options{7, 128, {0, 1, 0, 1}};
  {
    // With a caller from session 2, its tray and the own one hear both requests, and session 3
    // stays silent.
    SimulatedCall call(kPid2);
    EXPECT_EQ(principal->CloseWindow(&request, &result), 0u);
    EXPECT_EQ(crypto->OnShowCreateCryptoArchiveWindow(paths, options), 0u);
  }
  EXPECT_EQ(Heard(), (PerSession{{"close -5", "crypto 1 128"}, {}, {"close -5", "crypto 1 128"}}));
  // The tray received the very list passed in, not a copy of it.
  EXPECT_EQ(of2->lastPaths, &paths);
  // A call that no client made counts as the service's own: every session.
  EXPECT_EQ(crypto->OnShowCreateCryptoArchiveWindow(paths, options), 0u);
  EXPECT_EQ(Heard(), (PerSession{{"crypto 1 128"}, {"crypto 1 128"}, {"crypto 1 128"}}));
  EXPECT_TRUE(Traced(yzo::eTraceInfo,
                     "product::facade::tray::SelectPrincipalWindowManager::CloseWindow: "
                     "requestId:r1, result = {data:\"\", type:\"\", errorCode:-5}"));
}

TEST_F(WindowManagers, ScopesNameTheSessionAndFailuresEndAtTheBoundary) {
  const auto challenge = Create<DeviceControlWindowsManagerImpl, IDeviceControlWindowsManager>();
  const auto principal = Create<SelectPrincipalWindowManager, ISelectPrincipalWindowManager>();
  ASSERT_TRUE(challenge && principal);
  // There are no trays at all in this test, and the requests still return 0; what is checked is
  // the trace line naming the session.
  EXPECT_EQ(challenge->ShowChallengeResponseWindow(7), 0u);
  EXPECT_TRUE(Traced(yzo::eTraceInfo,
                     "product::facade::tray::DeviceControlWindowsManagerImpl::ShowChallengeResponseWindow: "
                     "user session:7 begin"));
  const Text request("abc");
  EXPECT_EQ(principal->ShowWindow(1, 4, &request), 0u);
  EXPECT_TRUE(
      Traced(yzo::eTraceInfo, "product::facade::tray::SelectPrincipalWindowManager::ShowWindow: request id:abc"));
  // A null request id is refused. It leaves no error trace either, as the single error line
  // counted at the end comes from the failed CloseWindow.
  EXPECT_EQ(principal->ShowWindow(1, 4, nullptr), yzo::eInvalidArgument);

  // The caller's session cannot be found.
  refhost::rpc::FailSession(kPid2, ERROR_ACCESS_DENIED);
  const SelectPrincipalResult result{Text("d"), Text("t"), 0};
  SimulatedCall call(kPid2);
  // CloseWindow needs the caller's session, so the failed lookup ends it, and the Win32 error
  // comes back as a result code.
  EXPECT_EQ(principal->CloseWindow(&request, &result), yzo::Win32ErrorToResult(ERROR_ACCESS_DENIED));
  EXPECT_EQ(TracesAt(yzo::eTraceError).size(), 1u);
  // A search backwards from position 0 can match only at the start, so this checks that the line
  // begins with the method's name.
  EXPECT_EQ(
      TracesAt(yzo::eTraceError)[0].rfind("product::facade::tray::SelectPrincipalWindowManager::CloseWindow: ", 0), 0u);
}

}  // namespace
