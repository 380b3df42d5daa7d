/*
 * Plays the product's tray-facing services in one console process and prints what their
 * subscribers hear. RunState runs four scenarios in turn: product state, session windows, trace
 * settings and the team list. The first three create services through CreateObject, subscribe
 * small printing objects, send requests, and unsubscribe before those objects go. Trays of
 * different sessions are played in the same process: SetSession ties a process id to a session,
 * and a SimulatedCall in scope makes the calls inside it count as that client's. Failed calls are
 * added up and each scenario reduces its result to 0 or 1.
 */
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "contracts/product_state.h"
#include "contracts/product_stop_events.h"
#include "contracts/team.h"
#include "contracts/trace_settings.h"
#include "contracts/tray_state.h"
#include "contracts/tray_windows.h"
#include "host/legacy/task_manager.h"
#include "host/product/tray_warnings.h"
#include "host/windows/rpc_simulation.h"
#include "scenario.h"
#include "yzo/unique_any.h"

namespace demo {

namespace {

using namespace product::facade;
using namespace product::facade::tray;
using refhost::rpc::SimulatedCall;
using Text = yzo::types::basic_string_t<char>;

// Class ids handed to CreateObject to choose the service; the template argument there chooses the
// interface asked of it. The two have to match, since an id paired with an interface its object
// lacks gives no usable pointer.
constexpr yzo::clsid_t kSynchronizer = 0x9554d876, kTrayState = 0x313a0f49, kCryptoArchive = 0x0f8a3834,
                       kChallenge = 0x6a50f69c, kSupport = 0x8251e48b, kPrincipal = 0xe7b3f838, kReports = 0x2f9236dd,
                       kProductStopEvents = 0xf80f4574, kTraceSettings = 0xaceaec7d, kTeamProvider = 0xdc0b9537;
// Clients of two users' sessions; the host itself runs in its own.
constexpr DWORD kPid2 = 64002, kPid3 = 64003;

// A tray of one user: prints what it receives.
class PrintingTray final : public refhost::HostObject<IProductStateEvents, IThreatsStateEvent> {
 public:
  explicit PrintingTray(std::string name) : m_name(std::move(name)) {}
  // The state and the bases date come by pointer and are read at once, without a null test, so the
  // sender must pass a valid address that lives for the length of the call. Zero is the success
  // result.
  yzo::result_t OnStateChanged(const product::state::Enum* state) override {
    std::printf("    %s: state %u\n", m_name.c_str(), static_cast<unsigned>(*state));
    return 0;
  }
  yzo::result_t OnBasesDateChanged(const std::uint64_t* date) override {
    std::printf("    %s: bases date %llu\n", m_name.c_str(), static_cast<unsigned long long>(*date));
    return 0;
  }
  yzo::result_t OnThreatsStateChanged(const enThreatsState& state) override {
    std::printf("    %s: threats state 0x%x\n", m_name.c_str(), static_cast<unsigned>(state));
    return 0;
  }

 private:
  // Tells the output of the two trays apart, as both receive the same kinds of event.
  std::string m_name;
};

// The tray of one session: prints each window it is asked for and each event it hears.
class SessionTray final
    : public refhost::HostObject<ITrayStateEvent, ICryptoArchiveEvents, IDeviceControlWindowsManagerEvents,
                                 ISupportWindowManagerEvents, ISelectPrincipalWindowManagerEvents,
                                 IReportsWindowManagerEvents, IProductStopEvents> {
 public:
  // One object listens to seven event interfaces, so the same tray can be subscribed to each
  // window service. The name given here prefixes its output and shows which session a request was
  // routed to.
  explicit SessionTray(std::string name) : m_name(std::move(name)) {}
  yzo::result_t OnConnected() override { return Print("a tray connected"); }
  yzo::result_t OnShowCreateCryptoArchiveWindow(const yzo::types::vector_t<yzo::types::basic_string_t<char16_t>>& paths,
                                                const CryptoArchiveWindowOptions&) override {
    return Print("crypto-archive window for " + std::to_string(paths.size()) + " path(s)");
  }
  yzo::result_t OnShowChallengeResponseWindow() override { return Print("challenge-response window"); }
  // The three OnShowWindow overloads come from different interfaces and differ only in their
  // parameters: none for support, a value with a request id for principal selection, two numbers
  // for reports. Changing a signature would detach the handler from its interface, which override
  // turns into a build error.
  yzo::result_t OnShowWindow() override { return Print("support window"); }
  yzo::result_t OnShowWindow(std::uint32_t value, const Text* requestId) override {
    return Print("principal selection " + std::string(requestId->view()) + ", value " + std::to_string(value));
  }
  yzo::result_t OnCloseWindow(const Text* requestId, const SelectPrincipalResult* result) override {
    return Print("principal selection " + std::string(requestId->view()) + " answered " +
                 std::string(result->data.view()));
  }
  yzo::result_t OnShowWindow(std::uint32_t first, std::uint32_t second) override {
    return Print("reports window " + std::to_string(first) + "/" + std::to_string(second));
  }
  yzo::result_t OnGoingToStop() override { return Print("the product is going to stop"); }

 private:
  // Shared tail of the handlers above: writes one line and returns 0, so a handler can return the
  // result of Print as its own success code.
  yzo::result_t Print(const std::string& what) {
    std::printf("    %s: %s\n", m_name.c_str(), what.c_str());
    return 0;
  }
  std::string m_name;
};

// A product component's reports and what two trays hear of them.
int RunSynchronizer(Context& context) {
  // Holds the result of the latest call and is reused, so it has to be printed or counted before
  // the next assignment.
  yzo::result_t r = 0;
  const auto dispatcher = CreateObject<IProductStateDispatcher>(context, kSynchronizer, r);
  std::printf("product state synchroniser: %s\n", ResultText(r).c_str());
  if (!dispatcher) return 1;
  // These three are further interfaces of the dispatcher object itself, so a state reported
  // through ChangeState is the one that the provider returns and the subscriptions announce.
  const auto provider = yzo::QueryAs<IProductStateProvider>(dispatcher.get());
  const auto states = yzo::QueryAs<IProductStateEventsSubscription>(dispatcher.get());
  const auto threats = yzo::QueryAs<IThreatsStateEventSubscription>(dispatcher.get());
  const auto first = refhost::Make<PrintingTray>("first tray");
  const auto second = refhost::Make<PrintingTray>("second tray");
  int failures = 0;
  for (PrintingTray* tray : {first.get(), second.get()}) {
    // The comparison yields 0 or 1, so each failed subscription adds one to the count.
    failures += states->Subscribe(tray) != 0;
    failures += threats->Subscribe(tray) != 0;
  }
  // The bases date and the task manager's word are set before the first report, so that the
  // reports below run against a host that already has bases loaded.
  context.host.basesInfo().SetBases(0x01da2b3c4d5e6f70, antimalware::kBasesLoaded);
  context.host.legacy().taskManager().SetStatisticsWord("AVService", refhost::legacy::statistics_offset::kBasesState,
                                                        1);
  const auto warnings = refhost::Make<refhost::TrayWarnings>();
  // The user keeps the warning of code 0 ("nothing to report") off: with nothing to warn about,
  // the trays learn the bases date.
  warnings->SwitchOff(0);

  // Lies outside the range of the 32-bit warning codes, which is why the column is a signed 64-bit
  // number: even code 0 stays usable as a real entry.
  constexpr std::int64_t kNone = -1;
  // The four numbers of a row go to ChangeState in the order they are declared. Row order matters,
  // since the rows share one dispatcher and one warnings object: "the same again" repeats the
  // arguments before it to show how an unchanged report is handled, and code 131, once switched
  // off, is not switched on again for the last row.
  const struct {
    const char* what;
    std::uint32_t product, protection, threats, updates;
    std::int64_t switchedOff;  // the code whose warning the user switches off before the report
  } reports[] = {
      {"everything fine", 0, 0, 0, 0, kNone},
      {"protection in safe mode, tasks not running", 0, eProtectionSafeMode | eTasksNotRunning, 0, 0, kNone},
      {"the same again", 0, eProtectionSafeMode | eTasksNotRunning, 0, 0, kNone},
      {"untreated malware, old bases (moot: the updater runs on schedule)", 0, 0, eThreatsMalwareUntreated, eBasesOld,
       kNone},
      {"the same, with the malware warning switched off", 0, 0, eThreatsMalwareUntreated, eBasesOld, 131},
      {"end of support and very old bases", eProductEndOfSupport, 0, 0, eBasesVeryOld, kNone},
  };
  for (const auto& report : reports) {
    // Done before the report, so that ChangeState already sees the user's choice. The cast back to
    // 32 bits loses nothing, because kNone has been ruled out.
    if (report.switchedOff != kNone) warnings->SwitchOff(static_cast<std::uint32_t>(report.switchedOff));
    std::printf("  ChangeState(0x%x, 0x%x, 0x%x, 0x%x): %s\n", report.product, report.protection, report.threats,
                report.updates, report.what);
    r = dispatcher->ChangeState(report.product, report.protection, report.threats, report.updates, warnings.get());
    // Both outputs start from zero, so the line printed below has defined values even if a getter
    // fails.
    product::state::Enum state{};
    std::uint32_t icon = 0;
    const yzo::result_t stateResult = provider->GetState(&state);
    const yzo::result_t iconResult = provider->GetIcon(&icon);
    std::printf("    -> %s; tray state %u, icon type %u\n", ResultText(r).c_str(), static_cast<unsigned>(state),
                static_cast<unsigned>(icon));
    // The tests are joined with ||, so a report adds at most one failure, even when several of its
    // three calls go wrong.
    failures += r != 0 || stateResult != 0 || iconResult != 0;
  }
  std::printf("  RefreshProductState and RefreshThreatsState:\n");
  // Asks for the current states again without a new report; the lines the trays print after this
  // heading are the answer to the two refresh calls.
  failures += provider->RefreshProductState() != 0;
  failures += yzo::QueryAs<IThreatsStateProvider>(dispatcher.get())->RefreshThreatsState() != 0;

  // Passes a null warnings pointer to show the answer to it. The result is printed and left out of
  // the failure count, so an error code here does not fail the scenario.
  std::printf("  ChangeState without tray-warning settings: %s\n",
              ResultText(dispatcher->ChangeState(0, 0, 0, 0, nullptr)).c_str());
  // Undoes both subscriptions of both trays while the trays and the dispatcher still exist.
  for (PrintingTray* tray : {first.get(), second.get()}) {
    states->Unsubscribe(tray);
    threats->Unsubscribe(tray);
  }
  context.host.tracer().Clear();
  return failures == 0 ? 0 : 1;
}

// Subscribes the three trays, each from its own session, to a session-routed service.
template <class ISubscription>
int SubscribeTrays(yzo::IObject* service, SessionTray* of2, SessionTray* of3, SessionTray* own) {
  // A service without this subscription interface counts as one failure and no tray is subscribed;
  // otherwise the result is the number of failed subscriptions, from 0 to 3.
  const auto subscription = yzo::QueryAs<ISubscription>(service);
  if (!subscription) return 1;
  int failures = 0;
  {
    // The block limits how long the simulated client lasts. Without it the next subscription would
    // be made while this call is still in scope, and the trays could no longer be told apart by
    // session.
    SimulatedCall call(kPid2);
    failures += subscription->Subscribe(of2) != 0;
  }
  {
    SimulatedCall call(kPid3);
    failures += subscription->Subscribe(of3) != 0;
  }
  // Made with no SimulatedCall in scope, so this one comes from the host's own process and
  // session.
  failures += subscription->Subscribe(own) != 0;
  return failures;
}

// The counterpart of SubscribeTrays, for a service that is known to offer ISubscription. It takes
// a list because the tray-state service has one subscriber where the others have three. No client
// is simulated here, and the results are not counted.
template <class ISubscription>
void UnsubscribeTrays(yzo::IObject* service, std::initializer_list<SessionTray*> trays) {
  const auto subscription = yzo::QueryAs<ISubscription>(service);
  for (SessionTray* tray : trays) subscription->Unsubscribe(tray);
}

// Window requests of the product's components and what the trays of three sessions show.
int RunWindows(Context& context) {
  // Has to come before the first SimulatedCall: the process ids are made up, and this is where
  // they get their sessions. The numbers 2 and 3 are the same ones passed as target sessions
  // further down.
  refhost::rpc::SetSession(kPid2, 2);
  refhost::rpc::SetSession(kPid3, 3);
  yzo::result_t r = 0;
  int failures = 0;
  const auto trayState = CreateObject<ITrayStateProvider>(context, kTrayState, r);
  const auto crypto = CreateObject<ICryptoArchiveEvents>(context, kCryptoArchive, r);
  const auto challenge = CreateObject<IDeviceControlWindowsManager>(context, kChallenge, r);
  const auto support = CreateObject<ISupportWindowManager>(context, kSupport, r);
  const auto principal = CreateObject<ISelectPrincipalWindowManager>(context, kPrincipal, r);
  const auto reports = CreateObject<IReportsWindowManager>(context, kReports, r);
  const auto stop = CreateObject<IProductStopEvents>(context, kProductStopEvents, r);
  // The steps below use all seven services together, so the scenario stops here, before any tray
  // is subscribed, if one of them is null.
  if (!trayState || !crypto || !challenge || !support || !principal || !reports || !stop) {
    std::printf("a window service could not be made: %s\n", ResultText(r).c_str());
    return 1;
  }
  const auto of2 = refhost::Make<SessionTray>("tray of session 2");
  const auto of3 = refhost::Make<SessionTray>("tray of session 3");
  const auto own = refhost::Make<SessionTray>("the host's own session");
  // The same three trays go to six services. The template argument picks the subscription
  // interface, and the tray pointer converts to whichever event interface its Subscribe expects.
  failures += SubscribeTrays<ICryptoArchiveEventsSubscription>(crypto.get(), of2.get(), of3.get(), own.get());
  failures +=
      SubscribeTrays<IDeviceControlWindowsManagerEventsSubscription>(challenge.get(), of2.get(), of3.get(), own.get());
  failures += SubscribeTrays<ISupportWindowManagerEventsSubscription>(support.get(), of2.get(), of3.get(), own.get());
  failures +=
      SubscribeTrays<ISelectPrincipalWindowManagerEventsSubscription>(principal.get(), of2.get(), of3.get(), own.get());
  failures += SubscribeTrays<IReportsWindowManagerEventsSubscription>(reports.get(), of2.get(), of3.get(), own.get());
  failures += SubscribeTrays<IProductStopEventsSubscription>(stop.get(), of2.get(), of3.get(), own.get());
  // A component that waits for a tray, in the host's own session.
  failures += yzo::QueryAs<ITrayStateEventSubscription>(trayState.get())->Subscribe(own.get()) != 0;

  std::printf("  the tray of session 2 announces that it has connected\n");
  // SetState takes the address of the state, so the value needs a named variable.
  const ETrayState connected = eConnected;
  {
    SimulatedCall call(kPid2);
    failures += trayState->SetState(&connected) != 0;
  }
  std::printf("  device control asks session 3 for the challenge-response window, from session 2's client\n");
  {
    SimulatedCall call(kPid2);
    // The caller belongs to session 2 while the argument names session 3. Keeping them different
    // makes the output show which of the two decides where the window appears.
    failures += challenge->ShowChallengeResponseWindow(3) != 0;
  }
  std::printf("  support, principal selection and reports windows for session 3\n");
  // The same id is passed to ShowWindow and later to CloseWindow, which ties the answer to its
  // question.
  const Text request("request-1");
  failures += support->ShowWindow(3) != 0;
  // The target session is the second argument here, after the value, but the first one for support
  // and reports. The three calls are made as the host itself, so session 3 comes from the argument
  // alone.
  failures += principal->ShowWindow(1, 3, &request) != 0;
  failures += reports->ShowWindow(3, 10, 20) != 0;
  std::printf("  the tray of session 3 answers the principal selection\n");
  const SelectPrincipalResult answer{Text("S-1-5-21-1000"), Text("user"), 0};
  {
    SimulatedCall call(kPid3);
    // The answer is sent as a client of session 3, the session that was asked to show the
    // selection.
    failures += principal->CloseWindow(&request, &answer) != 0;
  }
  std::printf("  the shell extension of session 2 asks for the crypto-archive window\n");
  yzo::types::vector_t<yzo::types::basic_string_t<char16_t>> paths;
  paths.push_back(yzo::types::basic_string_t<char16_t>(u"C:\\Users\\user\\report.docx"));
  paths.push_back(yzo::types::basic_string_t<char16_t>(u"C:\\Users\\user\\notes.txt"));
  {
    SimulatedCall call(kPid2);
    // This call has no session argument, so the simulated client is what links the request to
    // session 2. With the two paths pushed above, a tray that receives it prints "crypto-archive
    // window for 2 path(s)".
    failures += crypto->OnShowCreateCryptoArchiveWindow(paths, CryptoArchiveWindowOptions{0, 128, {0, 1, 0, 0}}) != 0;
  }
  std::printf("  the legacy task manager announces that the product goes to stop\n");
  failures += context.host.legacy().taskManager().Exit(0) != 0;
  // Lets the task manager finish its work before the trays are unsubscribed; otherwise the stop
  // announcement could come too late for them to print it.
  context.host.legacy().taskManager().WaitIdle();

  // Deduced as an initializer_list of SessionTray pointers. Its array lives as long as this
  // variable, so it can be passed to all the calls below.
  const auto trays = {of2.get(), of3.get(), own.get()};
  UnsubscribeTrays<ICryptoArchiveEventsSubscription>(crypto.get(), trays);
  UnsubscribeTrays<IDeviceControlWindowsManagerEventsSubscription>(challenge.get(), trays);
  UnsubscribeTrays<ISupportWindowManagerEventsSubscription>(support.get(), trays);
  UnsubscribeTrays<ISelectPrincipalWindowManagerEventsSubscription>(principal.get(), trays);
  UnsubscribeTrays<IReportsWindowManagerEventsSubscription>(reports.get(), trays);
  UnsubscribeTrays<IProductStopEventsSubscription>(stop.get(), trays);
  // The list holds the host's own tray alone, because the other two were not subscribed to the
  // tray state.
  UnsubscribeTrays<ITrayStateEventSubscription>(trayState.get(), {own.get()});
  // Removes the mapping made at the top, so that the made-up process ids mean nothing to later
  // scenarios.
  refhost::rpc::ClearSessions();
  context.host.tracer().Clear();
  return failures == 0 ? 0 : 1;
}

// A value outside the three known states falls through the switch and gives "unknown". The names
// are string literals, so the pointer stays valid after the return.
const char* TraceStateName(TraceState state) {
  switch (state) {
    case TraceState::Disabled: return "disabled";
    case TraceState::Enabled: return "enabled";
    case TraceState::EnabledWithRotation: return "enabled with rotation";
  }
  return "unknown";
}

void PrintSettings(const char* who, const TraceSettings& settings) {
  std::printf("    %s: tracing %s, level %u, %u rotated files of %u MB\n", who, TraceStateName(settings.traceState),
              static_cast<unsigned>(settings.traceLevel), static_cast<unsigned>(settings.maxRotationFileCount),
              static_cast<unsigned>(settings.maxRotationFileSizeInMb));
}

// The tray's settings window: told of every change of the trace settings.
class SettingsWindow final : public refhost::HostObject<ITraceSettingsEvents> {
 public:
  // Counts the change under the lock and notifies after releasing it, so a woken waiter does not
  // at once block on the mutex. Printing comes first, so the line is out before WaitFor can see
  // the change.
  yzo::result_t OnChanged(const TraceSettings& settings) override {
    PrintSettings("settings window hears", settings);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_changes;
    }
    m_changed.notify_all();
    return 0;
  }
  // Waits up to ten seconds for the count of changes.
  bool WaitFor(std::uint32_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_changes >= count; });
  }

 private:
  // Guards m_changes, which the event handler and the waiting scenario may touch from different
  // threads.
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::uint32_t m_changes = 0;
};

constexpr wchar_t kTraceKey[] = L"Software\\VelmoraLab\\protected\\ZEL\\Trace";
// The values are stored in this subkey; the parent above is what gets deleted, which takes the
// subkey with it.
constexpr wchar_t kTraceDefaultKey[] = L"Software\\VelmoraLab\\protected\\ZEL\\Trace\\Default";

// The trace settings read, written and watched in the registry.
int RunTraceSettings(Context& context) {
  // The product's set-up makes the trace key; the demo removes it again at the end.
  ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kTraceKey);
  {
    // RegCreateKeyExW also makes the missing parent keys. The block closes the handle at once,
    // since the key only has to exist. Writing under HKEY_LOCAL_MACHINE normally needs
    // administrator rights.
    yzo::unique_hkey key;
    ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTraceDefaultKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
  }
  // Taken before the manager is created, so that the wait below looks at trace lines from this
  // point on and does not miss one written during the creation.
  const std::size_t from = context.host.tracer().Lines().size();
  yzo::result_t r = 0;
  int failures = 0;
  {
    // The block releases the window and the settings manager before the key tree is deleted, so
    // the clean-up does not reach them as another change.
    const auto settings = CreateObject<ITraceSettings>(context, kTraceSettings, r);
    std::printf("trace settings manager: %s\n", ResultText(r).c_str());
    if (!settings) return 1;
    // A change is seen once the registry monitor's thread watches the key.
    failures += !context.host.tracer().WaitForEnding(from, "amount of handles: 3", 10000);
    const auto window = refhost::Make<SettingsWindow>();
    failures += yzo::QueryAs<ITraceSettingsEventsSubscription>(settings.get())->Subscribe(window.get()) != 0;
    TraceSettings read{};
    failures += settings->Get(&read) != 0;
    PrintSettings("Get, nothing stored yet", read);
    std::printf("  Set: tracing with rotation, level 700, 5 files of 100 MB\n");
    failures += settings->Set(TraceSettings{TraceState::EnabledWithRotation, 700, 5, 100}) != 0;
    // Waits for the first change before the registry is read and written directly, which keeps the
    // two changes and their output in order.
    failures += !window->WaitFor(1);
    for (const wchar_t* name : {L"TraceFileEnable", L"TraceRotatedEnable", L"TraceFileMaxLevel",
                                L"TraceRotatedFileCount", L"TraceRotatedFileSizeMb"}) {
      // Set anew on each pass because RegGetValueW writes the size back. The value starts at 0, so
      // a name that does not exist in the key is printed as 0.
      DWORD value = 0, size = sizeof(value);
      ::RegGetValueW(HKEY_LOCAL_MACHINE, kTraceDefaultKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
      std::printf("    registry %ls = %lu\n", name, static_cast<unsigned long>(value));
    }
    std::printf("  an administrator writes TraceRotatedFileSizeMb = 250 directly into the registry\n");
    const DWORD size = 250;
    // Goes around settings->Set, so the window can learn of the new size only if the registry
    // itself is being watched. This is the second change that WaitFor(2) waits for.
    failures += ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kTraceDefaultKey, L"TraceRotatedFileSizeMb", REG_DWORD, &size,
                                  sizeof(size)) != ERROR_SUCCESS;
    failures += !window->WaitFor(2);
    // A delivery still returning keeps the window until it has (the answer is then 1).
    failures += yzo::Failed(yzo::QueryAs<ITraceSettingsEventsSubscription>(settings.get())->Unsubscribe(window.get()));
  }
  ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kTraceKey);
  context.host.tracer().Clear();
  return failures == 0 ? 0 : 1;
}

// The team list of the about window, from the credits file of the shipped skin.
int RunTeam(Context& context) {
  yzo::result_t r = 0;
  const auto team = CreateObject<ITeam>(context, kTeamProvider, r);
  std::printf("team provider: %s\n", ResultText(r).c_str());
  if (!team) return 1;
  yzo::types::vector_t<TeamGroup> groups;
  // Fills the list passed by address; the result is kept in r until the return statement judges
  // it.
  r = team->Get(&groups);
  std::printf("  Get: %s, %u group(s)\n", ResultText(r).c_str(), static_cast<unsigned>(groups.size()));
  for (const TeamGroup& group : groups) {
    std::string members;
    // The separator goes in front of each name but the first, so one member gives "A", two give
    // "A, B" and an empty group gives an empty string.
    for (const auto& member : group.members) members += (members.empty() ? "" : ", ") + ToUtf8(member.view());
    std::printf("    %s: %s\n", ToUtf8(group.name.view()).c_str(), members.c_str());
  }
  context.host.tracer().Clear();
  // An empty list counts as a failure even when Get itself succeeds.
  return r == 0 && !groups.empty() ? 0 : 1;
}

}  // namespace

// Runs all four scenarios even if an early one fails, so one run shows the output of each. They
// return 0 or 1, and the sum is reduced to the same form.
int RunState(Context& context) {
  int failures = 0;
  failures += RunSynchronizer(context);
  failures += RunWindows(context);
  failures += RunTraceSettings(context);
  failures += RunTeam(context);
  return failures == 0 ? 0 : 1;
}

}  // namespace demo
