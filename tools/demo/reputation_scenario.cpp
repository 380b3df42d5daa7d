/*
 * Plays a user's tray and a settings client against the module's reputation dispatcher and
 * agreement controller. RunReputation registers the host services, creates the dispatcher, looks
 * up one file and closes the window the tray was told to open. RunConsent then changes a setting:
 * the controller asks the tray, the tray accepts on its own thread, and the verdict goes back
 * through the controller to the client. Answers arrive on other threads in both parts, so the code
 * joins those threads before it reads what they left behind.
 */
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "contracts/tray_state.h"
#include "contracts/zun_agreement.h"
#include "contracts/zun_reputation.h"
#include "host/product/zun_agreement_service.h"
#include "host/product/zun_reputation_services.h"
#include "host/windows/rpc_simulation.h"
#include "scenario.h"

namespace demo {

namespace {

using namespace product::facade::tray;
using refhost::rpc::SimulatedCall;

constexpr yzo::clsid_t kZunReputation = 0xb0d5b93b, kZunAgreementEvents = 0x8c57c2ee, kTrayState = 0x313a0f49;
constexpr DWORD kTrayPid = 64102;
// The module provider is given this path and the look-up asks for it, so both must use the same
// text.
constexpr char16_t kFile[] = u"C:\\Program Files\\Tool\\tool.exe";

// The tray of a user's session: prints its reputation windows.
class PrintingTray final : public refhost::HostObject<IZunReputationEvents> {
 public:
  // Keeps the window's id, which RunReputation needs later to report the window as closed.
  yzo::result_t OnShowZunReputation(const narrow_text_t& id, ZunMode mode, const ModuleInfo& module,
                                    const ModuleSignatureInfo&) override {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_id = id.c_str();
    // Any mode other than Private is printed as Global.
    std::printf("    tray: window %s opened for %s, network %s\n", id.c_str(),
                ToUtf8(std::u16string_view(module.path.data(), module.path.size())).c_str(),
                mode == Private ? "Private" : "Global");
    return 0;
  }
  // Can run on the reputation service's thread. It does not touch m_id and so needs no lock.
  yzo::result_t OnUpdateZunReputation(const narrow_text_t& id, yzo::result_t result,
                                      const ZunReputationInfo& info) override {
    std::printf("    tray: window %s updated, result %s, first value %u, %u list entries\n", id.c_str(),
                ResultText(result).c_str(), info.field1, static_cast<unsigned>(info.list.size()));
    return 0;
  }
  // Returns a copy made under the lock, so the caller's string is unaffected by a later window.
  std::string Id() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_id;
  }

 private:
  // Guards m_id, which is written in a callback and read by the scenario.
  std::mutex m_mutex;
  std::string m_id;
};

// The same tray's consent dialog: prints the request and accepts it at once, on its own thread.
class ConsentTray final : public refhost::HostObject<IZunEvents> {
 public:
  explicit ConsentTray(refhost::Ref<IZunAgreementAcceptEvents> controller) : m_controller(std::move(controller)) {}
  // Destroying a std::thread that is still joinable ends the process, so the answer is waited for
  // here if Join was not called.
  ~ConsentTray() override {
    if (m_answering.joinable()) m_answering.join();
  }

  // Starts the answer on a thread and returns at once, so the controller gets its call back before
  // it hears the verdict's sender wait on anything.
  yzo::result_t OnZunAgreementRequest(std::uint32_t pid, const narrow_text_t& id, const wide_text_t& text,
                                      ZunAgreementRequestKind kind, std::uint32_t mode) override {
    std::printf("    tray: consent request %s (kind %u, mode %u, pid %u): \"%s\"\n", id.c_str(),
                static_cast<unsigned>(kind), mode, pid, ToUtf8(text.view()).c_str());
    // The dialog answers once this call has returned, as a tray's own thread would.
    const std::string answered = id.c_str();
    // The thread has its own copy of the id, since the caller's string need not outlive the call.
    // Capturing this is sound because the destructor joins the thread before the members go.
    m_answering = std::thread([this, answered] {
      const yzo::result_t r = m_controller->OnZunAgreementAcceptResult(narrow_text_t(answered.c_str()),
                                                                       ZunAgreementAcceptVerdict::Accepted);
      std::printf("    tray: accepted %s: %s\n", answered.c_str(), ResultText(r).c_str());
    });
    return 0;
  }
  yzo::result_t OnZunAgreementRequestCompleted(const narrow_text_t& id) override {
    std::printf("    tray: consent request %s completed\n", id.c_str());
    return 0;
  }
  yzo::result_t OnViewZunAgreement(std::uint32_t, bool, const wide_text_t&) override { return 0; }
  // RunConsent calls this before it reads the verdicts. Afterwards the thread is no longer
  // joinable, so the destructor's own join is skipped.
  void Join() {
    if (m_answering.joinable()) m_answering.join();
  }

 private:
  // The way back for the verdict: the controller itself, seen through its accept interface.
  refhost::Ref<IZunAgreementAcceptEvents> m_controller;
  // Holds one answer at a time, so a request has to be joined before another one comes in.
  std::thread m_answering;
};

// The client that changes the reputation settings: prints the verdict it gets back.
class SettingsClient final : public refhost::HostObject<IZunAgreementAcceptEvents> {
 public:
  // Runs within the chain of calls that the tray's answering thread starts, hence the atomic
  // counter.
  yzo::result_t OnZunAgreementAcceptResult(const narrow_text_t& id, const ZunAgreementAcceptVerdict& verdict) override {
    std::printf("  settings client: verdict %u for %s\n", static_cast<unsigned>(verdict), id.c_str());
    m_verdicts.fetch_add(1);
    return 0;
  }
  int Verdicts() const { return m_verdicts.load(); }

 private:
  std::atomic<int> m_verdicts{0};
};

// A settings change asks the user of the tray's session; the tray's verdict reaches the client and
// the agreement checker is told the services' choices stand.
int RunConsent(Context& context, DWORD trayPid) {
  auto& host = context.host;
  const auto agreements = refhost::Make<refhost::ZunAgreementService>();
  agreements->SetAgreement(
      {u"reputation network", u"Statement on the reputation network", u"", u"requests-2027", u"statistics-2027"});
  // One object serves both interfaces. Each cast picks the interface pointer that belongs to the
  // iid it is registered under; the wrong one would make callers use the wrong method table.
  host.locator().Register(IZunAgreementProvider::iid, static_cast<IZunAgreementProvider*>(agreements.get()));
  host.locator().Register(IZunAgreementChecker::iid, static_cast<IZunAgreementChecker*>(agreements.get()));
  int failures = 0;
  yzo::result_t result = 0;
  {
    const auto trayState = CreateObject<ITrayStateProvider>(context, kTrayState, result);
    // Registered before the controller is created, so the tray state can already be found in the
    // locator at that point.
    if (trayState) host.locator().Register(ITrayStateEventSubscription::iid, trayState.get());
    const auto controller = CreateObject<IZunAgreementRequest>(context, kZunAgreementEvents, result);
    std::printf("  ZunAgreementEventsController: %s\n", ResultText(result).c_str());
    if (controller) {
      // The tray receives the controller's accept interface, which closes the circle: the
      // controller asks the tray and the tray answers the controller.
      const auto tray = refhost::Make<ConsentTray>(yzo::QueryAs<IZunAgreementAcceptEvents>(controller.get()));
      const auto client = refhost::Make<SettingsClient>();
      const auto trays = yzo::QueryAs<IZunEventsSubscription>(controller.get());
      const auto clients = yzo::QueryAs<IZunAgreementAcceptEventsSubscription>(controller.get());
      {
        // Covers only the tray's subscription. The settings client below subscribes outside the
        // simulated call, as it is not the tray's process.
        const SimulatedCall call(trayPid);
        trays->Subscribe(tray.get());
      }
      clients->Subscribe(client.get());
      narrow_text_t id;
      // Names the tray's process as the one whose user is asked, and passes the client that wants
      // the verdict.
      result = controller->OnUserChangeSettings(trayPid, 2, client.get(), &id);
      std::printf("  OnUserChangeSettings: %s\n", ResultText(result).c_str());
      failures += result != 0;
      // The verdict and the confirmation are made on the tray's thread, so both checks below would
      // race with it without this wait.
      tray->Join();
      // Exactly one verdict must arrive. The client is both passed to the request and subscribed,
      // so 2 would mean it was told twice and 0 that nothing reached it.
      failures += client->Verdicts() != 1;
      const auto confirmed = agreements->Confirmed();
      // The size tests come first, so no entry is read that is not there. "unchanged" takes one
      // confirmation of two entries, the first with an accepted value of 2.
      std::printf("  agreement checker: %u confirmation(s), the services' choices %s\n",
                  static_cast<unsigned>(confirmed.size()),
                  confirmed.size() == 1 && confirmed[0].size() == 2 && confirmed[0][0].accepted == 2 ? "unchanged"
                                                                                                     : "unexpected");
      failures += confirmed.size() != 1;
      clients->Unsubscribe(client.get());
      // The tray unsubscribes as the same process that subscribed.
      const SimulatedCall call(trayPid);
      trays->Unsubscribe(tray.get());
    } else {
      ++failures;
    }
    // Done inside the block, while trayState still holds the object.
    host.locator().Unregister(ITrayStateEventSubscription::iid);
  }
  host.locator().Unregister(IZunAgreementProvider::iid);
  host.locator().Unregister(IZunAgreementChecker::iid);
  return failures;
}

}  // namespace

// Returns the plain number of failures of the look-up and the consent part, not just 0 or 1.
int RunReputation(Context& context) {
  auto& host = context.host;
  const auto modules = refhost::Make<refhost::ModuleInformationProvider>();
  const auto network = refhost::Make<refhost::ZunNetworkInfoProvider>();
  const auto service = refhost::Make<refhost::ModuleZunInfoProvider>();
  // The three services are in the locator before the dispatcher is created, and the local
  // references keep them alive throughout.
  host.locator().Register(IModuleInformationProvider::iid, modules.get());
  host.locator().Register(IZunNetworkInfoProvider::iid, network.get());
  host.locator().Register(app_ctrl::facade::product::ui::IModuleZunInfoProvider::iid, service.get());
  modules->AddFile(kFile, 0x5eed);
  ModuleZunInfo answer;
  answer.field1 = 2;
  answer.field6.push_back({0x10, 1});
  // The answer and the thread mode are set before the look-up starts, as the service may reply as
  // soon as it is asked.
  service->SetAnswer(answer, 0);
  service->SetMode(refhost::ModuleZunInfoProvider::Mode::kOwnThread);

  refhost::rpc::SetSession(kTrayPid, 2);
  int failures = 0;
  yzo::result_t result = 0;
  {
    const auto reputation = CreateObject<IZunReputation>(context, kZunReputation, result);
    std::printf("  ZunReputationDispatcher: %s\n", ResultText(result).c_str());
    if (!reputation) {
      refhost::rpc::ClearSessions();
      return 1;
    }
    const auto tray = refhost::Make<PrintingTray>();
    const auto subscription = yzo::QueryAs<IZunReputationEventsSubscription>(reputation.get());
    // Stays in force to the end of the block, so the subscription, the look-up and the close all
    // count as calls of the tray.
    const SimulatedCall call(kTrayPid);
    subscription->Subscribe(tray.get());
    std::printf("  look-up of %s\n", ToUtf8(kFile).c_str());
    result = reputation->ShowZunReputationForPath(wide_text_t(kFile));
    std::printf("  ShowZunReputationForPath: %s\n", ResultText(result).c_str());
    failures += result != 0;
    service->JoinThreads();  // the answer came on a thread of the reputation service
    const auto ui = yzo::QueryAs<IZunReputationUiInteraction>(reputation.get());
    // The id is the one the tray received when the window opened; it tells the dispatcher which
    // window was closed.
    result = ui->OnZunReputationWindowClose(narrow_text_t(tray->Id().c_str()));
    std::printf("  window closed: %s\n", ResultText(result).c_str());
    failures += result != 0;
    subscription->Unsubscribe(tray.get());
  }
  // Uses the session set above for the same process id, so the sessions are cleared only after it.
  // The dispatcher is already released by then.
  failures += RunConsent(context, kTrayPid);
  refhost::rpc::ClearSessions();
  host.locator().Unregister(IModuleInformationProvider::iid);
  host.locator().Unregister(IZunNetworkInfoProvider::iid);
  host.locator().Unregister(app_ctrl::facade::product::ui::IModuleZunInfoProvider::iid);
  return failures;
}

}  // namespace demo
