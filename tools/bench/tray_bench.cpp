// Costs of the tray facade's hot paths through the real DLL, side by side with the same work done
// directly on the reference host: a page of 100 report rows through the module's cursor against
// the same page from the host's cursor, and the tasks statistics' recomputation on a profile
// message over a "Product" of 50 tasks against the same profile reads made directly.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "contracts/tasks.h"
#include "contracts/tray_reports.h"
#include "host/host.h"
#include "host/legacy/runtime.h"
#include "host/legacy/task_manager.h"
#include "host/module.h"

namespace {

using namespace product::facade::tray;
using WString = yzo::types::basic_string_t<char16_t>;

constexpr yzo::clsid_t kReportsFacade = 0x672d09b4;
constexpr yzo::clsid_t kTasksStatistics = 0xb5a556e5;
constexpr int kRounds = 7;

double Seconds() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return double(now.QuadPart) / double(frequency.QuadPart);
}

struct Timings {
  double first;
  double second;
};

// The best of the rounds of each, in microseconds per run; the rounds of the two alternate, so
// that a change of the machine's load falls on both.
template <class F, class G>
Timings Compare(long runs, F&& first, G&& second) {
  Timings best{1e30, 1e30};
  const auto time = [runs](auto& f) {
    const double start = Seconds();
    for (long i = 0; i < runs; ++i) f();
    return (Seconds() - start) * 1e6 / double(runs);
  };
  for (int round = 0; round < kRounds; ++round) {
    best.first = std::min(best.first, time(first));
    best.second = std::min(best.second, time(second));
  }
  return best;
}

template <class I>
refhost::Ref<I> Create(refhost::Module& module, refhost::Host& host, yzo::clsid_t clsid) {
  const refhost::Module::FactoryAnswer answer = module.GetFactory(&host.locator(), clsid);
  refhost::Ref<I> object;
  if (answer.factory) answer.factory->CreateInstance(&host.locator(), I::iid, object.put_void());
  return object;
}

bool ReportPage(refhost::Module& module, refhost::Host& host) {
  refhost::ReportStore& store = host.reports();
  store.CreateTable(
      "events", {{"sessionId", "INTEGER"}, {"dateTime", "INTEGER"}, {"severity", "INTEGER"}, {"description", "TEXT"}});
  for (std::int64_t i = 0; i < 2000; ++i)
    store.Insert("events", {"sessionId", "dateTime", "severity", "description"},
                 {i % 3, 133500000000000000 + i * 10000, i % 5, "Object detected: sample " + std::to_string(i)});

  const auto facade = Create<ITrayReportsFacade>(module, host, kReportsFacade);
  if (!facade) return false;
  yzo::types::vector_t<WString> columns;
  for (const char16_t* name : {u"dateTime", u"severity", u"description"}) columns.push_back(WString(name));
  refhost::Ref<ITrayReportCursor> cursor;
  ReportFilter filter;
  filter.order = {report_text_t("dateTime"), 1, report_text_t()};
  if (facade->CreateCursor(WString(u"events"), columns, cursor.put(), false) !=
          0 ||
      cursor->SetFilter(filter) != 0)
    return false;
  // The host's cursor over the request the module sent.
  refhost::Ref<IReportDbCursor> direct;
  if (store.CreateCursor(store.Requests().back(), direct.put()) != 0) return false;

  ReportRows viaModule, viaHost;
  const Timings t = Compare(
      300, [&] { cursor->GetRows64(viaModule, 501, 100); }, [&] { direct->GetRows(500, 600, viaHost); });
  const double moduleUs = t.first, hostUs = t.second;
  const double ratio = moduleUs / hostUs;
  std::printf("a page of 100 report rows: module cursor %.1f us, host cursor %.1f us, ratio %.2f (goal <= 1.5)\n",
              moduleUs, hostUs, ratio);
  return viaModule.rows.size() == 100 && viaHost.rows.size() == 100 && ratio <= 1.5;
}

// Records of the runtime's for the direct reads.
struct DirectRecords {
  DirectRecords() {
    for (std::size_t i = 0; i < 3; ++i) refhost::legacy::Runtime::records().Create(kIds[i], &records[i]);
  }
  ~DirectRecords() {
    for (cSerializable* record : records) refhost::legacy::Runtime::records().Destroy(record);
  }
  DirectRecords(const DirectRecords&) = delete;
  DirectRecords& operator=(const DirectRecords&) = delete;
  static constexpr std::uint32_t kIds[3] = {0x160e00, 0x160b00, 0x220100};  // profile, configuration, settings
  cSerializable* records[3] = {};
};

// The reads of one recomputation into records made for it, as the module makes them: "Product"
// with its tasks, then for each task the configuration and the settings of "Product".
void ReadAsARecomputationDoes(std::size_t tasks) {
  const VarnelObject tm = refhost::legacy::Runtime::TaskManagerObject();
  const auto& ops = refhost::legacy::TaskManager::Table();
  DirectRecords direct;
  ops.GetProfileInfo(tm, "Product", direct.records[0]);
  for (std::size_t i = 0; i < tasks; ++i) {
    ops.GetProfileInfo(tm, "Product", direct.records[1]);
    ops.GetProfileInfo(tm, "Product", direct.records[2]);
  }
}

bool Recomputation(refhost::Module& module, refhost::Host& host) {
  refhost::legacy::TaskManager& taskManager = host.legacy().taskManager();
  // Fifty tasks: the runtime's ten and forty more, half of them listed scans of kind 4 and half
  // running scans of kind 5.
  for (int i = 0; i < 40; ++i) {
    const std::string name = "Bench_Scan_" + std::to_string(i);
    taskManager.AddProfile(
        {name, u"ods", i % 2 ? 0x300031u : 0x94u, true, i % 2 ? 5u : 4u, i % 3 == 0 ? 2u : 0u, u"Bench scan", true},
        "Product");
  }
  taskManager.WaitIdle();
  const auto statistics = Create<product::facade::tray::ITasksStatisticsController>(module, host, kTasksStatistics);
  if (!statistics) return false;

  // The statistics' receive procedure called on this thread, as the runtime calls it on its own:
  // the module's whole handling of a profile message, without the runtime's delivery thread.
  varnel::ReceiveProc receive = nullptr;
  VarnelObject receiver = nullptr;
  for (const refhost::legacy::Registration& r : host.legacy().Registrations())
    if (r.msgClass == 0xc5f5a72e) receiver = r.receiver;
  if (!receiver) return false;
  receive = reinterpret_cast<varnel::ReceiveProc>(
      varnel::Common(receiver)->table->PropGetPtr(varnel::Common(receiver), varnel::kPropReceiveProc));
  if (!receive) return false;
  const VarnelObject tm = refhost::legacy::Runtime::TaskManagerObject();
  // The message's payload: the "Product" profile, as a settings change sends it.
  DirectRecords payload;
  cSerializable* product = payload.records[0];
  if (refhost::legacy::TaskManager::Table().GetProfileInfo(tm, "Product", product) != 0) return false;
  const Timings t = Compare(
      50, [&] { receive(receiver, 0xc5f5a72e, 0x1005, nullptr, tm, tm, product, varnel::kSerializableSize); },
      [&] { ReadAsARecomputationDoes(50); });
  const double moduleUs = t.first, directUs = t.second;
  const double ratio = moduleUs / directUs;
  std::printf(
      "a recomputation over 50 tasks on a profile message: module %.1f us, the same reads directly %.1f us, "
      "ratio %.2f (goal <= 1.5)\n",
      moduleUs, directUs, ratio);
  return ratio <= 1.5;
}

}  // namespace

int main() {
  refhost::Module module;
  bool ok = true;
  {
    refhost::Host host;
    // As a product runs: errors and warnings traced, the method scopes and details not.
    host.tracer().EnableLevel(yzo::eTraceInfo, false);
    host.tracer().EnableLevel(yzo::eTraceDebug, false);
    ok = ReportPage(module, host) && ok;
    ok = Recomputation(module, host) && ok;
  }
  ok = ok && module.CanUnload() == 0;
  std::printf(ok ? "all goals met\n" : "a goal was missed\n");
  return ok ? 0 : 1;
}
