// Costs of the tray facade's hot paths through the real DLL, side by side with the same work done
// directly on the reference host: a page of 100 report rows through the module's cursor against
// the same page from the host's cursor.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "contracts/tray_reports.h"
#include "host/host.h"
#include "host/module.h"

namespace {

using namespace product::facade::tray;
using WString = yzo::types::basic_string_t<char16_t>;

constexpr yzo::clsid_t kReportsFacade = 0x672d09b4;
constexpr int kRounds = 5;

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

// The best of the rounds, in microseconds per run.
template <class F>
double MicrosecondsPerRun(long runs, F&& f) {
  double best = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    const double start = Seconds();
    for (long i = 0; i < runs; ++i) f();
    best = std::min(best, (Seconds() - start) * 1e6 / double(runs));
  }
  return best;
}

template <class I>
refhost::Ref<I> Create(refhost::Module& module, refhost::Host& host, yzo::clsid_t clsid) {
  const refhost::Module::FactoryAnswer answer = module.GetFactory(&host.locator(), clsid);
  refhost::Ref<I> object;
  if (answer.factory) answer.factory->CreateInstance(&host.locator(), I::iid, object.put());
  return object;
}

bool ReportPage(refhost::Module& module, refhost::Host& host) {
  refhost::ReportStore& store = host.reports();
  store.CreateTable("events", {{"sessionId", "INTEGER"}, {"dateTime", "INTEGER"}, {"severity", "INTEGER"},
                               {"description", "TEXT"}});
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
  if (facade->CreateCursor(WString(u"events"), columns, reinterpret_cast<ITrayReportCursor**>(cursor.put()), false) != 0 ||
      cursor->SetFilter(filter) != 0)
    return false;
  // The host's cursor over the request the module sent.
  refhost::Ref<IReportDbCursor> direct;
  if (store.CreateCursor(store.Requests().back(), reinterpret_cast<IReportDbCursor**>(direct.put())) != 0) return false;

  ReportRows viaModule, viaHost;
  const long runs = 300;
  const double moduleUs = MicrosecondsPerRun(runs, [&] { cursor->GetRows64(viaModule, 501, 100); });
  const double hostUs = MicrosecondsPerRun(runs, [&] { direct->GetRows(500, 600, viaHost); });
  const double ratio = moduleUs / hostUs;
  std::printf("a page of 100 report rows: module cursor %.1f us, host cursor %.1f us, ratio %.2f (goal <= 1.5)\n",
              moduleUs, hostUs, ratio);
  return viaModule.rows.size() == 100 && viaHost.rows.size() == 100 && ratio <= 1.5;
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
  }
  ok = ok && module.CanUnload() == 0;
  std::printf(ok ? "all goals met\n" : "a goal was missed\n");
  return ok ? 0 : 1;
}
