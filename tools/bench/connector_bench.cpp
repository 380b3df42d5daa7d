// The connector's offline store on the report path, through the real DLL: 10,000 report events
// handed to the mediator while no connector is set, then replayed to a connector handler, side by
// side with raw SQLite doing the same inserts and deletes with the same pragmas in a file of its
// own. Each side runs five rounds on fresh files, in turns; the best round of each counts. Prints
// both throughputs, their ratio (goal: at least 0.8 for both) and the stores' sizes on disk.
//
// The event is the sample integrity warning, whose stored row (about 260 bytes) lets 10,000 of
// them stay under the store's bound of 5 MiB; 10,000 of the larger detection rows would make the
// store drop its oldest rows.
#include <windows.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "contracts/connector_reports.h"
#include "host/host.h"
#include "host/module.h"
#include "samples/report_events/report_event_samples.h"

namespace {

using product::facade::IConnectorReportEventHandler;
using product::facade::IConnectorReportEventHandlerSetter;
using product::subsystem::reporting::IConnectorHandler;

constexpr yzo::clsid_t kMediator = 0xa542c7ee;
constexpr int kRounds = 5;
int kEvents = 10000;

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

// A connector handler that takes every event and signals when it has taken them all.
class CountingConnector final : public refhost::HostObject<IConnectorReportEventHandler> {
 public:
  explicit CountingConnector(int expected)
      : m_expected(expected), m_done(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  yzo::result_t OnReport(const yzo::anyptr& event, const yzo::types::basic_string_t<char16_t>& description) override {
    if (event.empty() || description.empty()) ++m_empty;
    if (++m_count == m_expected) ::SetEvent(m_done.get());
    return yzo::eOk;
  }
  bool Wait(DWORD ms) const { return ::WaitForSingleObject(m_done.get(), ms) == WAIT_OBJECT_0; }
  int Empty() const { return m_empty.load(); }

 private:
  ~CountingConnector() override = default;
  const int m_expected;
  std::atomic<int> m_count{0};
  std::atomic<int> m_empty{0};
  yzo::unique_handle m_done;
};

struct Size {
  std::uintmax_t file = 0;
  std::uintmax_t journal = 0;  // the write-ahead log and its index
};

Size SizeOnDisk(const std::filesystem::path& db) {
  const auto size = [&](const wchar_t* suffix) {
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(db.wstring() + suffix, error);
    return error ? 0 : bytes;
  };
  return {size(L""), size(L"-wal") + size(L"-shm")};
}

struct Round {
  double insert = 0;
  double replay = 0;
  Size size;
};

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The same statements with the same pragmas, each prepared once: inserts of text, then a scan
// that deletes each row it reads.
bool RawSqlite(const std::filesystem::path& path, const std::string& text, Round& round) {
  sqlite3* db = nullptr;
  if (sqlite3_open16(path.c_str(), &db) != SQLITE_OK) return false;
  bool ok = Exec(db, "PRAGMA encoding = 'UTF-8';") && Exec(db, "PRAGMA auto_vacuum = INCREMENTAL;") &&
            Exec(db, "PRAGMA journal_mode = WAL;") && Exec(db, "PRAGMA synchronous = OFF;") &&
            Exec(db, "PRAGMA secure_delete = FALSE;") && Exec(db, "PRAGMA wal_autocheckpoint = 256;") &&
            Exec(db, "PRAGMA journal_size_limit = 1310720;") &&
            Exec(db, "CREATE TABLE IF NOT EXISTS report(id INTEGER PRIMARY KEY AUTOINCREMENT, event TEXT);");
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* select = nullptr;
  sqlite3_stmt* remove = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO report(event) VALUES (?);", -1, &insert, nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(db, "SELECT * FROM report;", -1, &select, nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(db, "DELETE FROM report WHERE id=?;", -1, &remove, nullptr) == SQLITE_OK;
  double start = Seconds();
  for (int i = 0; ok && i < kEvents; ++i) {
    ok = sqlite3_bind_text(insert, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC) == SQLITE_OK &&
         sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
  }
  round.insert = Seconds() - start;
  round.size = SizeOnDisk(path);
  start = Seconds();
  int rows = 0;
  while (ok && sqlite3_step(select) == SQLITE_ROW) {
    ++rows;
    ok = sqlite3_column_text(select, 1) != nullptr &&
         sqlite3_bind_int64(remove, 1, sqlite3_column_int64(select, 0)) == SQLITE_OK &&
         sqlite3_step(remove) == SQLITE_DONE && sqlite3_reset(remove) == SQLITE_OK;
  }
  round.replay = Seconds() - start;
  sqlite3_finalize(insert);
  sqlite3_finalize(select);
  sqlite3_finalize(remove);
  sqlite3_close(db);
  return ok && rows == kEvents;
}

// One stored row's text as the mediator wrote it, and the store's row count.
std::string StoredText(const std::filesystem::path& path, int& rows) {
  sqlite3* db = nullptr;
  std::string text;
  rows = 0;
  if (sqlite3_open16(path.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT event FROM report;", -1, &select, nullptr) == SQLITE_OK)
      while (sqlite3_step(select) == SQLITE_ROW) {
        if (rows++ == 0) text = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
      }
    sqlite3_finalize(select);
  }
  sqlite3_close(db);
  return text;
}

class MediatorRun {
 public:
  MediatorRun(refhost::Host& host, refhost::Module& module) : m_host(host), m_module(module) {}

  // Inserts and replays in a store at path; false when an event went missing.
  bool Run(const std::filesystem::path& path, const yzo::anyptr& event, Round& round, std::string& text) {
    m_host.environment().Set(u"ConnectorReportOfflineDb", path.u16string());
    const auto answer = m_module.GetFactory(&m_host.locator(), kMediator);
    refhost::Ref<IConnectorHandler> mediator;
    if (!answer.factory || answer.factory->CreateInstance(&m_host.locator(), IConnectorHandler::iid, mediator.put_void()))
      return false;
    const auto setter = yzo::QueryAs<IConnectorReportEventHandlerSetter>(mediator.get());
    double start = Seconds();
    for (int i = 0; i < kEvents; ++i)
      if (const yzo::result_t r = mediator->Handle(event); r != yzo::eOk)
        return std::fprintf(stderr, "connector bench: event %d refused with 0x%08x\n", i, r), false;
    round.insert = Seconds() - start;
    round.size = SizeOnDisk(path);
    int rows = 0;
    text = StoredText(path, rows);
    if (rows != kEvents) return std::fprintf(stderr, "connector bench: %d of %d events stored\n", rows, kEvents), false;

    const auto connector = refhost::Make<CountingConnector>(kEvents);
    start = Seconds();
    if (setter->Set(connector.get()) != yzo::eOk || !connector->Wait(600000)) return false;
    round.replay = Seconds() - start;
    return connector->Empty() == 0;
  }

 private:
  refhost::Host& m_host;
  refhost::Module& m_module;
};

const samples::report_events::EventSample* FindSample(const std::vector<samples::report_events::EventSample>& samples,
                                                      const char* name) {
  for (const auto& sample : samples)
    if (std::string(sample.name) == name) return &sample;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) kEvents = std::max(1, std::atoi(argv[1]));
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / (L"ovalune_connector_bench_" + std::to_wstring(::GetCurrentProcessId()));
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder);
  int status = 0;
  {
    refhost::Host host(folder);
    // The trace levels a product runs with.
    host.tracer().EnableLevel(yzo::eTraceInfo, false);
    host.tracer().EnableLevel(yzo::eTraceDebug, false);
    const auto samples = samples::report_events::ApplicationAndSystemEventSamples();
    const auto* sample = FindSample(samples, "plain");
    if (!sample) return std::fprintf(stderr, "connector bench: no sample\n"), 1;
    host.records().Register(sample->event.descriptor());

    refhost::Module module;
    MediatorRun mediator(host, module);
    Round best{1e30, 1e30, {}}, bestRaw{1e30, 1e30, {}};
    std::string text;
    for (int round = 0; round < kRounds; ++round) {
      const auto store = folder / (L"report_offline_" + std::to_wstring(round) + L".db");
      const auto raw = folder / (L"raw_" + std::to_wstring(round) + L".db");
      Round viaMediator, viaRaw;
      const auto runMediator = [&] { return mediator.Run(store, sample->event, viaMediator, text); };
      const auto runRaw = [&] { return !text.empty() && RawSqlite(raw, text, viaRaw); };
      // The raw side needs a row's text: the first round starts with the mediator.
      const bool ok = round % 2 == 0 ? runMediator() && runRaw() : runRaw() && runMediator();
      if (!ok) return std::fprintf(stderr, "connector bench: round %d failed\n", round + 1), 1;
      best = {std::min(best.insert, viaMediator.insert), std::min(best.replay, viaMediator.replay), viaMediator.size};
      bestRaw = {std::min(bestRaw.insert, viaRaw.insert), std::min(bestRaw.replay, viaRaw.replay), viaRaw.size};
    }
    std::printf(
        "offline inserts of %d events: mediator %.0f events/s, raw SQLite %.0f rows/s, ratio %.2f "
        "(goal >= 0.8)\n",
        kEvents, kEvents / best.insert, kEvents / bestRaw.insert, bestRaw.insert / best.insert);
    std::printf(
        "replay: mediator to connector %.0f events/s, raw SQLite select and delete %.0f rows/s, ratio %.2f "
        "(goal >= 0.8)\n",
        kEvents / best.replay, kEvents / bestRaw.replay, bestRaw.replay / best.replay);
    std::printf(
        "store on disk after %d events: file %.1f KiB and journal %.1f KiB (raw SQLite %.1f KiB and %.1f "
        "KiB); %zu bytes of text a row\n",
        kEvents, best.size.file / 1024.0, best.size.journal / 1024.0, bestRaw.size.file / 1024.0,
        bestRaw.size.journal / 1024.0, text.size());
    if (module.CanUnload() != yzo::eOk) status = 1;
  }
  std::filesystem::remove_all(folder, ignored);
  return status;
}
