/*
 * Serves one report table through a database cursor that can be replaced at run time. SetFilter
 * has to succeed before the cursor can be read: it opens a cursor and swaps it in under an
 * exclusive lock, while readers take their own reference under a shared lock and query after
 * releasing it. The 32-bit calls forward to the 64-bit ones and, where a result comes back, narrow
 * or reject it. The date range does not use the cursor: it queries a localized view of the table
 * through the query service. Failures are thrown inside a traced boundary, which gives the caller
 * a result code.
 */
#include "product_tray_facade_lib/report_cursor.h"

#include <boost/algorithm/string/replace.hpp>

#include <limits>
#include <string>
#include <utility>

#include "contracts/environment_service.h"
#include "platform/env_helpers.h"
#include "product_tray_facade_lib/cursor_query_builder.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/text.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {

using Scope = yzo::TraceScope<yzo::eTraceInfo>;

constexpr char kSource[] = "tray_reports_facade_impl";
// Site numbers that the checks and exceptions report together with kSource, to tell one failure
// from another.
constexpr std::uint32_t kLineColumnName = 39;
constexpr std::uint32_t kLineTableName = 74;
constexpr std::uint32_t kLineQueryService = 85;
constexpr std::uint32_t kLineNotGrouped = 100;
constexpr std::uint32_t kLineAggregates = 104;
constexpr std::uint32_t kLineSessionRow = 111;
constexpr std::uint32_t kLineRowCount64 = 133;
constexpr std::uint32_t kLineRowCount = 143;
constexpr std::uint32_t kLineRowOffset = 168;
constexpr std::uint32_t kLineInvalidState = 171;
constexpr std::uint32_t kLineRows = 173;
constexpr std::uint32_t kLineIndex = 194;
constexpr std::uint32_t kLineMainRowid = 195;
constexpr std::uint32_t kLineIndex64 = 208;
constexpr std::uint32_t kLineRowidArgument = 224;
constexpr std::uint32_t kLineIndexByRowid = 232;
constexpr std::uint32_t kLineReturnedIndex = 235;
constexpr std::uint32_t kLineOneOfMinMax = 257;
constexpr std::uint32_t kLineDirty = 311;
constexpr std::uint32_t kLineNoBaseCursor = 342;
constexpr std::uint32_t kLineLocalization = 350;
constexpr std::uint32_t kLineQuery = 359;
constexpr std::uint32_t kLineQueryShape = 360;

// kInvalidIndex is thrown when the cursor reports success with an index of 0 or less; kMoreThan is
// returned when an index does not fit in 32 bits.
constexpr yzo::result_t kInvalidIndex = 0x8000005e;
constexpr yzo::result_t kMoreThan = 0x80000065;

constexpr char kConstructor[] = "[product::facade::tray::ReportCursor::ReportCursor]: ";
constexpr char kDestructor[] = "[product::facade::tray::ReportCursor::~ReportCursor]: ";
constexpr char kGetSessionsInfo[] = "[product::facade::tray::ReportCursor::GetSessionsInfo]: ";
constexpr char kGetRowCount[] = "[product::facade::tray::ReportCursor::GetRowCount]: ";
constexpr char kGetRowCount64[] = "[product::facade::tray::ReportCursor::GetRowCount64]: ";
constexpr char kGetRows[] = "[product::facade::tray::ReportCursor::GetRows]: ";
constexpr char kGetRows64[] = "[product::facade::tray::ReportCursor::GetRows64]: ";
constexpr char kGetMainRowid[] = "[product::facade::tray::ReportCursor::GetMainRowid]: ";
constexpr char kGetIndexByMainRowid[] = "[product::facade::tray::ReportCursor::GetIndexByMainRowid]: ";
constexpr char kGetIndexByMainRowid64[] = "[product::facade::tray::ReportCursor::GetIndexByMainRowid64]: ";
constexpr char kGetMinMaxDateTime[] = "[product::facade::tray::ReportCursor::GetMinMaxDateTime]: ";
constexpr char kGetTableAttribute[] = "[product::facade::tray::ReportCursor::GetTableAttribute]: ";
constexpr char kSetFilter[] = "[product::facade::tray::ReportCursor::SetFilter]: ";
constexpr char kIsDirty[] = "[product::facade::tray::ReportCursor::IsDirty]: ";

constexpr char kSessionColumn[] = "sessionId";
constexpr char kDateTimeColumn[] = "dateTime";
// MIN is used in two ways: as an aggregate name handed to the cursor and as SQL text in
// GetTableAttribute.
constexpr char kMin[] = "MIN";
constexpr char kMax[] = "MAX";
constexpr char kCount[] = "COUNT";

// Holds the lock for the length of a scope, also when an exception leaves it. Copying is disabled
// because a second destructor would release the lock twice. SRW locks are not recursive, so a
// thread must not take one it already holds.
class SharedHold {
 public:
  explicit SharedHold(SRWLOCK& lock) noexcept : m_lock(lock) { ::AcquireSRWLockShared(&m_lock); }
  SharedHold(const SharedHold&) = delete;
  SharedHold& operator=(const SharedHold&) = delete;
  ~SharedHold() { ::ReleaseSRWLockShared(&m_lock); }

 private:
  SRWLOCK& m_lock;
};

// Waits until the shared holders are gone and keeps new ones out, so its scope should stay short.
// A shared hold cannot be upgraded: a thread that asks for this one while holding the other
// deadlocks.
class ExclusiveHold {
 public:
  explicit ExclusiveHold(SRWLOCK& lock) noexcept : m_lock(lock) { ::AcquireSRWLockExclusive(&m_lock); }
  ExclusiveHold(const ExclusiveHold&) = delete;
  ExclusiveHold& operator=(const ExclusiveHold&) = delete;
  ~ExclusiveHold() { ::ReleaseSRWLockExclusive(&m_lock); }

 private:
  SRWLOCK& m_lock;
};

// Values whose high word, taken as signed, is 0 or negative give their low word; larger ones
// 0xFFFFFFFF with a warning.
std::uint32_t Int64ToUInt32(yzo::ITracer* tracer, const char* name, std::int64_t value) noexcept {
  // 5 has a high word of 0 and gives 5; 0x100000000 has a high word of 1 and gives 0xFFFFFFFF with
  // the warning; -1 has a high word of -1 and gives its low word, also 0xFFFFFFFF, with no
  // warning.
  if (static_cast<std::int32_t>(static_cast<std::uint64_t>(value) >> 32) <= 0) return static_cast<std::uint32_t>(value);
  YZO_TRACE(tracer, yzo::eTraceWarning) << "[`anonymous-namespace'::Int64ToUInt32]: " << name
                                        << " more than max uint32_t " << value;
  return 0xFFFFFFFFu;
}

// A failed conversion throws with the site number the caller passed, which shows which text was at
// fault.
report_text_t ToUtf8(std::u16string_view text, std::uint32_t line) {
  report_text_t out;
  YZO_CHECK_RESULT_AT(kSource, line, yzo::text::Utf16ToUtf8(text, out));
  return out;
}

// Copies char by char, which is right only for ASCII; the callers pass trace prefixes and decimal
// numbers.
std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::string Decimal(std::uint64_t value) { return std::to_string(value); }
std::string Decimal(std::int64_t value) { return std::to_string(value); }

// A name as an SQL identifier: in double quotes, each double quote inside doubled.
std::string QuotedIdentifier(std::string_view name) {
  // For example, a"b becomes "a""b", so a quote in the name cannot end the identifier early.
  std::string quoted(name);
  boost::algorithm::replace_all(quoted, "\"", "\"\"");
  return "\"" + quoted + "\"";
}

}  // namespace

// Opens no cursor, so the methods that read through one fail until SetFilter has succeeded. The
// table name is kept twice, as UTF-8 for queries and as UTF-16 for the trace scopes. A name that
// cannot be converted makes construction throw.
ReportCursor::ReportCursor(yzo::IServiceLocator* locator, const yzo::types::basic_string_t<char16_t>& tableName,
                           const yzo::types::vector_t<yzo::types::basic_string_t<char16_t>>& columnNames,
                           bool groupedBySession)
    : yzo::ComponentServices(locator),
      m_tableName(ToUtf8(tableName.view(), kLineTableName)),
      m_groupedBySession(groupedBySession),
      m_tableNameForTrace(tableName.view()) {
  m_columnNames.reserve(columnNames.size());
  for (const auto& column : columnNames) m_columnNames.push_back(ToUtf8(column.view(), kLineColumnName));
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kConstructor << "tableName = " << m_tableName << " {" << [this] {
    std::string joined;
    for (const report_text_t& column : m_columnNames) {
      if (!joined.empty()) joined += ", ";
      joined += column.view();
    }
    return joined;
  }() << "}";
  void* service = nullptr;
  YZO_CHECK_RESULT_AT(kSource, kLineQueryService, m_locator->GetInterface(IReportQueryService::iid, 0, &service));
  // Success with a null pointer is treated as a failure too, so m_queryService can be used later
  // without a check.
  YZO_CHECK_AT(kSource, kLineQueryService, service != nullptr);
  // attach takes over the reference that GetInterface handed out; adding another one here would
  // leak the service.
  m_queryService = yzo::intrusive_ptr<IReportQueryService>::attach(static_cast<IReportQueryService*>(service));
}

ReportCursor::~ReportCursor() { YZO_TRACE(m_tracer, yzo::eTraceInfo) << kDestructor << "tableName = " << m_tableName; }

// Runs body inside the boundary and a trace scope that names the table and the arguments. The
// boundary is outermost, so an exception thrown while the scope text is built is caught as well.
// arguments may view a temporary string of the caller, which lives until this call returns.
template <class F>
yzo::result_t ReportCursor::Scoped(const char* context, std::string_view arguments, F&& body) {
  return yzo::CallWithBoundary(GetTracer(), context, [&]() -> yzo::result_t {
    const Scope scope(GetTracer(), Widen(context) + u"tableName = " + m_tableNameForTrace + Widen(arguments));
    return body();
  });
}

// Returns a reference of its own, so a cursor replaced by SetFilter stays alive until the call
// using it ends. Call it once per operation: two calls could return different cursors.
yzo::intrusive_ptr<IReportDbCursor> ReportCursor::BaseCursor() {
  yzo::intrusive_ptr<IReportDbCursor> cursor;
  {
    const SharedHold hold(m_lock);
    cursor = m_baseCursor;
  }
  // Fails as long as no SetFilter has succeeded.
  YZO_CHECK_AT(kSource, kLineNoBaseCursor, cursor);
  return cursor;
}

yzo::result_t ReportCursor::GetSessionsInfo(yzo::types::vector_t<ReportSessionInfo>& sessions) {
  return Scoped(kGetSessionsInfo, {}, [&] {
    YZO_CHECK_AT(kSource, kLineNotGrouped, m_groupedBySession);
    ReportRows rows;
    // This list fixes the row layout: the session column first, then one cell per function in this
    // order. That gives the three cells checked below, with MIN read as startRowid and COUNT as
    // the count.
    const report_texts_t functions = {report_text_t(kMin), report_text_t(kCount)};
    YZO_CHECK_RESULT_AT(kSource, kLineAggregates,
                        BaseCursor()->GetAggregates(report_text_t(kSessionColumn), functions, rows));
    // Rows are appended to what the caller passed in, and the traced size includes those earlier
    // entries. If a later row fails the check, the ones already added stay.
    sessions.reserve(sessions.size() + rows.rows.size());
    for (const auto& row : rows.rows) {
      YZO_CHECK_AT(kSource, kLineSessionRow, row.size() == 3);
      yzo::ITracer* tracer = GetTracer();
      sessions.push_back({Int64ToUInt32(tracer, "sessionId", row[0].raw_value<std::int64_t>()),
                          Int64ToUInt32(tracer, "startRowid", row[1].raw_value<std::int64_t>()),
                          Int64ToUInt32(tracer, "count", row[2].raw_value<std::int64_t>())});
    }
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kGetSessionsInfo << "info size = " << sessions.size();
    return yzo::eOk;
  });
}

// A count above 32 bits is no error here: 5000000000 rows come back as 0xFFFFFFFF with a warning.
// The output is written only on success.
yzo::result_t ReportCursor::GetRowCount(std::uint32_t* count) {
  return yzo::CallWithBoundary(GetTracer(), kGetRowCount, [&] {
    if (!count) return yzo::eInvalidArgument;
    std::uint64_t count64 = 0;
    const yzo::result_t r = GetRowCount64(&count64);
    if (yzo::Failed(r)) {
      yzo::TraceFailedCheck(GetTracer(), {kSource, kLineRowCount64, "GetRowCount64(count64)", "YZO_SUCCEEDED(_result)"},
                            r);
      return r;
    }
    *count = Int64ToUInt32(GetTracer(), "count", static_cast<std::int64_t>(count64));
    return yzo::eOk;
  });
}

yzo::result_t ReportCursor::GetRowCount64(std::uint64_t* count) {
  return Scoped(kGetRowCount64, {}, [&] {
    if (!count) return yzo::eInvalidArgument;
    YZO_CHECK_RESULT_AT(kSource, kLineRowCount, BaseCursor()->GetRowCount(count));
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kGetRowCount64 << "rows count = " << *count;
    return yzo::eOk;
  });
}

yzo::result_t ReportCursor::GetRows(ReportRows& rows, std::uint32_t offset, std::uint32_t count) {
  return GetRows64(rows, offset, count);
}

// Turns a 1-based offset into a zero-based range whose end is exclusive. Offset 11 with count 10
// gives first = 10 and end = 20, which is ten rows.
yzo::result_t ReportCursor::GetRows64(ReportRows& rows, std::uint64_t offset, std::uint64_t count) {
  return Scoped(kGetRows64, ", offset = " + Decimal(offset) + ", count = " + Decimal(count), [&] {
    // The signed cast rejects 0 and also values with the top bit set, so the subtraction below
    // cannot wrap.
    if (static_cast<std::int64_t>(offset) <= 0)
      throw yzo::ResultCodeException(kSource, kLineRowOffset, yzo::eInvalidArgument, "not expected null rowOffset");
    const std::uint64_t first = offset - 1;
    // The end saturates rather than wrapping for counts that run past the last position.
    const std::uint64_t end = count > std::numeric_limits<std::uint64_t>::max() - first
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : first + count;
    const yzo::result_t r = BaseCursor()->GetRows(first, end, rows);
    // Handled ahead of the general check so that the caller gets this code as an ordinary answer,
    // with a trace saying that the cursor has to be recreated.
    if (r == yzo::eInvalidState) {
      YZO_TRACE(m_tracer, yzo::eTraceError)
          << yzo::CheckSite{kSource, kLineInvalidState, "result != yzo::eInvalidState", "bool"} << "result = false"
          << kGetRows64 << "cursor is in invalid state, need to recreate";
      return yzo::eInvalidState;
    }
    YZO_CHECK_RESULT_AT(kSource, kLineRows, r);
    // A short page is only a warning, since a request may run past the last row: offset 95 with
    // count 10 on 100 rows leaves 6.
    if (rows.rows.size() != count)
      YZO_TRACE(m_tracer, yzo::eTraceWarning) << kGetRows64 << "returned number(" << rows.rows.size()
                                              << ") of rows are not equal with requested(" << count << ")";
    return yzo::eOk;
  });
}

yzo::result_t ReportCursor::GetMainRowid(std::uint64_t index, std::int64_t* mainRowid) {
  return Scoped(kGetMainRowid, ", index = " + Decimal(index), [&] {
    if (!mainRowid) return yzo::eInvalidArgument;
    // Positions start at 1 here too, but the index goes to the cursor unchanged, without the
    // subtraction GetRows64 makes.
    if (static_cast<std::int64_t>(index) <= 0)
      throw yzo::ResultCodeException(kSource, kLineIndex, yzo::eInvalidArgument);
    YZO_CHECK_RESULT_AT(kSource, kLineMainRowid, BaseCursor()->GetMainRowid(index, mainRowid));
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kGetMainRowid << "mainRowid = " << *mainRowid;
    return yzo::eOk;
  });
}

yzo::result_t ReportCursor::GetIndexByMainRowid(std::int64_t mainRowid, std::uint32_t* index) {
  return yzo::CallWithBoundary(GetTracer(), kGetIndexByMainRowid, [&] {
    if (!index) return yzo::eInvalidArgument;
    std::int64_t index64 = 0;
    const yzo::result_t r = GetIndexByMainRowid64(mainRowid, &index64);
    if (yzo::Failed(r)) {
      yzo::TraceFailedCheck(
          GetTracer(), {kSource, kLineIndex64, "GetIndexByMainRowid64(mainRowid, index64)", "YZO_SUCCEEDED(_result)"},
          r);
      return r;
    }
    // Rejected instead of clamped as in GetRowCount, because a clamped index would point to a
    // different row. 0xFFFFFFFF still fits, while 0x100000000 returns kMoreThan and leaves the
    // output unwritten. Zero and negative values were already refused by the 64-bit call.
    if (index64 > 0xFFFFFFFFll) {
      YZO_TRACE(m_tracer, yzo::eTraceWarning) << kGetIndexByMainRowid << "returned index bigger than uint32_t";
      return kMoreThan;
    }
    *index = static_cast<std::uint32_t>(index64);
    return yzo::eOk;
  });
}

yzo::result_t ReportCursor::GetIndexByMainRowid64(std::int64_t mainRowid, std::int64_t* index) {
  return Scoped(kGetIndexByMainRowid64, ", mainRowid = " + Decimal(mainRowid), [&] {
    if (!index) return yzo::eInvalidArgument;
    if (mainRowid <= 0) throw yzo::ResultCodeException(kSource, kLineRowidArgument, yzo::eInvalidArgument);
    const yzo::result_t r = BaseCursor()->GetIndexByMainRowid(mainRowid, index);
    // A missing record is an expected outcome, so it is traced as a warning and returned instead
    // of thrown.
    if (r == yzo::eNotFound) {
      YZO_TRACE(m_tracer, yzo::eTraceWarning)
          << kGetIndexByMainRowid64 << "not found record in cursor with mainRowid = " << mainRowid;
      return yzo::eNotFound;
    }
    YZO_CHECK_RESULT_AT(kSource, kLineIndexByRowid, r);
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kGetIndexByMainRowid64 << "returned index: " << *index;
    // Positions start at 1, so success with 0 or less counts as a failure. The caller's output has
    // already been written by then and must be ignored.
    if (*index <= 0) throw yzo::ResultCodeException(kSource, kLineReturnedIndex, kInvalidIndex);
    return yzo::eOk;
  });
}

// For a table Events and a localization of en, MIN over dateTime becomes SELECT MIN("dateTime")
// FROM "Events_en_View". The column and view names are quoted, but function goes into the text as
// it is, so pass only fixed names such as kMin and kMax.
yzo::types::variant_t ReportCursor::GetTableAttribute(const char* function, const char* column) {
  const auto localization = ExpandEnvironmentString(m_locator.get(), u"%Localization%");
  const std::string view = std::string(m_tableName.view()) + "_" +
                           std::string(ToUtf8(localization.view(), kLineLocalization).view()) + "_View";
  const std::string query =
      std::string("SELECT ") + function + "(" + QuotedIdentifier(column) + ") FROM " + QuotedIdentifier(view);
  YZO_TRACE(m_tracer, yzo::eTraceDebug) << kGetTableAttribute << " (" << static_cast<const void*>(this)
                                        << ") : query= " << query;
  ReportRows rows;
  YZO_CHECK_RESULT_AT(kSource, kLineQuery, m_queryService->Query(report_text_t(query), rows));
  // An aggregate without GROUP BY gives exactly one row, even for an empty table, where MIN and
  // MAX are NULL; any other shape is an error.
  YZO_CHECK_AT(kSource, kLineQueryShape, rows.rows.size() == 1 && rows.rows[0].size() == 1);
  return rows.rows[0][0];
}

// Covers the whole view, whatever filter is set, and works before the first SetFilter. Both
// outputs are written only after both cells have passed the checks.
yzo::result_t ReportCursor::GetMinMaxDateTime(std::int64_t* min, std::int64_t* max) {
  return Scoped(kGetMinMaxDateTime, {}, [&] {
    if (!min || !max) return yzo::eInvalidArgument;
    const yzo::types::variant_t minCell = GetTableAttribute(kMin, kDateTimeColumn);
    const yzo::types::variant_t maxCell = GetTableAttribute(kMax, kDateTimeColumn);
    if (minCell.empty() && maxCell.empty()) {
      YZO_TRACE(m_tracer, yzo::eTraceWarning) << kGetMinMaxDateTime << "no data for min and max datetime";
      return yzo::eNotFound;
    }
    // The two values come from separate queries, so rows added or removed in between can leave
    // just one of them empty; that fails instead of giving half a range.
    YZO_CHECK_AT(kSource, kLineOneOfMinMax, !minCell.empty() && !maxCell.empty());
    *min = minCell.raw_value<std::int64_t>();
    *max = maxCell.raw_value<std::int64_t>();
    return yzo::eOk;
  });
}

yzo::result_t ReportCursor::SetFilter(const ReportFilter& filter) {
  return Scoped(kSetFilter, {}, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSetFilter << filter;
    // Opened before the lock is taken, so readers are not held up by the query. If opening throws,
    // the previous cursor stays in use.
    yzo::intrusive_ptr<IReportDbCursor> opened =
        CursorQueryBuilder(m_locator.get()).Open(m_tableName, m_columnNames, m_groupedBySession, filter);
    {
      const ExclusiveHold hold(m_lock);
      // After the swap, opened holds the previous cursor; readers that already took a reference
      // finish their work on it.
      m_baseCursor.swap(opened);
    }
    // The replaced cursor goes here, outside the lock.
    return yzo::eOk;
  });
}

yzo::result_t ReportCursor::IsDirty(bool* dirty) {
  return Scoped(kIsDirty, {}, [&] {
    if (!dirty) return yzo::eInvalidArgument;
    // Asks the cursor current at this moment, so the answer may concern one that a parallel
    // SetFilter is just replacing.
    YZO_CHECK_RESULT_AT(kSource, kLineDirty, BaseCursor()->IsDirty(dirty));
    return yzo::eOk;
  });
}

yzo::result_t ReportCursor::Reserved12() { return yzo::eNotImplemented; }

}  // namespace product::facade::tray
