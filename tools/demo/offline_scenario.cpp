/*
 * Follows report events through the mediator while its target changes: first the offline SQLite
 * store, then a connector, then the store again once the connection closes. The store's path is
 * put into the host's environment before the mediator is created. Events are picked from the
 * samples by name, and rows are counted through a separate database connection. Three rows are
 * expected while no connector is set and one after the mediator is gone. The return value is the
 * number of failed checks.
 */
#include <windows.h>

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "contracts/connection_events.h"
#include "contracts/connector_reports.h"
#include "contracts/shutdown.h"
#include "host/product/connector_report_handler.h"
#include "reporting/report_localization/service_description.h"
#include "samples/report_events/report_event_samples.h"
#include "scenario.h"

namespace demo {

namespace {

using product::facade::IConnectorReportEventHandlerSetter;
using product::subsystem::reporting::IConnectorHandler;
using samples::report_events::EventSample;

constexpr yzo::clsid_t kMediator = 0xa542c7ee;

// The rows of the store, read through a connection of the scenario's own.
int StoredRows(const std::filesystem::path& store) {
  sqlite3* db = nullptr;
  // Remains -1 when the file can't be opened or the query fails, for instance because the table is
  // missing, so a failure never looks like an empty store.
  int rows = -1;
  if (sqlite3_open16(store.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* count = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM report;", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
      rows = sqlite3_column_int(count, 0);
    // The statement goes before the connection, because sqlite3_close refuses to close while one
    // is open. Both calls accept a null pointer, so the failure paths can run through here as
    // well.
    sqlite3_finalize(count);
  }
  sqlite3_close(db);
  return rows;
}

// Without a line break the search gives npos, and substr then returns the whole text.
std::string FirstLine(const std::u16string& text) { return ToUtf8(text.substr(0, text.find_first_of(u"\r\n"))); }

// The mediator's own lines: what it did with each event and each target.
void PrintMediatorLines(refhost::Tracer& tracer) {
  // Lines are chosen by level and by pieces of their wording, so a changed trace message silently
  // drops out of the printout. The two spaces at the end of the last piece are part of the match.
  for (const auto& line : tracer.Lines())
    if (line.level == yzo::eTraceInfo &&
        (line.text.find("Mediator::Handle: taskId") != std::string::npos ||
         line.text.find("Mediator::Set: set") != std::string::npos ||
         line.text.find("Mediator::Shutdown: ") != std::string::npos ||
         line.text.find("ConnectionClosedHandler::OnStateChanged:  ") != std::string::npos))
      std::printf("    [%u] %s\n", static_cast<unsigned>(line.level), line.text.c_str());
  // Removes the lines that were not printed too, so the next call starts with an empty tracer.
  tracer.Clear();
}

}  // namespace

int RunOffline(Context& context) {
  refhost::Host& host = context.host;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / (L"ovalune_demo_offline_" + std::to_wstring(::GetCurrentProcessId()));
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder);
  const std::filesystem::path store = folder / L"report_offline.db";
  host.environment().Set(u"ConnectorReportOfflineDb", store.u16string());
  std::vector<EventSample> samples = samples::report_events::DetectionAndControlSamples();
  for (auto& sample : samples::report_events::ApplicationAndSystemEventSamples()) samples.push_back(std::move(sample));
  for (const auto& sample : samples) host.records().Register(sample.event.descriptor());
  // Returns a reference into samples, which therefore must not grow or shrink from here on. A name
  // that matches nothing yields the first sample.
  const auto sample = [&](const char* name) -> const yzo::anyptr& {
    for (const auto& s : samples)
      if (std::string(s.name) == name) return s.event;
    return samples.front().event;
  };

  int failures = 0;
  {
    // This block bounds the life of the mediator, the setter and the connector: their references
    // are dropped at its end, before the final row count.
    yzo::result_t r = 0;
    const auto mediator = CreateObject<IConnectorHandler>(context, kMediator, r);
    std::printf("report event mediator over %s: %s\n", ToUtf8(store.u16string()).c_str(), ResultText(r).c_str());
    if (!mediator) return 1;
    const auto setter = yzo::QueryAs<IConnectorReportEventHandlerSetter>(mediator.get());
    host.tracer().Clear();

    std::printf("  no connector: the events go to the offline store\n");
    for (const char* name : {"full detection", "firewall", "plain"}) {
      r = mediator->Handle(sample(name));
      std::printf("    %-15s Handle: %s\n", name, ResultText(r).c_str());
      if (r != yzo::eOk) ++failures;
    }
    // Two events of the skip list: neither sent nor stored.
    report_localization::DescriptionEventDetails started;
    started.eventId = eNotify_Product_Started;
    for (const auto& [name, event] : {std::pair<const char*, yzo::anyptr>{"update", sample("update")},
                                      {"product started", report_localization::MakeReportEvent(started)}}) {
      r = mediator->Handle(event);
      std::printf("    %-15s Handle: %s, on the skip list\n", name, ResultText(r).c_str());
      // A skipped event is still answered with eOk; that it was not stored only shows in the row
      // count below.
      if (r != yzo::eOk) ++failures;
    }
    PrintMediatorLines(host.tracer());
    const int stored = StoredRows(store);
    std::printf("  the store holds %d rows\n", stored);
    // Five events were handled and two of them are on the skip list, which leaves three rows.
    if (stored != 3) ++failures;

    std::printf("  the connector comes back: the stored events are replayed in order\n");
    const auto connector = refhost::Make<refhost::ConnectorReportHandler>();
    r = setter->Set(connector.get());
    // Set returning is not taken as the end of the replay, so the reports are awaited before they
    // are printed. Fewer than three within the limit count as a failure.
    const bool replayed = connector->WaitForCount(3, 10000);
    for (const auto& report : connector->Reports())
      std::printf("    replayed: %s\n", FirstLine(report.description).c_str());
    if (r != yzo::eOk || !replayed) ++failures;
    // Sent after the wait, so it can't mix with the replay; with the three replayed events the
    // connector should then show four.
    r = mediator->Handle(sample("web control"));
    std::printf("    a new event goes to the connector at once: %s, %zu events taken\n", ResultText(r).c_str(),
                connector->Count());
    PrintMediatorLines(host.tracer());
    std::printf("  the store holds %d rows\n", StoredRows(store));

    std::printf("  the connection closes: the offline store is the target again\n");
    // The change is raised by the host; the connector itself stays set and referenced.
    host.connectionEvents().OnStateChanged(product::facade::eConnectionConnected, product::facade::eConnectionClosed);
    r = mediator->Handle(sample("bus"));
    std::printf("    bus             Handle: %s\n", ResultText(r).c_str());
    // Called while the mediator is still held, before the end of the block lets it go.
    r = yzo::QueryAs<yzo::IShutdown>(mediator.get())->Shutdown();
    std::printf("    Shutdown: %s\n", ResultText(r).c_str());
    PrintMediatorLines(host.tracer());
  }
  const int kept = StoredRows(store);
  std::printf("  after the mediator is gone the store keeps %d row for the next run\n", kept);
  // The remaining row is the "bus" event. Any other number means that replayed rows stayed behind,
  // that the "web control" event was stored as well, or that the last event was lost.
  if (kept != 1) ++failures;
  // Comes after the last count, which has closed its own connection to the file.
  std::filesystem::remove_all(folder, ignored);
  return failures;
}

}  // namespace demo
