#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "contracts/zun_reputation.h"
#include "host/product/zun_reputation_services.h"
#include "host/windows/rpc_simulation.h"
#include "scenario.h"

namespace demo {

namespace {

using namespace product::facade::tray;
using refhost::rpc::SimulatedCall;

constexpr yzo::clsid_t kZunReputation = 0xb0d5b93b;
constexpr DWORD kTrayPid = 64102;
constexpr char16_t kFile[] = u"C:\\Program Files\\Tool\\tool.exe";

// The tray of a user's session: prints its reputation windows.
class PrintingTray final : public refhost::HostObject<IZunReputationEvents> {
 public:
  yzo::result_t OnShowZunReputation(const narrow_text_t& id, ZunMode mode, const ModuleInfo& module,
                                    const ModuleSignatureInfo&) override {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_id = id.c_str();
    std::printf("    tray: window %s opened for %s, network %s\n", id.c_str(),
                ToUtf8(std::u16string_view(module.path.data(), module.path.size())).c_str(),
                mode == Private ? "Private" : "Global");
    return 0;
  }
  yzo::result_t OnUpdateZunReputation(const narrow_text_t& id, yzo::result_t result,
                                      const ZunReputationInfo& info) override {
    std::printf("    tray: window %s updated, result %s, first value %u, %u list entries\n", id.c_str(),
                ResultText(result).c_str(), info.field1, static_cast<unsigned>(info.list.size()));
    return 0;
  }
  std::string Id() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_id;
  }

 private:
  std::mutex m_mutex;
  std::string m_id;
};

}  // namespace

int RunReputation(Context& context) {
  auto& host = context.host;
  const auto modules = refhost::Make<refhost::ModuleInformationProvider>();
  const auto network = refhost::Make<refhost::ZunNetworkInfoProvider>();
  const auto service = refhost::Make<refhost::ModuleZunInfoProvider>();
  host.locator().Register(IModuleInformationProvider::iid, modules.get());
  host.locator().Register(IZunNetworkInfoProvider::iid, network.get());
  host.locator().Register(app_ctrl::facade::product::ui::IModuleZunInfoProvider::iid, service.get());
  modules->AddFile(kFile, 0x5eed);
  ModuleZunInfo answer;
  answer.field1 = 2;
  answer.field6.push_back({0x10, 1});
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
    const SimulatedCall call(kTrayPid);
    subscription->Subscribe(tray.get());
    std::printf("  look-up of %s\n", ToUtf8(kFile).c_str());
    result = reputation->ShowZunReputationForPath(wide_text_t(kFile));
    std::printf("  ShowZunReputationForPath: %s\n", ResultText(result).c_str());
    failures += result != 0;
    service->JoinThreads();  // the answer came on a thread of the reputation service
    const auto ui = yzo::QueryAs<IZunReputationUiInteraction>(reputation.get());
    result = ui->OnZunReputationWindowClose(narrow_text_t(tray->Id().c_str()));
    std::printf("  window closed: %s\n", ResultText(result).c_str());
    failures += result != 0;
    subscription->Unsubscribe(tray.get());
  }
  refhost::rpc::ClearSessions();
  host.locator().Unregister(IModuleInformationProvider::iid);
  host.locator().Unregister(IZunNetworkInfoProvider::iid);
  host.locator().Unregister(app_ctrl::facade::product::ui::IModuleZunInfoProvider::iid);
  return failures;
}

}  // namespace demo
