#pragma once
// The host's report storage over a real SQLite database in memory: report tables that a test or
// the demo creates and fills, each with its localized view "<table>_<localization>_View"; the
// query service (0x41367567) runs the SQL text it is given, and the cursor factory (0x6cf38820)
// opens cursors whose rows SQLite selects, groups and sorts.
//
// A cursor request's condition is read in the store's own grammar and becomes SQL with quoted
// identifiers and bound parameters; its text is never pasted into SQL:
//   condition  := and-term { OR and-term }
//   and-term   := not-term { AND not-term }
//   not-term   := NOT not-term | "(" condition ")" | column comparison
//   comparison := op ":" name | IS [NOT] NULL
//   op         := "=" | "!=" | "<>" | "<" | "<=" | ">" | ">=" | LIKE
// A column is a column of the table, bare or in double quotes; a name is one of the expression's
// names and stands for the value at the same position. Keywords are not case-sensitive. An empty
// text selects every row. Order terms name columns of the table; a collation is empty, "BINARY",
// "NOCASE" or "RTRIM". An integer cell comes back with type code 6, a real one with 12.
//
// A cursor keeps the row ids it selected when it was opened: IsDirty tells whether the database
// changed since, and GetRows answers 0x8000006a once one of its rows has gone.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "contracts/report_storage.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

struct sqlite3;

namespace refhost {

// A value a test puts into a report table.
using ReportValue = std::variant<std::nullptr_t, std::int64_t, std::string>;

struct ReportColumn {
  std::string name;
  std::string type;  // an SQL type: "INTEGER", "TEXT"
};

class ReportStore final : public HostObject<IReportQueryService, IReportCursorFactory> {
 public:
  // Operations that can be made to fail; cursor operations count over every cursor.
  enum class Operation {
    kQuery,
    kCreateCursor,
    kGetRowCount,
    kGetRows,
    kGetMainRowid,
    kGetIndexByMainRowid,
    kGetAggregates,
    kIsDirty
  };

  // The views are made for these localizations.
  explicit ReportStore(std::vector<std::string> localizations = {"en"});

  // A report table and its views; throws std::runtime_error with SQLite's message on failure.
  void CreateTable(const std::string& table, const std::vector<ReportColumn>& columns);
  // One row, values in the order of columns; its row id.
  std::int64_t Insert(const std::string& table, const std::vector<std::string>& columns,
                      const std::vector<ReportValue>& values);
  // Statements of a test's own (deleting rows, dropping a view).
  void Execute(const std::string& sql);

  FailurePoints<Operation>& failures() noexcept { return m_failures; }
  // The SQL texts Query was given and the cursor requests CreateCursor was given, oldest first.
  std::vector<std::string> Queries() const;
  std::vector<product::facade::tray::CursorQuery> Requests() const;
  // Cursors handed out and not released yet.
  std::uint32_t OpenCursors() const noexcept { return m_openCursors.load(); }

  // A statement that is not one read-only query answers 0x80000045; SQLite's failures
  // 0xA0820000 | its result code.
  yzo::result_t Query(const product::facade::tray::report_text_t& query,
                      product::facade::tray::ReportRows& result) override;
  // An unknown table answers 0x8000004c; a column, term or condition it cannot read 0x80000046.
  yzo::result_t CreateCursor(const product::facade::tray::CursorQuery& query, IReportDbCursor** cursor) override;

  class Cursor;

 private:
  ~ReportStore() override;

  std::vector<std::string> ColumnsOf(const std::string& table) const;

  mutable std::mutex m_mutex;  // one statement sequence at a time
  sqlite3* m_db = nullptr;
  std::vector<std::string> m_localizations;
  std::vector<std::string> m_queries;
  std::vector<product::facade::tray::CursorQuery> m_requests;
  std::atomic<std::uint32_t> m_openCursors{0};
  FailurePoints<Operation> m_failures;
};

}  // namespace refhost
