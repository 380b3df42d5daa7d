// The session-routed window services and the tray state through the real DLL: window requests
// reach the trays of the right sessions only, a connected tray reaches the waiting components.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contracts/tray_state.h"
#include "contracts/tray_windows.h"
#include "host/windows/rpc_simulation.h"
#include "module_fixture.h"

namespace {

using namespace product::facade::tray;
using refhost::rpc::SimulatedCall;
using Text = yzo::types::basic_string_t<char>;

constexpr yzo::clsid_t kCryptoArchive = 0x0f8a3834, kChallenge = 0x6a50f69c, kSupport = 0x8251e48b,
                       kPrincipal = 0xe7b3f838, kReports = 0x2f9236dd, kTrayState = 0x313a0f49;
// SetUp maps these process ids to sessions 2 and 3, so a SimulatedCall made with one of them
// stands for a client of that session.
constexpr DWORD kPid2 = 62002, kPid3 = 62003;

// One object implements the callback interfaces of all the services here, so the same tray can
// subscribe to each of them. Every override turns its call into a short text, kept in call order.
// The OnShowWindow overloads differ only in their parameters: none is the support window, a number
// with a text is the principal's, two numbers are the reports'.
class Tray final
    : public refhost::HostObject<ICryptoArchiveEvents, IDeviceControlWindowsManagerEvents, ISupportWindowManagerEvents,
                                 ISelectPrincipalWindowManagerEvents, IReportsWindowManagerEvents, ITrayStateEvent> {
 public:
  yzo::result_t OnShowCreateCryptoArchiveWindow(const yzo::types::vector_t<yzo::types::basic_string_t<char16_t>>& paths,
                                                const CryptoArchiveWindowOptions&) override {
    // Only the number of paths is kept, so one path gives "crypto 1"; the paths themselves and the
    // options are not checked by these tests.
    return Seen("crypto " + std::to_string(paths.size()));
  }
  yzo::result_t OnShowChallengeResponseWindow() override { return Seen("challenge"); }
  yzo::result_t OnShowWindow() override { return Seen("support"); }
  yzo::result_t OnShowWindow(std::uint32_t value, const Text*) override {
    return Seen("principal " + std::to_string(value));
  }
  yzo::result_t OnCloseWindow(const Text* requestId, const SelectPrincipalResult*) override {
    // The id is copied into the record during the call, so the record does not depend on how long
    // the caller's text lives.
    return Seen("close " + std::string(requestId->view()));
  }
  yzo::result_t OnShowWindow(std::uint32_t first, std::uint32_t) override {
    // Only the first number is recorded: ShowWindow(3, 8, 9) on the manager arrives here as 8 and
    // 9 and is noted as "reports 8".
    return Seen("reports " + std::to_string(first));
  }
  yzo::result_t OnConnected() override { return Seen("connected"); }

  // Hands over the records and leaves the list empty, so each check sees only the calls made since
  // the check before it.
  std::vector<std::string> Take() { return std::exchange(m_seen, {}); }

 private:
  // Returns 0 so that the service sees a tray that handled the event.
  yzo::result_t Seen(std::string what) {
    m_seen.push_back(std::move(what));
    return 0;
  }
  std::vector<std::string> m_seen;
};

class TrayWindows : public ModuleClassTest {
 protected:
  // The sessions must be known before the first Service call, because of2 and of3 subscribe under
  // these process ids.
  void SetUp() override {
    refhost::rpc::SetSession(kPid2, 2);
    refhost::rpc::SetSession(kPid3, 3);
  }
  // Dropping the services first must release every subscription. A tray count above 1, the
  // fixture's own reference, means that something still holds the tray. The session table is then
  // cleared so that it does not carry over into the next test.
  void Release() override {
    services.clear();
    for (Tray* tray : {of2.get(), of3.get(), own.get()}) EXPECT_EQ(tray->RefCount(), 1u);
    refhost::rpc::ClearSessions();
  }

  // Creates the class, asks the same object for its subscription interface and subscribes the
  // three trays: of2 as a client of session 2, of3 as one of session 3, own with no caller at all.
  // If the class cannot be created the result is null, which the tests stop on with ASSERT_TRUE.
  template <class I, class ISubscription>
  refhost::Ref<I> Service(yzo::clsid_t clsid) {
    refhost::Ref<I> service = Create<I>(clsid);
    EXPECT_TRUE(service) << std::hex << clsid << ": " << lastResult;
    if (!service) return service;
    const auto subscription = As<ISubscription>(service.get());
    {
      // The braces limit the simulated call to one Subscribe. Without them the subscription of own
      // below would also count as coming from a client and be tied to a session.
      SimulatedCall call(kPid2);
      EXPECT_EQ(subscription->Subscribe(of2.get()), 0u);
    }
    {
      SimulatedCall call(kPid3);
      EXPECT_EQ(subscription->Subscribe(of3.get()), 0u);
    }
    EXPECT_EQ(subscription->Subscribe(own.get()), 0u);
    // This reference keeps the service and its subscriptions alive until Release, after the test's
    // own variables are gone.
    services.emplace_back(service.get());
    return service;
  }
  // The order is session 2, session 3, then the tray without a session; the expected PerSession
  // values rely on it. All three records are emptied.
  std::vector<std::vector<std::string>> Heard() { return {of2->Take(), of3->Take(), own->Take()}; }

  refhost::Ref<Tray> of2 = refhost::Make<Tray>();
  refhost::Ref<Tray> of3 = refhost::Make<Tray>();
  refhost::Ref<Tray> own = refhost::Make<Tray>();
  std::vector<refhost::Ref<yzo::IObject>> services;
};

using PerSession = std::vector<std::vector<std::string>>;

TEST_F(TrayWindows, WindowEventsReachOnlyTheirSessions) {
  const auto crypto = Service<ICryptoArchiveEvents, ICryptoArchiveEventsSubscription>(kCryptoArchive);
  const auto challenge =
      Service<IDeviceControlWindowsManager, IDeviceControlWindowsManagerEventsSubscription>(kChallenge);
  const auto support = Service<ISupportWindowManager, ISupportWindowManagerEventsSubscription>(kSupport);
  const auto principal =
      Service<ISelectPrincipalWindowManager, ISelectPrincipalWindowManagerEventsSubscription>(kPrincipal);
  const auto reports = Service<IReportsWindowManager, IReportsWindowManagerEventsSubscription>(kReports);
  ASSERT_TRUE(crypto && challenge && support && principal && reports);

  yzo::types::vector_t<yzo::types::basic_string_t<char16_t>> paths;
  paths.push_back(yzo::types::basic_string_t<char16_t>(u"C:\\report.docx"));
  const CryptoArchiveWindowOptions options{0, 128, {0, 1, 1, 1}};
  const Text request("q");
  const SelectPrincipalResult answer{Text("S-1-5-18"), Text("sid"), 0};
  {
    // The calling client's session: the archive window and the principal's answer.
    SimulatedCall call(kPid2);
    // These two calls carry no session argument, so the session of the simulated caller, 2,
    // decides: of2 hears them and of3 does not.
    EXPECT_EQ(crypto->OnShowCreateCryptoArchiveWindow(paths, options), 0u);
    EXPECT_EQ(principal->CloseWindow(&request, &answer), 0u);
    // The named session, whoever calls.
    EXPECT_EQ(challenge->ShowChallengeResponseWindow(3), 0u);
    EXPECT_EQ(support->ShowWindow(3), 0u);
    // The session is the second argument here, so 5 is passed on to the tray and 3 picks the
    // session. The reports manager takes its session first.
    EXPECT_EQ(principal->ShowWindow(5, 3, &request), 0u);
    EXPECT_EQ(reports->ShowWindow(3, 8, 9), 0u);
  }
  const std::vector<std::string> named = {"challenge", "support", "principal 5", "reports 8"};
  // The tray subscribed without a caller hears everything, in call order: the two events for
  // session 2, then the four for session 3.
  std::vector<std::string> ownHeard = {"crypto 1", "close q"};
  ownHeard.insert(ownHeard.end(), named.begin(), named.end());
  EXPECT_EQ(Heard(), (PerSession{{"crypto 1", "close q"}, named, ownHeard}));
  // No caller: every session.
  EXPECT_EQ(crypto->OnShowCreateCryptoArchiveWindow(paths, options), 0u);
  // The simulated call ended with the block above, so the same method now has no caller to route
  // by. Heard emptied the records before, which is why one entry per tray is expected.
  EXPECT_EQ(Heard(), (PerSession{{"crypto 1"}, {"crypto 1"}, {"crypto 1"}}));
}

TEST_F(TrayWindows, AnUnknownCallerEndsTheRequestAtTheBoundary) {
  const auto crypto = Service<ICryptoArchiveEvents, ICryptoArchiveEventsSubscription>(kCryptoArchive);
  ASSERT_TRUE(crypto);
  // Set only after Service has run, since its Subscribe under the same process id must still
  // succeed.
  refhost::rpc::FailSession(kPid2, ERROR_INVALID_PARAMETER);
  yzo::types::vector_t<yzo::types::basic_string_t<char16_t>> paths;
  SimulatedCall call(kPid2);
  // The failed session lookup comes back as a converted result code and does not turn into a
  // broadcast, although a missing caller would give one.
  EXPECT_EQ(crypto->OnShowCreateCryptoArchiveWindow(paths, CryptoArchiveWindowOptions{}),
            yzo::Win32ErrorToResult(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(Traced(300, "product::facade::tray::CryptoArchiveEventsDispatcher::OnShowCreateCryptoArchiveWindow: "));
  // Not even own hears the request, though it otherwise receives the events of all sessions;
  // delivery would have left "crypto 0" for the empty paths.
  EXPECT_EQ(Heard(), (PerSession{{}, {}, {}}));
}

TEST_F(TrayWindows, AConnectedTrayReachesTheWaitingComponents) {
  const auto provider = Create<ITrayStateProvider>(kTrayState);
  ASSERT_TRUE(provider) << std::hex << lastResult;
  // Release drops this reference before it checks the tray counts.
  services.emplace_back(provider.get());
  const auto subscription = As<ITrayStateEventSubscription>(provider.get());
  ASSERT_EQ(subscription->Subscribe(of2.get()), 0u);
  ASSERT_EQ(subscription->Subscribe(own.get()), 0u);
  const ETrayState connected = eConnected;
  EXPECT_EQ(provider->SetState(&connected), 0u);
  // of3 was not subscribed in this test, so it stays silent. There is no routing by session to see
  // here: both other trays hear the event.
  EXPECT_EQ(Heard(), (PerSession{{"connected"}, {}, {"connected"}}));
  EXPECT_EQ(subscription->Unsubscribe(of2.get()), 0u);
  // Removing a subscription twice is reported as not found and not passed over as a success.
  EXPECT_EQ(subscription->Unsubscribe(of2.get()), yzo::eNotFound);
  // Setting the state it already has still notifies the remaining subscriber; repeated states are
  // not filtered out.
  EXPECT_EQ(provider->SetState(&connected), 0u);
  EXPECT_EQ(Heard(), (PerSession{{}, {}, {"connected"}}));
}

}  // namespace
