#include <cstdio>
#include <string>

#include "contracts/product_state.h"
#include "host/legacy/task_manager.h"
#include "host/product/tray_warnings.h"
#include "scenario.h"

namespace demo {

namespace {

using namespace product::facade;

constexpr yzo::clsid_t kSynchronizer = 0x9554d876;

// A tray of one user: prints what it receives.
class PrintingTray final : public refhost::HostObject<IProductStateEvents, IThreatsStateEvent> {
 public:
  explicit PrintingTray(std::string name) : m_name(std::move(name)) {}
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
  std::string m_name;
};

template <class I>
refhost::Ref<I> Make(Context& context, yzo::clsid_t clsid, yzo::result_t& result) {
  refhost::Module::FactoryAnswer answer = context.module.GetFactory(&context.host.locator(), clsid);
  result = answer.result;
  refhost::Ref<I> object;
  if (answer.factory) result = answer.factory->CreateInstance(&context.host.locator(), I::iid, object.put());
  return object;
}

// A product component's reports and what two trays hear of them.
int RunSynchronizer(Context& context) {
  yzo::result_t r = 0;
  const auto dispatcher = Make<IProductStateDispatcher>(context, kSynchronizer, r);
  std::printf("product state synchroniser: %s\n", ResultText(r).c_str());
  if (!dispatcher) return 1;
  const auto provider = yzo::QueryAs<IProductStateProvider>(dispatcher.get());
  const auto states = yzo::QueryAs<IProductStateEventsSubscription>(dispatcher.get());
  const auto threats = yzo::QueryAs<IThreatsStateEventSubscription>(dispatcher.get());
  const auto first = refhost::Make<PrintingTray>("first tray");
  const auto second = refhost::Make<PrintingTray>("second tray");
  int failures = 0;
  for (PrintingTray* tray : {first.get(), second.get()}) {
    failures += states->Subscribe(tray) != 0;
    failures += threats->Subscribe(tray) != 0;
  }
  context.host.basesInfo().SetBases(0x01da2b3c4d5e6f70, antimalware::kBasesLoaded);
  context.host.legacy().taskManager().SetStatisticsWord("AVService", refhost::legacy::statistics_offset::kBasesState, 1);
  const auto warnings = refhost::Make<refhost::TrayWarnings>();
  // The user keeps the warning of code 0 ("nothing to report") off: with nothing to warn about,
  // the trays learn the bases date.
  warnings->SwitchOff(0);

  constexpr std::int64_t kNone = -1;
  const struct {
    const char* what;
    std::uint32_t product, protection, threats, updates;
    std::int64_t switchedOff;  // the code whose warning the user switches off before the report
  } reports[] = {
      {"everything fine", 0, 0, 0, 0, kNone},
      {"protection in safe mode, tasks not running", 0, eProtectionSafeMode | eTasksNotRunning, 0, 0, kNone},
      {"the same again", 0, eProtectionSafeMode | eTasksNotRunning, 0, 0, kNone},
      {"untreated malware, old bases (moot: the updater runs on schedule)", 0, 0, eThreatsMalwareUntreated,
       eBasesOld, kNone},
      {"the same, with the malware warning switched off", 0, 0, eThreatsMalwareUntreated, eBasesOld, 131},
      {"end of support and very old bases", eProductEndOfSupport, 0, 0, eBasesVeryOld, kNone},
  };
  for (const auto& report : reports) {
    if (report.switchedOff != kNone) warnings->SwitchOff(static_cast<std::uint32_t>(report.switchedOff));
    std::printf("  ChangeState(0x%x, 0x%x, 0x%x, 0x%x): %s\n", report.product, report.protection, report.threats,
                report.updates, report.what);
    r = dispatcher->ChangeState(report.product, report.protection, report.threats, report.updates, warnings.get());
    product::state::Enum state{};
    std::uint32_t icon = 0;
    const yzo::result_t stateResult = provider->GetState(&state);
    const yzo::result_t iconResult = provider->GetIcon(&icon);
    std::printf("    -> %s; tray state %u, icon type %u\n", ResultText(r).c_str(), static_cast<unsigned>(state),
                static_cast<unsigned>(icon));
    failures += r != 0 || stateResult != 0 || iconResult != 0;
  }
  std::printf("  RefreshProductState and RefreshThreatsState:\n");
  failures += provider->RefreshProductState() != 0;
  failures += yzo::QueryAs<IThreatsStateProvider>(dispatcher.get())->RefreshThreatsState() != 0;

  std::printf("  ChangeState without tray-warning settings: %s\n",
              ResultText(dispatcher->ChangeState(0, 0, 0, 0, nullptr)).c_str());
  for (PrintingTray* tray : {first.get(), second.get()}) {
    states->Unsubscribe(tray);
    threats->Unsubscribe(tray);
  }
  context.host.tracer().Clear();
  return failures == 0 ? 0 : 1;
}

}  // namespace

int RunState(Context& context) {
  int failures = 0;
  failures += RunSynchronizer(context);
  return failures == 0 ? 0 : 1;
}

}  // namespace demo
