/*
 * Keeps report tables in an in-memory SQLite connection and answers two kinds of reads over them:
 * a single read-only SQL text run as given, and cursors built from structured requests. For a
 * cursor, the requested names are matched against the table's real columns, the filter is parsed
 * into SQL with placeholders, and SQLite selects an ordered list of row ids. The cursor keeps that
 * list, reads rows by id on demand, and runs its filter again only for aggregates. The store's
 * mutex covers the work on the shared connection, and each cursor holds a reference to its store,
 * so the connection outlives it.
 */
#include "host/product/report_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "yzo/unique_any.h"

namespace refhost {

namespace {

using product::facade::tray::CursorQuery;
using product::facade::tray::FilterExpression;
using product::facade::tray::report_text_t;
using product::facade::tray::report_texts_t;
using product::facade::tray::ReportRows;
using yzo::types::variant_t;

using unique_stmt = yzo::unique_any<sqlite3_stmt*, &::sqlite3_finalize>;

constexpr yzo::result_t kSqliteFacility = 0xA0820000;
constexpr variant_t::type_code kIntegerCell = 6;
constexpr variant_t::type_code kRealCell = 12;
// Deeper conditions than this are refused rather than read.
constexpr int kMaxConditionDepth = 64;

// Puts SQLite's code into the low 16 bits of the result, so SQLITE_BUSY (5) comes back as
// 0xA0820005.
yzo::result_t SqliteResult(int rc) noexcept { return kSqliteFacility | static_cast<yzo::result_t>(rc & 0xFFFF); }

// Doubles each quote inside the name, so that SQLite reads the whole text as one identifier: a"b
// becomes "a""b".
std::string Quoted(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// The casts to unsigned char are needed because std::tolower is undefined for negative values,
// which a plain char can hold for bytes above 0x7F.
bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The table's own spelling of a column (or of "rowid"); empty when it has none of that name.
std::string ResolveColumn(const std::vector<std::string>& columns, std::string_view name) {
  for (const std::string& column : columns)
    if (EqualsNoCase(column, name)) return column;
  // The row id is tried last, so a real column of that name is found first. An empty result means
  // refusal, and callers must test for it before quoting.
  return EqualsNoCase(name, "rowid") ? "rowid" : std::string();
}

// Picks the SQLite bind call from the value's type and returns false both for a type it cannot
// bind and for a failed bind. Text and blobs are bound with SQLITE_TRANSIENT, which makes SQLite
// take its own copy, so the value need not outlive the call.
bool Bind(sqlite3_stmt* statement, int index, const variant_t& value) {
  const variant_t::type_code code = value.type();
  if (code == variant_t::eEmpty) return sqlite3_bind_null(statement, index) == SQLITE_OK;
  if (const auto* text = value.get_if<yzo::types::basic_string_t<char>>())
    return sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT) ==
           SQLITE_OK;
  // SQLite takes the length of UTF-16 text in bytes, hence twice the count of code units.
  if (const auto* text = value.get_if<yzo::types::basic_string_t<char16_t>>())
    return sqlite3_bind_text16(statement, index, text->data(), static_cast<int>(text->size() * 2), SQLITE_TRANSIENT) ==
           SQLITE_OK;
  if (const auto* bytes = value.get_if<variant_t::byte_vector>())
    return sqlite3_bind_blob(statement, index, bytes->data(), static_cast<int>(bytes->size()), SQLITE_TRANSIENT) ==
           SQLITE_OK;
  // This must come before the switch on width, which would bind the bits of a double as an
  // integer.
  if (code == kRealCell) return sqlite3_bind_double(statement, index, value.raw_value<double>()) == SQLITE_OK;
  // Scalars narrower than eight bytes are read as unsigned and widened, so a one-byte 0xFF is
  // bound as 255; eight-byte ones are read as signed.
  switch (variant_t::scalar_size(code)) {
    case 1: return sqlite3_bind_int64(statement, index, value.raw_value<std::uint8_t>()) == SQLITE_OK;
    case 2: return sqlite3_bind_int64(statement, index, value.raw_value<std::uint16_t>()) == SQLITE_OK;
    case 4: return sqlite3_bind_int64(statement, index, value.raw_value<std::uint32_t>()) == SQLITE_OK;
    case 8: return sqlite3_bind_int64(statement, index, value.raw_value<std::int64_t>()) == SQLITE_OK;
    default: return false;
  }
}

// SQLite numbers parameters from 1, so values[0] goes to parameter first, which is 1 by default.
// The order of values must be the order of the placeholders in the SQL.
bool BindAll(sqlite3_stmt* statement, const std::vector<variant_t>& values, int first = 1) {
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!Bind(statement, first + static_cast<int>(i), values[i])) return false;
  return true;
}

// Converts by the type SQLite stored in this cell, not the declared type of the column, so one
// column can yield different types from row to row. NULL becomes an empty variant, the same form
// Bind turns back into NULL.
variant_t Cell(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: return variant_t::scalar<std::int64_t>(kIntegerCell, sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: return variant_t::scalar<double>(kRealCell, sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
      // The text is fetched before its byte count because the fetch may convert the value, and the
      // count must describe the converted text.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      return variant_t(
          yzo::types::basic_string_t<char>(text, static_cast<std::uint32_t>(sqlite3_column_bytes(statement, column))));
    }
    case SQLITE_BLOB: {
      variant_t::byte_vector bytes;
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
      bytes.append(data, static_cast<std::uint32_t>(sqlite3_column_bytes(statement, column)));
      return variant_t(std::move(bytes));
    }
    default: return variant_t();
  }
}

// Steps statement to its end, appending each row's cells; SQLite's result on failure.
yzo::result_t ReadRows(sqlite3_stmt* statement, ReportRows& out) {
  const int count = sqlite3_column_count(statement);
  // The output is emptied first, so nothing from an earlier read remains. If a step fails midway,
  // the rows read before it stay in out beside the error code.
  out.columns.clear();
  out.rows.clear();
  for (int i = 0; i < count; ++i) out.columns.push_back(report_text_t(sqlite3_column_name(statement, i)));
  int rc = SQLITE_OK;
  // A step returns SQLITE_ROW for each row and SQLITE_DONE at the end; any other code ends the
  // loop and is reported as a failure.
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    auto& row = out.rows.emplace_back();
    row.reserve(static_cast<std::uint32_t>(count));
    for (int i = 0; i < count; ++i) row.push_back(Cell(statement, i));
  }
  return rc == SQLITE_DONE ? yzo::eOk : SqliteResult(rc);
}

// The condition grammar of the header, read into SQL and the values it binds.
class ConditionReader {
 public:
  // Holds references to both arguments and a view of the filter's text, so they must outlive the
  // reader. CreateCursor uses it as a temporary within one expression.
  ConditionReader(const std::vector<std::string>& columns, const FilterExpression& filter)
      : m_columns(columns), m_filter(filter), m_text(filter.text.view()) {}

  // False for a text that is not a condition of the grammar.
  bool Read(std::string& sql, std::vector<variant_t>& values) {
    // Loads the first token. From here on, m_token is the one token not yet consumed, and each
    // parsing method leaves it on the first token after its own part.
    Next();
    // An empty or blank text succeeds without touching the outputs, which the caller must
    // therefore pass in empty.
    if (m_token.kind == Kind::kEnd) return true;
    // Text left over after a complete condition is refused too, as in "a = :x b". The outputs are
    // written only after this check, so a refused condition leaves them unchanged.
    if (!Condition(0) || m_token.kind != Kind::kEnd) return false;
    sql = std::move(m_sql);
    values = std::move(m_values);
    return true;
  }

 private:
  enum class Kind { kEnd, kName, kQuotedName, kParameter, kOperator, kOpen, kClose, kBad };
  struct Token {
    Kind kind = Kind::kEnd;
    std::string text;
  };

  static bool IsNameChar(char c) noexcept { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  // Skips white space and reads one token into m_token, advancing past it. The end of the text
  // gives kEnd, and anything unreadable gives kBad, which no rule accepts, so parsing stops there.
  void Next() {
    while (m_position < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_position]))) ++m_position;
    m_token = Token();
    if (m_position == m_text.size()) return;
    const char c = m_text[m_position];
    if (IsNameChar(c) || c == ':') {
      // A parameter's token holds the name without its colon: ":from" gives kParameter with
      // "from". A colon with no name after it is turned into kBad below.
      const std::size_t start = m_position + (c == ':' ? 1 : 0);
      std::size_t end = start;
      while (end < m_text.size() && IsNameChar(m_text[end])) ++end;
      m_token = {c == ':' ? Kind::kParameter : Kind::kName, std::string(m_text.substr(start, end - start))};
      if (m_token.text.empty()) m_token.kind = Kind::kBad;
      m_position = end;
    } else if (c == '"') {
      std::string name;
      // Reads up to the closing quote, taking a doubled quote as one quote character, the reverse
      // of Quoted. Running out of text before the closing quote makes the token bad.
      for (++m_position;; ++m_position) {
        if (m_position == m_text.size()) {
          m_token.kind = Kind::kBad;
          return;
        }
        if (m_text[m_position] == '"') {
          if (m_position + 1 < m_text.size() && m_text[m_position + 1] == '"') {
            name += '"';
            ++m_position;
            continue;
          }
          ++m_position;
          break;
        }
        name += m_text[m_position];
      }
      m_token = {Kind::kQuotedName, std::move(name)};
    } else if (c == '(' || c == ')') {
      m_token.kind = c == '(' ? Kind::kOpen : Kind::kClose;
      ++m_position;
    } else {
      // The two-character operators come first because the first match wins: with "<" ahead of
      // "<=", the text "<=" would be split and its "=" left over.
      static constexpr std::string_view kOperators[] = {"<=", ">=", "<>", "!=", "=", "<", ">"};
      for (std::string_view op : kOperators)
        if (m_text.substr(m_position, op.size()) == op) {
          m_token = {Kind::kOperator, std::string(op)};
          m_position += op.size();
          return;
        }
      m_token.kind = Kind::kBad;
    }
  }

  // Only bare names count as keywords, so a column called not can still begin a comparison when it
  // is written in double quotes.
  bool IsKeyword(std::string_view keyword) const noexcept {
    return m_token.kind == Kind::kName && EqualsNoCase(m_token.text, keyword);
  }

  // Appends to m_sql while it parses, so after a false return the SQL is incomplete and Read
  // discards it. Depth counts the enclosing parentheses and NOTs, not the terms side by side: 64
  // nested levels pass and the 65th is refused, which bounds the recursion.
  bool Condition(int depth) {
    if (depth > kMaxConditionDepth || !AndTerm(depth)) return false;
    while (IsKeyword("OR")) {
      Next();
      m_sql += " OR ";
      if (!AndTerm(depth)) return false;
    }
    return true;
  }

  // AND binds tighter than OR both here and in SQLite, so the terms can be written out flat: "a =
  // :x OR b = :y AND c = :z" becomes "a" = ? OR "b" = ? AND "c" = ? with the same meaning.
  bool AndTerm(int depth) {
    if (!NotTerm(depth)) return false;
    while (IsKeyword("AND")) {
      Next();
      m_sql += " AND ";
      if (!NotTerm(depth)) return false;
    }
    return true;
  }

  bool NotTerm(int depth) {
    // A chain of NOTs recurses here without passing through Condition, so the depth has to be
    // checked again.
    if (depth > kMaxConditionDepth) return false;
    if (IsKeyword("NOT")) {
      Next();
      // NOT binds more loosely than a comparison in SQLite, so NOT "a" = ? negates the whole
      // comparison and needs no parentheses.
      m_sql += "NOT ";
      return NotTerm(depth + 1);
    }
    if (m_token.kind == Kind::kOpen) {
      Next();
      m_sql += "(";
      if (!Condition(depth + 1) || m_token.kind != Kind::kClose) return false;
      Next();
      m_sql += ")";
      return true;
    }
    return Comparison();
  }

  bool Comparison() {
    if (m_token.kind != Kind::kName && m_token.kind != Kind::kQuotedName) return false;
    // The column is resolved before Next replaces the token. The SQL gets the table's own spelling
    // in quotes, so a name the table does not have never reaches it.
    const std::string column = ResolveColumn(m_columns, m_token.text);
    if (column.empty()) return false;
    m_sql += Quoted(column);
    Next();
    if (IsKeyword("IS")) {
      Next();
      const bool negated = IsKeyword("NOT");
      if (negated) Next();
      if (!IsKeyword("NULL")) return false;
      Next();
      m_sql += negated ? " IS NOT NULL" : " IS NULL";
      return true;
    }
    if (IsKeyword("LIKE")) {
      m_sql += " LIKE ";
    } else if (m_token.kind == Kind::kOperator) {
      // The operator's text can be copied into the SQL because Next only makes operator tokens
      // from its fixed list.
      m_sql += " " + m_token.text + " ";
    } else {
      return false;
    }
    Next();
    return Parameter();
  }

  // Looks the name up, case-sensitively, and queues the value at the same position. With names
  // {lo, hi}, "t >= :lo AND t < :hi" gives two placeholders and queues values[0], then values[1].
  // A name used twice is queued twice, which keeps m_values in step with the question marks.
  bool Parameter() {
    if (m_token.kind != Kind::kParameter) return false;
    const report_texts_t& names = m_filter.names;
    for (std::uint32_t i = 0; i < names.size(); ++i) {
      if (names[i].view() != m_token.text) continue;
      // The lists may differ in length, so a name without a value at its position makes the
      // condition unreadable.
      if (i >= m_filter.values.size()) return false;
      m_values.push_back(m_filter.values[i]);
      m_sql += "?";
      Next();
      return true;
    }
    return false;
  }

  const std::vector<std::string>& m_columns;
  const FilterExpression& m_filter;
  std::string_view m_text;
  std::size_t m_position = 0;
  Token m_token;
  std::string m_sql;
  std::vector<variant_t> m_values;
};

// " ORDER BY" and the terms, with the row id last so that equal rows keep one order.
bool OrderClause(const std::vector<std::string>& columns, const CursorQuery& query, std::string& out) {
  // Each term below ends with a comma and a space, and the closing row id completes the list. With
  // no terms the clause is just " ORDER BY rowid ASC".
  out = " ORDER BY ";
  for (const auto& term : query.order) {
    const std::string column = ResolveColumn(columns, term.column.view());
    if (column.empty()) return false;
    out += Quoted(column);
    const std::string_view collation = term.collation.view();
    if (!collation.empty()) {
      // A collation is written in this list's spelling rather than the request's. A term on column
      // Time with collation "nocase" and direction 1 gives "Time" COLLATE NOCASE DESC.
      static constexpr std::string_view kCollations[] = {"BINARY", "NOCASE", "RTRIM"};
      const auto known = std::find_if(std::begin(kCollations), std::end(kCollations),
                                      [&](std::string_view c) { return EqualsNoCase(c, collation); });
      if (known == std::end(kCollations)) return false;
      out += " COLLATE " + std::string(*known);
    }
    out += term.direction == 0 ? " ASC, " : " DESC, ";
  }
  out += "rowid ASC";
  return true;
}

}  // namespace

// ------------------------------------------------------------------------------------------------

class ReportStore::Cursor final : public HostObject<IReportDbCursor> {
 public:
  // Runs while CreateCursor still holds the store's mutex, so the change count taken here belongs
  // to the same state of the database as the row ids. Members are initialized in declaration
  // order, and m_from and m_changes rely on m_table and m_store being set before them.
  Cursor(Ref<ReportStore> store, std::string table, std::string where, std::vector<variant_t> values,
         std::string columns, std::vector<std::int64_t> rowids)
      : m_store(std::move(store)),
        m_table(std::move(table)),
        m_from(Quoted(m_table)),
        m_where(std::move(where)),
        m_values(std::move(values)),
        m_columns(std::move(columns)),
        m_rowids(std::move(rowids)),
        m_changes(sqlite3_total_changes64(m_store->m_db)) {
    for (std::size_t i = 0; i < m_rowids.size(); ++i) m_positions.emplace(m_rowids[i], static_cast<std::int64_t>(i));
    ++m_store->m_openCursors;
  }

  // Takes no lock, because the list of row ids never changes after construction; the two lookups
  // by index and by row id rely on the same rule.
  yzo::result_t GetRowCount(std::uint64_t* count) override {
    if (!count) return yzo::eInvalidArgument;
    if (const yzo::result_t code = m_store->m_failures[Operation::kGetRowCount].Check()) return code;
    *count = m_rowids.size();
    return yzo::eOk;
  }

  // Reads the zero-based range from first up to but not including end, in the cursor's order. The
  // filter is not applied again: a row that has since stopped matching still comes back, with its
  // current values.
  yzo::result_t GetRows(std::uint64_t first, std::uint64_t end, ReportRows& rows) override {
    if (const yzo::result_t code = m_store->m_failures[Operation::kGetRows].Check()) return code;
    const std::lock_guard<std::mutex> lock(m_store->m_mutex);
    unique_stmt statement;
    const std::string sql = "SELECT " + m_columns + " FROM " + m_from + " WHERE rowid = ?";
    if (const int rc = sqlite3_prepare_v2(m_store->m_db, sql.c_str(), -1, statement.put(), nullptr); rc != SQLITE_OK)
      return SqliteResult(rc);
    // Rows are gathered in a local result, so a failure partway leaves the caller's rows as they
    // were.
    ReportRows read;
    const int count = sqlite3_column_count(statement.get());
    for (int i = 0; i < count; ++i) read.columns.push_back(report_text_t(sqlite3_column_name(statement.get(), i)));
    // An end past the last row is cut back, and a range that starts at or beyond the end gives the
    // column names with no rows.
    end = std::min<std::uint64_t>(end, m_rowids.size());
    for (std::uint64_t i = first; i < end; ++i) {
      // One prepared statement serves the whole range. It has to be reset before each bind, since
      // SQLite refuses to bind to a statement that is still being stepped.
      sqlite3_reset(statement.get());
      sqlite3_bind_int64(statement.get(), 1, m_rowids[i]);
      const int rc = sqlite3_step(statement.get());
      // A row of the cursor that has gone: the cursor must be opened again.
      if (rc == SQLITE_DONE) return yzo::eInvalidState;
      if (rc != SQLITE_ROW) return SqliteResult(rc);
      auto& row = read.rows.emplace_back();
      row.reserve(static_cast<std::uint32_t>(count));
      for (int c = 0; c < count; ++c) row.push_back(Cell(statement.get(), c));
    }
    rows = std::move(read);
    return yzo::eOk;
  }

  yzo::result_t Reserved3() override { return yzo::eNotImplemented; }

  yzo::result_t GetMainRowid(std::uint64_t index, std::int64_t* mainRowid) override {
    if (!mainRowid) return yzo::eInvalidArgument;
    if (const yzo::result_t code = m_store->m_failures[Operation::kGetMainRowid].Check()) return code;
    // Indexes here count from 1, unlike the positions GetRows takes. With row ids {7, 3}, index 1
    // gives 7, index 2 gives 3, and 0 or 3 is not found.
    if (index == 0 || index > m_rowids.size()) return yzo::eNotFound;
    *mainRowid = m_rowids[index - 1];
    return yzo::eOk;
  }

  yzo::result_t GetIndexByMainRowid(std::int64_t mainRowid, std::int64_t* index) override {
    if (!index) return yzo::eInvalidArgument;
    if (const yzo::result_t code = m_store->m_failures[Operation::kGetIndexByMainRowid].Check()) return code;
    // The map holds zero-based positions, so one is added to give the index GetMainRowid accepts:
    // for row ids {7, 3}, looking up 3 gives 2.
    const auto it = m_positions.find(mainRowid);
    if (it == m_positions.end()) return yzo::eNotFound;
    *index = it->second + 1;
    return yzo::eOk;
  }

  // Groups the rows that match the cursor's filter now, not the saved row ids, so the counts can
  // differ from GetRowCount after a change. The first column is the group's value, followed by one
  // column per function in the order asked. MIN and MAX work on row ids, which the caller can pass
  // to GetIndexByMainRowid.
  yzo::result_t GetAggregates(const report_text_t& groupColumn, const report_texts_t& functions,
                              ReportRows& rows) override {
    if (const yzo::result_t code = m_store->m_failures[Operation::kGetAggregates].Check()) return code;
    const std::lock_guard<std::mutex> lock(m_store->m_mutex);
    // ColumnsOf does not lock, so the mutex must already be held here.
    const std::string group = ResolveColumn(m_store->ColumnsOf(m_table), groupColumn.view());
    if (group.empty()) return yzo::eInvalidArgument;
    std::string select = Quoted(group);
    for (const report_text_t& function : functions) {
      if (EqualsNoCase(function.view(), "MIN"))
        select += ", MIN(rowid)";
      else if (EqualsNoCase(function.view(), "MAX"))
        select += ", MAX(rowid)";
      else if (EqualsNoCase(function.view(), "COUNT"))
        select += ", COUNT(*)";
      else
        return yzo::eInvalidArgument;
    }
    const std::string sql =
        "SELECT " + select + " FROM " + m_from + m_where + " GROUP BY " + Quoted(group) + " ORDER BY " + Quoted(group);
    unique_stmt statement;
    if (const int rc = sqlite3_prepare_v2(m_store->m_db, sql.c_str(), -1, statement.put(), nullptr); rc != SQLITE_OK)
      return SqliteResult(rc);
    // The saved filter keeps its placeholders, so its values must be bound again in the same
    // order.
    if (!BindAll(statement.get(), m_values)) return yzo::eInvalidArgument;
    return ReadRows(statement.get(), rows);
  }

  yzo::result_t Reserved7() override { return yzo::eNotImplemented; }

  // Compares SQLite's running total of inserted, updated and deleted rows with the total at
  // opening. The total covers the whole connection, so a change to another table also makes the
  // cursor dirty.
  yzo::result_t IsDirty(bool* dirty) override {
    if (!dirty) return yzo::eInvalidArgument;
    if (const yzo::result_t code = m_store->m_failures[Operation::kIsDirty].Check()) return code;
    const std::lock_guard<std::mutex> lock(m_store->m_mutex);
    *dirty = sqlite3_total_changes64(m_store->m_db) != m_changes;
    return yzo::eOk;
  }

 private:
  // The count is lowered while m_store is still held; members are released only after this body.
  ~Cursor() override { --m_store->m_openCursors; }

  Ref<ReportStore> m_store;
  std::string m_table;
  std::string m_from;   // the quoted table
  std::string m_where;  // " WHERE ..." or empty
  std::vector<variant_t> m_values;
  std::string m_columns;  // the quoted columns, joined
  std::vector<std::int64_t> m_rowids;
  // From row id to zero-based position in m_rowids, so a lookup by row id does not scan the list.
  std::unordered_map<std::int64_t, std::int64_t> m_positions;
  sqlite3_int64 m_changes;
};

// ------------------------------------------------------------------------------------------------

ReportStore::ReportStore(std::vector<std::string> localizations) : m_localizations(std::move(localizations)) {
  const int rc =
      sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // SQLite usually hands out a connection even when opening fails, and the destructor does not run
  // after a constructor throws, so it is closed here. The message comes from the code alone and
  // needs no open connection.
  if (rc != SQLITE_OK) {
    sqlite3_close(m_db);
    throw std::runtime_error(std::string("report store: ") + sqlite3_errstr(rc));
  }
}

// SQLite will not close a connection that has unfinished statements. Each statement here is a
// local that finalizes itself, and open cursors keep the store alive, so none is left by now.
ReportStore::~ReportStore() { sqlite3_close(m_db); }

void ReportStore::Execute(const std::string& sql) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  char* message = nullptr;
  if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // SQLite allocated the message, so it is copied before being freed and the exception carries
    // the copy.
    const std::string text = message ? message : "failed";
    sqlite3_free(message);
    throw std::runtime_error("report store: " + text + " in " + sql);
  }
}

// Builds the table and its views as one text. For table "events" and localization "en" it creates
// "events" and then "events_en_View". The column type goes into the SQL as written, since it is
// SQL itself.
void ReportStore::CreateTable(const std::string& table, const std::vector<ReportColumn>& columns) {
  std::string sql = "CREATE TABLE " + Quoted(table) + " (";
  for (std::size_t i = 0; i < columns.size(); ++i)
    sql += (i ? ", " : "") + Quoted(columns[i].name) + " " + columns[i].type;
  sql += ");";
  for (const std::string& localization : m_localizations)
    sql += "CREATE VIEW " + Quoted(table + "_" + localization + "_View") + " AS SELECT * FROM " + Quoted(table) + ";";
  // Execute takes the mutex, which is not recursive, so this method must not hold it.
  Execute(sql);
}

std::int64_t ReportStore::Insert(const std::string& table, const std::vector<std::string>& columns,
                                 const std::vector<ReportValue>& values) {
  std::string names;
  std::string marks;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    names += (i ? ", " : "") + Quoted(columns[i]);
    marks += i ? ", ?" : "?";
  }
  const std::string sql = "INSERT INTO " + Quoted(table) + " (" + names + ") VALUES (" + marks + ")";
  const std::lock_guard<std::mutex> lock(m_mutex);
  unique_stmt statement;
  if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, statement.put(), nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("report store: ") + sqlite3_errmsg(m_db));
  // A null value is left unbound, which SQLite stores as NULL; so is a column for which no value
  // was given.
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    if (const auto* number = std::get_if<std::int64_t>(&values[i]))
      sqlite3_bind_int64(statement.get(), index, *number);
    else if (const auto* text = std::get_if<std::string>(&values[i]))
      sqlite3_bind_text(statement.get(), index, text->c_str(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
  }
  if (sqlite3_step(statement.get()) != SQLITE_DONE)
    throw std::runtime_error(std::string("report store: ") + sqlite3_errmsg(m_db));
  // Read under the same lock as the insert, so another thread's insert cannot replace the id in
  // between.
  return sqlite3_last_insert_rowid(m_db);
}

std::vector<std::string> ReportStore::Queries() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_queries;
}

std::vector<CursorQuery> ReportStore::Requests() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

// The caller must hold m_mutex; locking here would deadlock CreateCursor and GetAggregates. An
// unknown table gives no rows and hence an empty list, which CreateCursor reports as not found.
std::vector<std::string> ReportStore::ColumnsOf(const std::string& table) const {
  std::vector<std::string> columns;
  unique_stmt statement;
  if (sqlite3_prepare_v2(m_db, "SELECT name FROM pragma_table_info(?)", -1, statement.put(), nullptr) != SQLITE_OK)
    return columns;
  sqlite3_bind_text(statement.get(), 1, table.c_str(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
  while (sqlite3_step(statement.get()) == SQLITE_ROW)
    columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)));
  return columns;
}

yzo::result_t ReportStore::Query(const report_text_t& query, ReportRows& result) {
  if (const yzo::result_t code = m_failures[Operation::kQuery].Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  // Recorded before the text is checked, so refused texts appear in Queries as well; calls ended
  // by an injected failure do not.
  m_queries.emplace_back(query.view());
  unique_stmt statement;
  const char* tail = nullptr;
  // SQLite compiles only the first statement and points tail just past it. Nothing runs until the
  // checks below have passed.
  const int rc = sqlite3_prepare_v2(m_db, query.data(), static_cast<int>(query.size()), statement.put(), &tail);
  if (rc != SQLITE_OK) return SqliteResult(rc);
  const std::string_view rest(tail, static_cast<std::size_t>(query.data() + query.size() - tail));
  const bool onlyOne =
      std::all_of(rest.begin(), rest.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  // Blank or comment-only text compiles to no statement at all and is refused. "SELECT 1; "
  // passes, while "SELECT 1; SELECT 2" is refused for the text that follows.
  if (!statement || !onlyOne || !sqlite3_stmt_readonly(statement.get())) return yzo::eAccessDenied;
  return ReadRows(statement.get(), result);
}

yzo::result_t ReportStore::CreateCursor(const CursorQuery& query, IReportDbCursor** cursor) {
  if (!cursor) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Operation::kCreateCursor].Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_requests.push_back(query);
  const std::string table(query.table.view());
  const std::vector<std::string> columns = ColumnsOf(table);
  if (columns.empty()) return yzo::eNotFound;

  std::string selected;
  for (const report_text_t& name : query.columns) {
    const std::string column = ResolveColumn(columns, name.view());
    if (column.empty()) return yzo::eInvalidArgument;
    selected += (selected.empty() ? "" : ", ") + Quoted(column);
  }
  // Group columns only have to exist; they add nothing to the SQL below.
  for (const report_text_t& name : query.groups)
    if (ResolveColumn(columns, name.view()).empty()) return yzo::eInvalidArgument;
  if (selected.empty()) return yzo::eInvalidArgument;

  std::string condition;
  std::vector<variant_t> values;
  if (!ConditionReader(columns, query.filter).Read(condition, values)) return yzo::eInvalidArgument;
  const std::string where = condition.empty() ? std::string() : " WHERE " + condition;
  std::string order;
  if (!OrderClause(columns, query, order)) return yzo::eInvalidArgument;

  // Only row ids are selected here; the chosen columns are kept as text for GetRows to read later.
  // The table name is quoted, and the filter and order parts were built from resolved names and
  // fixed words.
  const std::string sql = "SELECT rowid FROM " + Quoted(table) + where + order;
  unique_stmt statement;
  if (const int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, statement.put(), nullptr); rc != SQLITE_OK)
    return SqliteResult(rc);
  if (!BindAll(statement.get(), values)) return yzo::eInvalidArgument;
  std::vector<std::int64_t> rowids;
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) rowids.push_back(sqlite3_column_int64(statement.get(), 0));
  // The cursor is created only after a complete read, so a failure leaves the caller's pointer
  // untouched. On success the caller receives the reference and must release it.
  if (rc != SQLITE_DONE) return SqliteResult(rc);

  *cursor = Make<Cursor>(Ref<ReportStore>(this), table, where, std::move(values), selected, std::move(rowids)).detach();
  return yzo::eOk;
}

}  // namespace refhost
