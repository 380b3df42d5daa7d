/*
 * Fills a table of the host's report store with twelve sample events and reads them back through
 * the module's report cursors. The table is filled before the facade is created, then two passes
 * follow, each with a cursor of its own: ungrouped and grouped by session. Each pass asks for the
 * time range, sets a newest-first filter and fetches a page; the filter comes first because it
 * decides which rows the page holds and in what order. A facade or cursor that can't be created
 * ends the run at once, while other failures are counted.
 */
#include <cstdio>
#include <string>

#include "contracts/tray_reports.h"
#include "scenario.h"

namespace demo {

namespace {

using namespace product::facade::tray;
using WString = yzo::types::basic_string_t<char16_t>;

constexpr yzo::clsid_t kReportsFacade = 0x672d09b4;

// Builds a filter ordered by dateTime, with an optional condition. A pattern is passed beside the
// condition as a named parameter, not pasted into its text. The name is stored without the colon
// that the condition puts before it: ":pattern" there, "pattern" here.
ReportFilter NewestFirst(const char* condition = "", const char* pattern = nullptr) {
  ReportFilter filter;
  filter.order = {report_text_t("dateTime"), 1, report_text_t()};
  filter.filter.text = report_text_t(condition);
  // Names and values are parallel lists, so both get an entry or neither does.
  if (pattern) {
    filter.filter.names.push_back(report_text_t("pattern"));
    filter.filter.values.push_back(yzo::types::variant_t(report_text_t(pattern)));
  }
  return filter;
}

// Reads the cells by position: 0 is dateTime, 1 severity, 2 description. That is the order of the
// columns RunReports hands to CreateCursor, so the two must change together.
void PrintRows(const ReportRows& rows) {
  for (const auto& row : rows.rows) {
    // A description that is not text prints as nothing. The temporary string lives until printf
    // has returned, so its c_str() stays valid for the call.
    std::printf("    dateTime %lld  severity %lld  %s\n", static_cast<long long>(row[0].raw_value<std::int64_t>()),
                static_cast<long long>(row[1].raw_value<std::int64_t>()),
                row[2].get_if<report_text_t>() ? std::string(row[2].get_if<report_text_t>()->view()).c_str() : "");
  }
}

}  // namespace

int RunReports(Context& context) {
  refhost::ReportStore& store = context.host.reports();
  store.CreateTable(
      "events", {{"sessionId", "INTEGER"}, {"dateTime", "INTEGER"}, {"severity", "INTEGER"}, {"description", "TEXT"}});
  // Two entries, the third and the sixth, begin with "Object detected"; the pattern filter below
  // is meant to find just these.
  const char* descriptions[] = {"Protection started", "Bases updated",        "Object detected: EICAR-Test-File",
                                "Object deleted",     "Scan of objects done", "Object detected: Trojan.Sample",
                                "Object quarantined", "Update failed",        "Bases updated",
                                "Protection paused",  "Protection resumed",   "Scan of objects done"};
  std::int64_t time = 133500000000000000;
  // The first seven rows go to session 1 and the other five to session 2, and severity runs 0, 1,
  // 2 over and over. The last row's time is 133500000000000000 + 11 * 36000000000 =
  // 133500396000000000, so these two numbers bound the time range.
  for (std::size_t i = 0; i < std::size(descriptions); ++i, time += 36000000000)
    store.Insert("events", {"sessionId", "dateTime", "severity", "description"},
                 {std::int64_t(i < 7 ? 1 : 2), time, std::int64_t(i % 3), std::string(descriptions[i])});
  std::printf("  the store's table \"events\": %zu rows in two sessions, view \"events_en_View\"\n",
              std::size(descriptions));

  yzo::result_t r = 0;
  const auto facade = CreateObject<ITrayReportsFacade>(context, kReportsFacade, r);
  std::printf("tray reports facade: %s\n", ResultText(r).c_str());
  if (!facade) return 1;
  int failures = 0;
  for (const bool grouped : {false, true}) {
    yzo::types::vector_t<WString> columns;
    // PrintRows depends on this order. The session id is not among the columns; grouping is asked
    // for by the flag of CreateCursor.
    for (const char16_t* name : {u"dateTime", u"severity", u"description"}) columns.push_back(WString(name));
    refhost::Ref<ITrayReportCursor> cursor;
    r = facade->CreateCursor(WString(u"events"), columns, cursor.put(), grouped);
    std::printf("  CreateCursor(\"events\", %s): %s\n", grouped ? "grouped by session" : "not grouped",
                ResultText(r).c_str());
    if (!cursor) return 1;
    std::int64_t min = 0, max = 0;
    // Asked before a filter is set, so no condition narrows the range.
    r = cursor->GetMinMaxDateTime(&min, &max);
    std::printf("  GetMinMaxDateTime: %s, %lld .. %lld\n", ResultText(r).c_str(), static_cast<long long>(min),
                static_cast<long long>(max));
    failures += r != 0;
    r = cursor->SetFilter(NewestFirst());
    std::uint64_t count = 0;
    // When SetFilter fails the count is not asked for and stays 0. Either failure adds one, never
    // two.
    failures += r != 0 || cursor->GetRowCount64(&count) != 0;
    std::printf("  SetFilter(newest first): %s; %llu rows\n", ResultText(r).c_str(),
                static_cast<unsigned long long>(count));
    ReportRows page;
    // Row numbers start at 1. Newest first and ungrouped, this page holds the descriptions from
    // the twelfth back to the eighth.
    r = cursor->GetRows64(page, 1, 5);
    std::printf("  GetRows64(1, 5): %s\n", ResultText(r).c_str());
    failures += r != 0;
    PrintRows(page);
    // The grouped pass ends here with the session list; the pattern filter and the bad row number
    // are tried only in the ungrouped pass.
    if (grouped) {
      yzo::types::vector_t<ReportSessionInfo> sessions;
      r = cursor->GetSessionsInfo(sessions);
      std::printf("  GetSessionsInfo: %s\n", ResultText(r).c_str());
      failures += r != 0;
      for (const ReportSessionInfo& session : sessions)
        std::printf("    session %u: %u rows from row id %u\n", static_cast<unsigned>(session.sessionId),
                    static_cast<unsigned>(session.count), static_cast<unsigned>(session.startRowid));
      continue;
    }
    // Replaces the filter set before on the same cursor, so the rows are numbered anew from 1.
    r = cursor->SetFilter(NewestFirst("description LIKE :pattern", "Object detected%"));
    failures += r != 0 || cursor->GetRows64(page, 1, 5) != 0;
    std::printf("  SetFilter(detections only, the store applies it): %s; GetRows64(1, 5) gives %u rows\n",
                ResultText(r).c_str(), static_cast<unsigned>(page.rows.size()));
    PrintRows(page);
    // Row 0 lies below the first valid number. Only eInvalidArgument passes; even a success counts
    // as a failure.
    r = cursor->GetRows64(page, 0, 5);
    std::printf("  GetRows64(0, 5): %s\n", ResultText(r).c_str());
    failures += r != yzo::eInvalidArgument;
  }
  // Forgets the trace lines gathered here, so that a later scenario does not print them.
  context.host.tracer().Clear();
  return failures == 0 ? 0 : 1;
}

}  // namespace demo
