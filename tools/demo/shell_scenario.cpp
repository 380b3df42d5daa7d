/*
 * Acts as the Explorer shell extension's side of the shell facade and prints what reaches the
 * tray, the runtime and the response notifier. RunShell registers four host services, then creates
 * the archive events object and the shell extension. The tray subscribes to the archive object,
 * which is itself registered in the locator, and that is the road from a file encryption request
 * to the tray's window. Scans and reputation checks end up as requests recorded by the task
 * manager. The registrations are taken back before the local references go.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "contracts/shell_extension.h"
#include "contracts/tray_windows.h"
#include "host/legacy/task_manager.h"
#include "host/product/shell_response_services.h"
#include "host/product/warmer.h"
#include "scenario.h"

namespace demo {

namespace {

using namespace product::facade::shell_extension;
using product::facade::tray::CryptoArchiveWindowOptions;
using product::facade::tray::ICryptoArchiveEvents;
using product::facade::tray::ICryptoArchiveEventsSubscription;
using wide_text_t = yzo::types::basic_string_t<char16_t>;

constexpr yzo::clsid_t kShell = 0x77886b30, kResponse = 0x3c1fd9cc, kOperations = 0xb07ea7f1,
                       kCryptoArchive = 0x0f8a3834;

// An operation without a case here prints as "?", so it still shows up in the list.
const char* OperationName(std::uint32_t operation) {
  switch (operation) {
    case eContextScan: return "eContextScan";
    case eReputationCheck: return "eReputationCheck";
    case eFileEncryption: return "eFileEncryption";
    default: return "?";
  }
}

// The user's tray: prints the archive windows it is asked to show.
class PrintingTray final : public refhost::HostObject<ICryptoArchiveEvents> {
 public:
  yzo::result_t OnShowCreateCryptoArchiveWindow(const yzo::types::vector_t<wide_text_t>& paths,
                                                const CryptoArchiveWindowOptions& options) override {
    std::string shown;
    // The separator is left out before the first path: after "A" comes "A, B", with no comma in
    // front.
    for (const wide_text_t& path : paths) shown += (shown.empty() ? "" : ", ") + ToUtf8(path.view());
    std::printf("    tray: the archive window for %s (settings %u, flags %u%u%u)\n", shown.c_str(), options.settings,
                options.flags[1], options.flags[2], options.flags[3]);
    return 0;
  }
};

// Creates a new provider on each call, so the second listing can't reuse what the first one found.
// Returns 1 when the creation or GetOperations fails; the names are only printed.
int ShowOperations(Context& context) {
  yzo::result_t r = 0;
  const auto provider = CreateObject<IShellExtensionOperationsProvider>(context, kOperations, r);
  if (!provider) return 1;
  yzo::types::vector_t<std::uint32_t> operations;
  r = provider->GetOperations(operations);
  std::string names;
  for (const std::uint32_t operation : operations)
    names += (names.empty() ? "" : ", ") + std::string(OperationName(operation));
  std::printf("  GetOperations: %s: %s\n", ResultText(r).c_str(), names.c_str());
  return r != 0;
}

}  // namespace

int RunShell(Context& context) {
  refhost::legacy::TaskManager& taskManager = context.host.legacy().taskManager();
  refhost::ServiceLocator& locator = context.host.locator();
  const auto zun = refhost::Make<refhost::ZunNetworkState>();
  const auto receiver = refhost::Make<refhost::DpeResponseReceiver>();
  const auto notifier = refhost::Make<refhost::DpeResponseNotifier>();
  const auto warmer = refhost::Make<refhost::UiWarmer>();
  // These go into the locator before any class of the module is created, so they can be found from
  // the start.
  locator.Register(product::facade::IZunNetworkState::iid, zun.get());
  locator.Register(IDpeResponseReceiver::iid, receiver.get());
  locator.Register(IDpeResponseNotifier::iid, notifier.get());
  locator.Register(product::facade::IUiWarmer::iid, warmer.get());
  int failures = 0;
  yzo::result_t r = 0;
  const auto crypto = CreateObject<ICryptoArchiveEvents>(context, kCryptoArchive, r);
  const auto shell = CreateObject<IShellExtension>(context, kShell, r);
  std::printf("shell extension: %s\n", ResultText(r).c_str());
  // Both objects are needed: the shell takes the requests and the archive object carries one of
  // them on to the tray.
  if (crypto && shell) {
    const auto tray = refhost::Make<PrintingTray>();
    // The tray is subscribed before the archive object is registered, so a request arriving
    // through the locator finds a listener.
    failures += yzo::QueryAs<ICryptoArchiveEventsSubscription>(crypto.get())->Subscribe(tray.get()) != 0;
    locator.Register(ICryptoArchiveEvents::iid, crypto.get());

    std::printf("  the commands offered, without and with the file-encryption component:\n");
    failures += ShowOperations(context);
    // The only change between the two listings, so a difference in the output comes from this
    // profile.
    taskManager.AddFileEncryptionProfile();
    failures += ShowOperations(context);

    std::printf("  a context scan of two objects for process 4242:\n");
    // The same list serves the scan and the file encryption. The second path is handed over with
    // its environment variable unexpanded.
    ShellExtensionItems items;
    items.push_back(ShellExtensionItem{0, wide_text_t(u"C:\\Users\\Public\\Documents")});
    items.push_back(ShellExtensionItem{2, wide_text_t(u"%SystemRoot%\\Temp")});
    r = shell->StartContextScan(4242, 7, items);
    // Lets the runtime finish before its recorded requests are read, so the lists printed below
    // are complete.
    taskManager.WaitIdle();
    std::printf("    StartContextScan: %s\n", ResultText(r).c_str());
    failures += r != 0;
    for (const refhost::legacy::StateRequest& request : taskManager.Requests())
      std::printf("    runtime: %s asked to run (request %u)\n", request.profile.c_str(), request.request);
    for (const refhost::legacy::ProductRequest& request : taskManager.ProductRequests())
      std::printf("    runtime: product request %s\n", Hex(request.requestId).c_str());

    std::printf("  file encryption of the same objects:\n");
    // The tray's line about the archive window is printed from its callback, not from here.
    r = shell->StartFileEncryption(4242, 7, items);
    std::printf("    StartFileEncryption: %s\n", ResultText(r).c_str());
    failures += r != 0;
    std::printf("  a reputation check:\n");
    r = shell->CheckReputation(4242, wide_text_t(u"C:\\tools\\app.exe"));
    // The check was the last thing asked of the shell, so the newest product request is taken as
    // its own.
    std::printf("    CheckReputation: %s, product request %s\n", ResultText(r).c_str(),
                Hex(taskManager.ProductRequests().back().requestId).c_str());
    failures += r != 0;

    std::printf("  the shell extension answers 3; the receiver answers 9:\n");
    // The receiver's 9 differs from the 3 passed to OnResponse, so the output tells which of the
    // two the notifier got.
    receiver->SetAnswer(9);
    const auto response = CreateObject<IDPEResponse>(context, kResponse, r);
    // Without the object r keeps the error of its creation, which is then printed and counted.
    r = response ? response->OnResponse(3) : r;
    std::printf("    OnResponse: %s, the notifier got %u\n", ResultText(r).c_str(),
                notifier->Answers().empty() ? 0u : notifier->Answers().back());
    failures += r != 0;

    // Taken out of the locator first, so no new request can find the archive object while its tray
    // leaves.
    locator.Unregister(ICryptoArchiveEvents::iid);
    yzo::QueryAs<ICryptoArchiveEventsSubscription>(crypto.get())->Unsubscribe(tray.get());
  } else {
    failures = 1;
  }
  // Runs whether or not the objects were created, since the four services were registered before
  // that was known.
  for (const yzo::iid_t iid : {product::facade::IZunNetworkState::iid, IDpeResponseReceiver::iid,
                               IDpeResponseNotifier::iid, product::facade::IUiWarmer::iid})
    locator.Unregister(iid);
  // Drops the trace lines of this run, so they do not turn up in the output of another scenario.
  context.host.tracer().Clear();
  return failures == 0 ? 0 : 1;
}

}  // namespace demo
