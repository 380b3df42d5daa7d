/*
 * Drives report cursors made by the tray reports facade against the reference host's report store,
 * filled with five rows of two sessions. A cursor gets its host cursor from SetFilter, and the
 * row, index and session calls read through that, so the tests open, filter and then read; the
 * date range works without a filter. Failures injected into the store or the service locator show
 * which code comes back and that the cursor keeps the host cursor it had. The last test registers
 * a factory of its own to produce counts and indexes above 32 bits.
 */
#include "product_tray_facade_lib/report_cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product_tray_facade_lib/tray_reports_facade.h"
#include "tray_fixture.h"

namespace {

using namespace product::facade::tray;
using refhost::ReportStore;
using yzo::types::variant_t;
using WString = yzo::types::basic_string_t<char16_t>;
using Strings = yzo::types::vector_t<WString>;

constexpr char kTable[] = "events";

std::int64_t Int(const variant_t& cell) { return cell.raw_value<std::int64_t>(); }
std::string Text(const variant_t& cell) {
  // A cell of another type gives a marker instead of a null dereference, so the mismatch shows up
  // in the compared list.
  const auto* text = cell.get_if<yzo::types::basic_string_t<char>>();
  return text ? std::string(text->view()) : std::string("<not text>");
}

// Builds a filter with a single order term, where direction 0 is ascending and 1 descending. The
// names and values are parallel lists: the value at a position is bound to the :name at the same
// position, so both are pushed in one step.
ReportFilter Filter(const char* column, std::uint32_t direction, const char* text = "",
                    std::vector<std::pair<const char*, variant_t>> values = {}, const char* collation = "") {
  ReportFilter filter;
  filter.order = {report_text_t(column), direction, report_text_t(collation)};
  filter.filter.text = report_text_t(text);
  for (auto& [name, value] : values) {
    filter.filter.names.push_back(report_text_t(name));
    filter.filter.values.push_back(value);
  }
  return filter;
}

variant_t Integer(std::int64_t value) { return variant_t::scalar<std::int64_t>(6, value); }

class ReportCursors : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    store().CreateTable(kTable,
                        {{"sessionId", "INTEGER"}, {"dateTime", "INTEGER"}, {"severity", "INTEGER"}, {"text", "TEXT"}});
    // The insertion order differs from the time order on purpose of the sorting checks: newest
    // first, the rows come out as the 5th, 2nd, 4th, 3rd and 1st inserted.
    const struct {
      std::int64_t session, time, severity;
      const char* text;
    } rows[] = {{7, 1000, 1, "update done"},
                {7, 1300, 3, "virus found"},
                {9, 1100, 2, "scan started"},
                {7, 1200, 2, "virus deleted"},
                {9, 1400, 1, "scan done"}};
    // rowids keeps the insertion order, so rowids[0] is the oldest row (1000) and rowids[4] the
    // newest (1400).
    for (const auto& row : rows)
      rowids.push_back(store().Insert(kTable, {"sessionId", "dateTime", "severity", "text"},
                                      {row.session, row.time, row.severity, std::string(row.text)}));
    facade = Create<TrayReportsFacade, ITrayReportsFacade>();
    ASSERT_TRUE(facade) << std::hex << lastResult;
  }
  void TearDown() override {
    // The facade counts as a live object of the module, so it has to go before the counts are
    // checked. The cursors are locals of the test bodies and are already released by now.
    facade.reset();
    EXPECT_EQ(store().OpenCursors(), 0u) << "a host cursor was not released";
    EXPECT_EQ(g_moduleLockCount.load(), 0u) << "a cursor or the facade is still alive";
    TrayTest::TearDown();
  }

  ReportStore& store() const { return host.reports(); }
  bool TracedPart(std::uint32_t level, const std::string& part) const {
    for (const std::string& line : TracesAt(level))
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  // Takes over the reference that CreateCursor hands out. When the call fails the pointer stays
  // null and its code is in lastResult, so a test that needs the cursor checks it first or goes
  // straight on to SetFilter.
  yzo::intrusive_ptr<ITrayReportCursor> Open(const char16_t* table, bool grouped,
                                             std::vector<const char16_t*> columns = {u"dateTime", u"severity",
                                                                                     u"text"}) {
    Strings names;
    for (const char16_t* column : columns) names.push_back(WString(column));
    ITrayReportCursor* cursor = nullptr;
    lastResult = facade->CreateCursor(WString(table), names, &cursor, grouped);
    return yzo::intrusive_ptr<ITrayReportCursor>::attach(cursor);
  }

  // Cells come in the order of the columns given to Open, so index 2 is the text of the default
  // column list. A cursor opened with fewer columns must not be read through this helper.
  std::vector<std::string> Texts(ITrayReportCursor* cursor, std::uint64_t offset, std::uint64_t count) {
    ReportRows rows;
    EXPECT_EQ(cursor->GetRows64(rows, offset, count), 0u);
    std::vector<std::string> texts;
    for (const auto& row : rows.rows) texts.push_back(Text(row[2]));
    return texts;
  }

  std::vector<std::int64_t> rowids;
  yzo::intrusive_ptr<ITrayReportsFacade> facade;
};

TEST_F(ReportCursors, PageThroughTheRowsOfTheStoreInTheFiltersOrder) {
  const auto cursor = Open(u"events", false);
  ASSERT_TRUE(cursor);
  // Descending time gives 1400, 1300, 1200, 1100, 1000, the order that the positions below refer
  // to.
  ASSERT_EQ(cursor->SetFilter(Filter("dateTime", 1)), 0u);

  std::uint32_t count = 0;
  ASSERT_EQ(cursor->GetRowCount(&count), 0u);
  EXPECT_EQ(count, 5u);
  // Positions count from 1; the store's cursor gets [offset - 1, offset - 1 + count).
  EXPECT_EQ(Texts(cursor.get(), 1, 2), (std::vector<std::string>{"scan done", "virus found"}));
  ReportRows rows;
  // Position 4 of 5 leaves two rows, 1100 and 1000. Asking for ten still succeeds and gives those
  // two, and the shortfall is only traced.
  ASSERT_EQ(cursor->GetRows(rows, 4, 10), 0u);
  ASSERT_EQ(rows.rows.size(), 2u);
  EXPECT_EQ(Int(rows.rows[0][0]), 1100);
  EXPECT_EQ(Int(rows.rows[1][1]), 1);
  EXPECT_TRUE(Traced(500,
                     "[product::facade::tray::ReportCursor::GetRows64]: returned number(2) of rows are not "
                     "equal with requested(10)"));

  // The newest row is the fifth inserted.
  std::int64_t mainRowid = 0;
  ASSERT_EQ(cursor->GetMainRowid(1, &mainRowid), 0u);
  EXPECT_EQ(mainRowid, rowids[4]);
  std::uint32_t index = 0;
  // The first inserted row has the earliest time and so comes last in descending order. Its index
  // is 5, counted from 1 like the offsets.
  ASSERT_EQ(cursor->GetIndexByMainRowid(rowids[0], &index), 0u);
  EXPECT_EQ(index, 5u);
  std::int64_t index64 = 0;
  // A rowid 100 above the last one inserted belongs to no row, so the lookup has to miss.
  EXPECT_EQ(cursor->GetIndexByMainRowid64(rowids.back() + 100, &index64), yzo::eNotFound);
  EXPECT_TRUE(Traced(500,
                     "[product::facade::tray::ReportCursor::GetIndexByMainRowid64]: not found record in "
                     "cursor with mainRowid = " +
                         std::to_string(rowids.back() + 100)));
  // The 32-bit lookup goes through the 64-bit one, as the trace below shows, and passes its code
  // on.
  EXPECT_EQ(cursor->GetIndexByMainRowid(rowids.back() + 100, &index), yzo::eNotFound);
  EXPECT_TRUE(Traced(300,
                     "tray_reports_facade_impl:208(GetIndexByMainRowid64(mainRowid, index64)),"
                     "(YZO_SUCCEEDED(_result)) failed: result = 0x8000004c"));

  bool dirty = true;
  ASSERT_EQ(cursor->IsDirty(&dirty), 0u);
  EXPECT_FALSE(dirty);
  // The row goes in behind the back of an open cursor. IsDirty has to notice it without a new
  // SetFilter.
  store().Insert(kTable, {"sessionId", "dateTime"}, {std::int64_t{9}, std::int64_t{1500}});
  ASSERT_EQ(cursor->IsDirty(&dirty), 0u);
  EXPECT_TRUE(dirty);
  // This line stems from the GetRows(rows, 4, 10) call above, so the 32-bit read also runs through
  // GetRows64.
  EXPECT_TRUE(Traced(700,
                     "[product::facade::tray::ReportCursor::GetRows64]: tableName = events, offset = 4, "
                     "count = 10 begin"));
}

TEST_F(ReportCursors, TheStoreAppliesTheFilterThatReachesItByteForByte) {
  const auto cursor = Open(u"events", false);
  const ReportFilter filter = Filter("dateTime", 0, "severity >= :least AND text LIKE :words",
                                     {{"least", Integer(2)}, {"words", variant_t(report_text_t("virus%"))}}, "NOCASE");
  ASSERT_EQ(cursor->SetFilter(filter), 0u);
  // Three rows have a severity of at least 2 and do not all begin with virus: scan started drops
  // out by its text, and 1200 comes before 1300 in ascending order.
  EXPECT_EQ(Texts(cursor.get(), 1, 10), (std::vector<std::string>{"virus deleted", "virus found"}));
  EXPECT_TRUE(Traced(700,
                     "[product::facade::tray::ReportCursor::SetFilter]: tray::ReportFilter:\norder= "
                     "OrderTerm:\ncolumn= dateTime\ndirection= Ascending\ncollation= NOCASE\nfilter= NOT "
                     "IMPLEMENTED"));

  const auto requests = store().Requests();
  // One SetFilter makes one request to the store. Its text, parameter names, value type and
  // collation are compared with what the caller passed in.
  ASSERT_EQ(requests.size(), 1u);
  const CursorQuery& query = requests[0];
  EXPECT_EQ(query.table.view(), "events");
  ASSERT_EQ(query.columns.size(), 3u);
  EXPECT_EQ(query.columns[2].view(), "text");
  EXPECT_EQ(query.filter.text.view(), filter.filter.text.view());
  ASSERT_EQ(query.filter.names.size(), 2u);
  EXPECT_EQ(query.filter.names[1].view(), "words");
  EXPECT_EQ(query.filter.values[0].type(), 6u);
  ASSERT_EQ(query.order.size(), 1u);
  EXPECT_EQ(query.order[0].collation.view(), "NOCASE");
  EXPECT_TRUE(query.groups.empty());

  // A condition the store cannot read opens nothing, and the cursor keeps the one it had.
  EXPECT_EQ(cursor->SetFilter(Filter("dateTime", 0, "severity >= 2; DROP TABLE events")), yzo::eInvalidArgument);
  EXPECT_EQ(cursor->SetFilter(Filter("no_such_column", 0)), yzo::eInvalidArgument);
  // Two rows, as before the refused filters: a new host cursor replaces the old one only after it
  // has been opened.
  EXPECT_EQ(Texts(cursor.get(), 1, 10).size(), 2u);
}

TEST_F(ReportCursors, AGroupedCursorSortsBySessionFirstAndGivesTheSessionRanges) {
  // The store sorts -1 as a signed number, ahead of 7 and 9, while the session info carries it as
  // an unsigned 32-bit value, 0xFFFFFFFF.
  store().Insert(kTable, {"sessionId", "dateTime"}, {std::int64_t{-1}, std::int64_t{900}});
  const auto cursor = Open(u"events", true);
  // The filter asks for sessionId descending. A grouped cursor puts its own ascending sessionId
  // term in front and keeps the caller's term second, so the rows of a session stay together
  // whatever order is asked for.
  ASSERT_EQ(cursor->SetFilter(Filter("sessionId", 1)), 0u);
  const auto requests = store().Requests();
  ASSERT_EQ(requests.back().order.size(), 2u);
  EXPECT_EQ(requests.back().order[0].column.view(), "sessionId");
  EXPECT_EQ(requests.back().order[0].direction, 0u);
  EXPECT_EQ(requests.back().order[1].direction, 1u);
  ASSERT_EQ(requests.back().groups.size(), 1u);
  EXPECT_EQ(requests.back().groups[0].view(), "sessionId");

  yzo::types::vector_t<ReportSessionInfo> sessions;
  sessions.push_back({1, 2, 3});  // what the caller had stays
  ASSERT_EQ(cursor->GetSessionsInfo(sessions), 0u);
  // One entry of the caller's plus the three sessions -1, 7 and 9.
  ASSERT_EQ(sessions.size(), 4u);
  EXPECT_EQ(sessions[1].sessionId, 0xFFFFFFFFu);
  // Session 7 owns the 1st, 2nd and 4th inserted rows, so it starts at rowids[0] with a count of
  // 3. Session 9 owns the 3rd and 5th, so it starts at rowids[2] with a count of 2.
  EXPECT_EQ(sessions[2].sessionId, 7u);
  EXPECT_EQ(sessions[2].startRowid, static_cast<std::uint32_t>(rowids[0]));
  EXPECT_EQ(sessions[2].count, 3u);
  EXPECT_EQ(sessions[3].sessionId, 9u);
  EXPECT_EQ(sessions[3].startRowid, static_cast<std::uint32_t>(rowids[2]));
  EXPECT_EQ(sessions[3].count, 2u);
  EXPECT_TRUE(Traced(700, "[product::facade::tray::ReportCursor::GetSessionsInfo]: info size = 4"));

  const auto plain = Open(u"events", false);
  ASSERT_EQ(plain->SetFilter(Filter("dateTime", 0)), 0u);
  // A cursor that was opened without grouping has no session ranges. It refuses and leaves the
  // caller's list at its four entries.
  EXPECT_EQ(plain->GetSessionsInfo(sessions), yzo::eUnknownException);
  EXPECT_EQ(sessions.size(), 4u);
}

TEST_F(ReportCursors, TheDateRangeSpansTheWholeViewAndQuotesItsName) {
  const auto cursor = Open(u"events", false);
  std::int64_t min = 0, max = 0;
  // Before any filter, and with a filter that leaves one row: the whole view either way.
  ASSERT_EQ(cursor->GetMinMaxDateTime(&min, &max), 0u);
  EXPECT_EQ(min, 1000);
  EXPECT_EQ(max, 1400);
  // Severity 3 matches just the 1300 row. A range taken from the filtered rows would be 1300 to
  // 1300, so a minimum of 1000 shows that the view is asked instead.
  ASSERT_EQ(cursor->SetFilter(Filter("dateTime", 0, "severity = :s", {{"s", Integer(3)}})), 0u);
  ASSERT_EQ(cursor->GetMinMaxDateTime(&min, &max), 0u);
  EXPECT_EQ(min, 1000);
  EXPECT_EQ(store().Queries().back(), "SELECT MAX(\"dateTime\") FROM \"events_en_View\"");

  // In a quoted SQL name a quote is written twice, so odd"name must appear as odd""name in the
  // query.
  store().CreateTable("odd\"name", {{"dateTime", "INTEGER"}});
  const auto odd = Open(u"odd\"name", false, {u"dateTime"});
  ASSERT_TRUE(odd);
  // The new table is empty, so there is no minimum or maximum to give. The 77s show that the
  // outputs are left alone in that case.
  min = max = 77;
  EXPECT_EQ(odd->GetMinMaxDateTime(&min, &max), yzo::eNotFound);
  EXPECT_EQ(min, 77);
  EXPECT_EQ(max, 77);
  EXPECT_EQ(store().Queries().back(), "SELECT MAX(\"dateTime\") FROM \"odd\"\"name_en_View\"");
  EXPECT_TRUE(Traced(500,
                     "[product::facade::tray::ReportCursor::GetMinMaxDateTime]: no data for min and max "
                     "datetime"));

  // The store's own failure comes back as its result; an undefined localization as the expansion's.
  store().Execute("DROP VIEW \"events_en_View\"");
  EXPECT_EQ(cursor->GetMinMaxDateTime(&min, &max), 0xA0820001u);
  host.environment().Set(u"Localization", u"%Localization%");
  EXPECT_TRUE(yzo::Failed(odd->GetMinMaxDateTime(&min, &max)));
}

TEST_F(ReportCursors, ArgumentsAndHostFailuresGiveTheirCodes) {
  const auto cursor = Open(u"events", false);
  ReportRows rows;
  std::uint64_t count = 0;
  std::int64_t value = 0;
  // Nothing to read before the first filter.
  EXPECT_EQ(cursor->GetRowCount64(&count), yzo::eUnknownException);
  EXPECT_EQ(cursor->GetRows64(rows, 1, 1), yzo::eUnknownException);
  ASSERT_EQ(cursor->SetFilter(Filter("dateTime", 0)), 0u);

  // Positions start at 1, so 0 is a bad argument, as is the negative rowid below. Position 6 is
  // well formed but lies past the five rows, which gives eNotFound instead.
  EXPECT_EQ(cursor->GetRows64(rows, 0, 10), yzo::eInvalidArgument);
  EXPECT_TRUE(TracedPart(300, "not expected null rowOffset"));
  EXPECT_EQ(cursor->GetMainRowid(0, &value), yzo::eInvalidArgument);
  EXPECT_EQ(cursor->GetIndexByMainRowid64(-3, &value), yzo::eInvalidArgument);
  EXPECT_EQ(cursor->GetMainRowid(6, &value), yzo::eNotFound);
  EXPECT_EQ(cursor->Reserved12(), yzo::eNotImplemented);

  // Pairs a store operation with the cursor call that reaches it. The lambdas capture nothing,
  // which is what lets them convert to plain function pointers; the cursor is passed in as the
  // argument.
  const struct {
    ReportStore::Operation operation;
    yzo::result_t (*call)(ITrayReportCursor*);
  } failing[] = {
      {ReportStore::Operation::kGetRowCount,
       [](ITrayReportCursor* c) {
         std::uint32_t n;
         return c->GetRowCount(&n);
       }},
      {ReportStore::Operation::kGetRows,
       [](ITrayReportCursor* c) {
         ReportRows r;
         return c->GetRows(r, 1, 1);
       }},
      {ReportStore::Operation::kGetMainRowid,
       [](ITrayReportCursor* c) {
         std::int64_t i;
         return c->GetMainRowid(1, &i);
       }},
      {ReportStore::Operation::kGetIndexByMainRowid,
       [](ITrayReportCursor* c) {
         std::int64_t i;
         return c->GetIndexByMainRowid64(1, &i);
       }},
      {ReportStore::Operation::kIsDirty,
       [](ITrayReportCursor* c) {
         bool d;
         return c->IsDirty(&d);
       }},
  };
  for (const auto& f : failing) {
    // The injected code has to come back unchanged. The failure is used up by this call, and the
    // reads after the loop go on with the same host cursor.
    store().failures()[f.operation].FailNth(1, 0x80000047);
    EXPECT_EQ(f.call(cursor.get()), 0x80000047u) << static_cast<int>(f.operation);
  }

  // A row of the cursor that has gone: the cursor asks to be opened anew and stays as it is.
  store().Execute("DELETE FROM events WHERE severity = 3");
  EXPECT_EQ(cursor->GetRows64(rows, 1, 5), yzo::eInvalidState);
  EXPECT_TRUE(Traced(300,
                     "tray_reports_facade_impl:171(result != yzo::eInvalidState),(bool) failed: result = "
                     "false[product::facade::tray::ReportCursor::GetRows64]: cursor is in invalid state, need "
                     "to recreate"));
  // Asking again gives the same code, as reading does not reopen the cursor. The SetFilter below
  // does, and then finds the four rows left after the deletion.
  EXPECT_EQ(cursor->GetRows64(rows, 1, 5), yzo::eInvalidState);
  ASSERT_EQ(cursor->SetFilter(Filter("dateTime", 0)), 0u);
  EXPECT_EQ(Texts(cursor.get(), 1, 5).size(), 4u);

  // A factory that fails, or is missing, leaves the cursor with the host cursor it had.
  store().failures()[ReportStore::Operation::kCreateCursor].FailNth(1, 0x80000045);
  EXPECT_EQ(cursor->SetFilter(Filter("severity", 0)), 0x80000045u);
  host.locator().Absent(IReportCursorFactory::iid);
  EXPECT_EQ(cursor->SetFilter(Filter("severity", 0)), refhost::ServiceLocator::kNotRegistered);
  // Still readable after two failed SetFilter calls; ascending time puts the 1000 row, update
  // done, first.
  EXPECT_EQ(Texts(cursor.get(), 1, 5).front(), "update done");
}

TEST_F(ReportCursors, TheFacadeMakesIndependentCursorsThatOutliveIt) {
  auto first = Open(u"events", false);
  auto second = Open(u"events", false);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->SetFilter(Filter("dateTime", 0, "sessionId = :s", {{"s", Integer(9)}})), 0u);
  ASSERT_EQ(second->SetFilter(Filter("dateTime", 0)), 0u);
  // Dropped before the first read, so the counts below come from cursors that no longer have the
  // facade's owner reference to lean on. Their filters stay apart too: 2 rows of session 9 against
  // all 5.
  facade.reset();
  std::uint32_t count = 0;
  ASSERT_EQ(first->GetRowCount(&count), 0u);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(second->GetRowCount(&count), 0u);
  EXPECT_EQ(count, 5u);
  EXPECT_TRUE(Traced(700,
                     "[product::facade::tray::TrayReportsFacade::CreateCursor]: tableName = events, "
                     "seesion = 0 begin"));
  // This was the last reference to the first cursor, so its destructor runs here and leaves the
  // trace.
  first.reset();
  EXPECT_TRUE(Traced(700, "[product::facade::tray::ReportCursor::~ReportCursor]: tableName = events"));
}

TEST_F(ReportCursors, CreateCursorGivesNoCursorWhenItCannotMakeOne) {
  ITrayReportCursor* cursor = nullptr;
  // An empty column list is refused, and the output pointer stays null.
  EXPECT_EQ(facade->CreateCursor(WString(u"events"), Strings(), &cursor, false), yzo::eUnknownException);
  EXPECT_EQ(cursor, nullptr);
  // An unpaired surrogate has no UTF-8 form.
  Strings columns;
  columns.push_back(WString(u"dateTime"));
  // 0xD800 is the first half of a surrogate pair, and the terminator follows where the second half
  // would have to be.
  const char16_t unpaired[] = {u'x', 0xD800, 0};
  EXPECT_EQ(facade->CreateCursor(WString(unpaired), columns, &cursor, false), yzo::eInvalidArgument);
  EXPECT_EQ(cursor, nullptr);
  // The query service is needed as early as CreateCursor, whereas a missing cursor factory is
  // first noticed by SetFilter.
  host.locator().Absent(IReportQueryService::iid);
  EXPECT_EQ(facade->CreateCursor(WString(u"events"), columns, &cursor, false), refhost::ServiceLocator::kNotRegistered);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_TRUE(As<ITrayReportsEventsSubscription>(facade.get()));
}

// Counts and indexes beyond 32 bits, which no table here can hold: a cursor factory of the test's.
class WideCursor final : public refhost::HostObject<IReportDbCursor, IReportCursorFactory> {
 public:
  // Factory and cursor are the same object, so handing it out takes a reference for the caller to
  // release.
  yzo::result_t CreateCursor(const CursorQuery&, IReportDbCursor** cursor) override {
    AddRef();
    *cursor = this;
    return 0;
  }
  // 0x100000002 is 4294967298. Cut to 32 bits it would read as 2, a believable but wrong count.
  yzo::result_t GetRowCount(std::uint64_t* count) override {
    *count = 0x100000002ull;
    return 0;
  }
  yzo::result_t GetRows(std::uint64_t, std::uint64_t, ReportRows&) override { return yzo::eNotImplemented; }
  yzo::result_t Reserved3() override { return yzo::eNotImplemented; }
  yzo::result_t GetMainRowid(std::uint64_t, std::int64_t*) override { return yzo::eNotImplemented; }
  // Rowid 1 gets 0x100000001, which would read as index 1 if cut to 32 bits. Other rowids get 0
  // with a success result, a position that cannot exist as positions start at 1.
  yzo::result_t GetIndexByMainRowid(std::int64_t rowid, std::int64_t* index) override {
    *index = rowid == 1 ? 0x100000001ll : 0;
    return 0;
  }
  yzo::result_t GetAggregates(const report_text_t&, const report_texts_t&, ReportRows&) override {
    return yzo::eNotImplemented;
  }
  yzo::result_t Reserved7() override { return yzo::eNotImplemented; }
  yzo::result_t IsDirty(bool*) override { return yzo::eNotImplemented; }
};

TEST_F(ReportCursors, ValuesBeyond32BitsAreClampedOrRefused) {
  const auto wide = refhost::Make<WideCursor>();
  // Has to happen before SetFilter, which is where the factory is looked up. The cast picks the
  // factory's interface pointer, since the object implements two interfaces.
  host.locator().Register(IReportCursorFactory::iid, static_cast<IReportCursorFactory*>(wide.get()));
  const auto cursor = Open(u"events", false);
  ASSERT_EQ(cursor->SetFilter(Filter("dateTime", 0)), 0u);
  std::uint32_t count = 0;
  ASSERT_EQ(cursor->GetRowCount(&count), 0u);
  // A count that does not fit is clamped to the largest 32-bit value and the call still succeeds;
  // an index that does not fit is refused with an error below.
  EXPECT_EQ(count, 0xFFFFFFFFu);
  EXPECT_TRUE(Traced(500, "[`anonymous-namespace'::Int64ToUInt32]: count more than max uint32_t 4294967298"));
  std::uint32_t index = 0;
  EXPECT_EQ(cursor->GetIndexByMainRowid(1, &index), 0x80000065u);
  std::int64_t index64 = 0;
  // The host reports success, but index 0 is no valid position and is turned into an error.
  EXPECT_EQ(cursor->GetIndexByMainRowid64(2, &index64), 0x8000005eu);
  host.locator().Unregister(IReportCursorFactory::iid);
}

}  // namespace
