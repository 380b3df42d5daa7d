// The reports facade through the real DLL: cursors over tables of the host's SQLite report store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contracts/tray_reports.h"
#include "module_fixture.h"

namespace {

using namespace product::facade::tray;
using refhost::ReportStore;
using yzo::types::variant_t;
using WString = yzo::types::basic_string_t<char16_t>;

constexpr yzo::clsid_t kReportsFacade = 0x672d09b4;

// Every test starts from the same 30 rows and a facade over them; rowids[i] is the row id the
// store gave to row i, so expected positions can be worked out from i.
class ReportsRoad : public ModuleClassTest {
 protected:
  void SetUp() override {
    host.reports().CreateTable("detections", {{"sessionId", "INTEGER"}, {"dateTime", "INTEGER"}, {"object", "TEXT"}});
    // Rows 0 to 19 belong to session 4 and rows 20 to 29 to session 6. Times rise by 10, and every
    // third name ends in .exe. Row 0 is session 4, 5000, file0.exe; row 29 is session 6, 5290,
    // file29.txt.
    for (std::int64_t i = 0; i < 30; ++i)
      rowids.push_back(host.reports().Insert("detections", {"sessionId", "dateTime", "object"},
                                             {i < 20 ? std::int64_t{4} : std::int64_t{6}, 5000 + i * 10,
                                              "C:\\samples\\file" + std::to_string(i) + (i % 3 ? ".txt" : ".exe")}));
    facade = Create<ITrayReportsFacade>(kReportsFacade);
    ASSERT_TRUE(facade) << std::hex << lastResult;
  }
  // The cursors are locals of the tests and are gone by now, so a cursor still open in the store
  // is a leak.
  void Release() override {
    facade.reset();
    EXPECT_EQ(host.reports().OpenCursors(), 0u);
  }

  // The column order fixes the cell indexes used by the tests: 0 is dateTime, 1 is object. On
  // failure the reference returned is null and the code is in lastResult.
  refhost::Ref<ITrayReportCursor> Open(bool grouped) {
    yzo::types::vector_t<WString> columns;
    for (const char16_t* name : {u"dateTime", u"object"}) columns.push_back(WString(name));
    refhost::Ref<ITrayReportCursor> cursor;
    lastResult = facade->CreateCursor(WString(u"detections"), columns,
                                      cursor.put(), grouped);
    return cursor;
  }
  // Orders by dateTime, which the tests see as newest first. A pattern is bound to the name p, so
  // the condition must refer to it as :p; without a pattern, no name or value is supplied.
  static ReportFilter Newest(const char* condition = "", const char* pattern = nullptr) {
    ReportFilter filter;
    filter.order = {report_text_t("dateTime"), 1, report_text_t()};
    filter.filter.text = report_text_t(condition);
    if (pattern) {
      filter.filter.names.push_back(report_text_t("p"));
      filter.filter.values.push_back(variant_t(report_text_t(pattern)));
    }
    return filter;
  }

  std::vector<std::int64_t> rowids;
  refhost::Ref<ITrayReportsFacade> facade;
};

TEST_F(ReportsRoad, ACursorByTableNamePagesThroughTheStoresRows) {
  const auto cursor = Open(false);
  ASSERT_TRUE(cursor) << std::hex << lastResult;
  std::int64_t min = 0, max = 0;
  // Needs no filter first. The largest time is that of row 29: 5000 + 29 * 10 = 5290.
  ASSERT_EQ(cursor->GetMinMaxDateTime(&min, &max), 0u);
  EXPECT_EQ(min, 5000);
  EXPECT_EQ(max, 5290);

  ASSERT_EQ(cursor->SetFilter(Newest()), 0u);
  std::uint64_t count = 0;
  ASSERT_EQ(cursor->GetRowCount64(&count), 0u);
  EXPECT_EQ(count, 30u);
  ReportRows page;
  // Positions count from 1 and the newest row is first, so position n holds row 30 - n. Positions
  // 11 to 20 are rows 19 down to 10: the page starts at 5190 and ends with file10.txt.
  ASSERT_EQ(cursor->GetRows64(page, 11, 10), 0u);
  ASSERT_EQ(page.rows.size(), 10u);
  EXPECT_EQ(page.rows[0][0].raw_value<std::int64_t>(), 5190);
  EXPECT_EQ(page.rows[9][1].get_if<report_text_t>()->view(), "C:\\samples\\file10.txt");
  std::int64_t rowid = 0;
  // Position 30 is the oldest row, which was inserted first.
  ASSERT_EQ(cursor->GetMainRowid(30, &rowid), 0u);
  EXPECT_EQ(rowid, rowids.front());
  std::uint32_t index = 0;
  // The reverse lookup, also counted from 1: row 25 is at position 30 - 25 = 5.
  ASSERT_EQ(cursor->GetIndexByMainRowid(rowids[25], &index), 0u);
  EXPECT_EQ(index, 5u);

  // The store applies the filter: only the executables, still newest first.
  ASSERT_EQ(cursor->SetFilter(Newest("object LIKE :p", "%.exe")), 0u);
  // The executables are rows 0, 3, 6 and so on up to 27, which makes 10, with file27.exe the
  // newest.
  ASSERT_EQ(cursor->GetRowCount64(&count), 0u);
  EXPECT_EQ(count, 10u);
  ASSERT_EQ(cursor->GetRows64(page, 1, 1), 0u);
  EXPECT_EQ(page.rows[0][1].get_if<report_text_t>()->view(), "C:\\samples\\file27.exe");
  // Row 25 is a .txt file, so it has no position under this filter although the table still holds
  // it.
  EXPECT_EQ(cursor->GetIndexByMainRowid(rowids[25], &index), yzo::eNotFound);
}

TEST_F(ReportsRoad, AGroupedCursorGivesTheSessionAggregates) {
  const auto cursor = Open(true);
  ASSERT_TRUE(cursor);
  ASSERT_EQ(cursor->SetFilter(Newest()), 0u);
  yzo::types::vector_t<ReportSessionInfo> sessions;
  ASSERT_EQ(cursor->GetSessionsInfo(sessions), 0u);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0].sessionId, 4u);
  // The session's first row in the table, not the first one shown: the order is newest first, yet
  // this is row 0.
  EXPECT_EQ(sessions[0].startRowid, static_cast<std::uint32_t>(rowids[0]));
  EXPECT_EQ(sessions[0].count, 20u);
  EXPECT_EQ(sessions[1].sessionId, 6u);
  EXPECT_EQ(sessions[1].count, 10u);
  // Session 4 first, the newest of it at its head.
  ReportRows page;
  // Grouping comes before the time order. Position 1 is row 19, the newest of session 4, at 5000 +
  // 190 = 5190, although session 6 has rows as late as 5290.
  ASSERT_EQ(cursor->GetRows64(page, 1, 1), 0u);
  EXPECT_EQ(page.rows[0][0].raw_value<std::int64_t>(), 5190);
}

TEST_F(ReportsRoad, ATableNameFromOutsideStaysOneQuotedIdentifier) {
  // A name that would end the identifier and add a statement if it were pasted into the SQL.
  const char16_t* hostile = u"x_en_View\"; DROP TABLE \"detections";
  host.reports().CreateTable("x_en_View\"; DROP TABLE \"detections", {{"dateTime", "INTEGER"}});
  // A single row with a time outside the range of detections, so 42 as both smallest and largest
  // shows which table was read.
  host.reports().Insert("x_en_View\"; DROP TABLE \"detections", {"dateTime"}, {std::int64_t{42}});
  yzo::types::vector_t<WString> columns;
  columns.push_back(WString(u"dateTime"));
  refhost::Ref<ITrayReportCursor> cursor;
  ASSERT_EQ(facade->CreateCursor(WString(hostile), columns, cursor.put(), false),
            0u);
  std::int64_t min = 0, max = 0;
  ASSERT_EQ(cursor->GetMinMaxDateTime(&min, &max), 0u);
  EXPECT_EQ(min, 42);
  EXPECT_EQ(max, 42);
  // Each quote inside the name is doubled and _en_View is added before the closing quote, so the
  // semicolon and DROP stay part of the identifier. The MAX query is the last one
  // GetMinMaxDateTime sends, so this has to be checked before anything else queries the store.
  EXPECT_EQ(host.reports().Queries().back(),
            "SELECT MAX(\"dateTime\") FROM \"x_en_View\"\"; DROP TABLE \"\"detections_en_View\"");
  // The other table is still there, with its rows.
  const auto detections = Open(false);
  ASSERT_EQ(detections->GetMinMaxDateTime(&min, &max), 0u);
  EXPECT_EQ(max, 5290);
}

TEST_F(ReportsRoad, FailuresGiveTheirCodesWithNothingLeaked) {
  const auto cursor = Open(false);
  ASSERT_EQ(cursor->SetFilter(Newest()), 0u);
  ReportRows page;
  // Fails just the next read. Two different codes are tried in turn to show that the store's code
  // reaches the caller unchanged.
  host.reports().failures()[ReportStore::Operation::kGetRows].FailNth(1, yzo::eInvalidState);
  EXPECT_EQ(cursor->GetRows64(page, 1, 10), yzo::eInvalidState);
  host.reports().failures()[ReportStore::Operation::kGetRows].FailNth(1, 0xA0820005);
  EXPECT_EQ(cursor->GetRows64(page, 1, 10), 0xA0820005u);
  // Positions start at 1, so 0 is refused.
  EXPECT_EQ(cursor->GetRows64(page, 0, 10), yzo::eInvalidArgument);
  // The condition uses a parameter for which the filter supplies no name or value.
  EXPECT_EQ(cursor->SetFilter(Newest("object = :nobody")), yzo::eInvalidArgument);
  ASSERT_EQ(cursor->GetRows64(page, 1, 10), 0u) << "the cursor keeps the rows it had";

  // The two services are needed at different moments: without the query service no cursor is
  // created, while without the cursor factory creation succeeds and SetFilter is the call that
  // fails.
  host.locator().Absent(IReportQueryService::iid);
  EXPECT_FALSE(Open(false));
  EXPECT_EQ(lastResult, refhost::ServiceLocator::kNotRegistered);
  host.locator().Normal(IReportQueryService::iid);
  host.locator().Absent(IReportCursorFactory::iid);
  const auto second = Open(false);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->SetFilter(Newest()), refhost::ServiceLocator::kNotRegistered);
  std::uint64_t count = 0;
  // No filter has succeeded on this cursor, so there are no rows to count and the call must fail
  // rather than report 0.
  EXPECT_TRUE(yzo::Failed(second->GetRowCount64(&count)));
  EXPECT_TRUE(Traced(300, "tray_reports_facade_impl"));
}

}  // namespace
