#include "product_connector_facade/reporting/sqlite_repository.h"

#include <windows.h>

#include <sqlite3.h>
#include <sqlite3recover.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "product_connector_facade/reporting/sqlite_error_exception.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/exception.h"
#include "yzo/text.h"
#include "yzo/trace.h"
#include "yzo/unique_any.h"

namespace product_connector_facade::connector_reportdb {

namespace {

constexpr char kSource[] = "sqlite_repository";

using text_t = yzo::types::basic_string_t<char16_t>;
using sqlite_helpers::SqliteErrorException;
using sqlite_helpers::SqliteResult;

using unique_sqlite = yzo::unique_any<sqlite3*, &::sqlite3_close>;
using unique_sqlite_recover = yzo::unique_any<sqlite3_recover*, &::sqlite3_recover_finish>;

constexpr char kCreateConnection[] =
    "product_connector_facade::connector_reportdb::`anonymous-namespace'::CreateConnection: ";
constexpr char kBlockingCall[] =
    "product_connector_facade::connector_reportdb::`anonymous-namespace'::sqlite3_blocking_call: ";
constexpr char kExecuteQuery[] = "product_connector_facade::connector_reportdb::`anonymous-namespace'::ExecuteQuery: ";
constexpr char kCreateSqlRepositoryConnection[] =
    "product_connector_facade::connector_reportdb::CreateSqlRepositoryConnection: ";
constexpr char kConstructor[] = "product_connector_facade::connector_reportdb::SqliteRepository::SqliteRepository: ";
constexpr char kInsert[] = "product_connector_facade::connector_reportdb::SqliteRepository::Insert: ";
constexpr char kDelete[] = "product_connector_facade::connector_reportdb::SqliteRepository::Delete: ";
constexpr char kClear[] = "product_connector_facade::connector_reportdb::SqliteRepository::Clear: ";
constexpr char kSelect[] = "product_connector_facade::connector_reportdb::SqliteRepository::Select: ";
constexpr char kCreateTable[] = "product_connector_facade::connector_reportdb::SqliteRepository::CreateTable: ";
constexpr char kGetCount[] = "product_connector_facade::connector_reportdb::SqliteRepository::GetCount: ";
constexpr char kGetSizeInBytes[] = "product_connector_facade::connector_reportdb::SqliteRepository::GetSizeInBytes: ";
constexpr char kSalvage[] = "product_connector_facade::connector_reportdb::SqliteRepository::Salvage: ";
constexpr char kIsReachedLimitSize[] =
    "product_connector_facade::connector_reportdb::SqliteRepository::IsReachedLimitSize: ";

// Before anything else: a new file gets UTF-8 rows, half the size of the UTF-16 ones that
// sqlite3_open16 would choose for the texts the host writes; a file made before keeps its encoding.
constexpr char kEncodingQuery[] = "PRAGMA encoding = 'UTF-8';";
// Before the table is made: freed pages can be given back while a statement runs, which VACUUM
// refuses.
constexpr char kAutoVacuumQuery[] = "PRAGMA auto_vacuum = INCREMENTAL;";
constexpr char kAutoVacuumModeQuery[] = "PRAGMA auto_vacuum;";
constexpr int kAutoVacuumIncremental = 2;
constexpr char kJournalModeQuery[] = "PRAGMA journal_mode = WAL;";
constexpr char kSynchronousQuery[] = "PRAGMA synchronous = OFF;";
constexpr char kSecureDeleteQuery[] = "PRAGMA secure_delete = FALSE;";
// The write-ahead log is copied into the file every 256 pages (1 MiB), and cut back to a quarter of
// the store's bound whenever it starts over: the log stays near that size at every moment.
constexpr char kAutoCheckpointQuery[] = "PRAGMA wal_autocheckpoint = 256;";
constexpr char kJournalSizeLimitQuery[] = "PRAGMA journal_size_limit = 1310720;";
constexpr char kQuickCheckQuery[] = "PRAGMA quick_check;";
constexpr char kPageSizeQuery[] = "PRAGMA page_size;";
constexpr char kIntegrityOk[] = "ok";
constexpr char kCreateTableQuery[] =
    "CREATE TABLE IF NOT EXISTS report(id INTEGER PRIMARY KEY AUTOINCREMENT, event TEXT);";
constexpr char kCountQuery[] = "SELECT count(*) FROM report;";
constexpr char kSizeQuery[] = "SELECT page_count * page_size as size FROM pragma_page_count(), pragma_page_size();";
constexpr char kVacuumQuery[] = "VACUUM;";
constexpr char kIncrementalVacuumQuery[] = "PRAGMA incremental_vacuum;";
// The text is bound, never pasted into the statement.
constexpr char kInsertQuery[] = "INSERT INTO report(event) VALUES (?);";
constexpr char kSelectQuery[] = "SELECT * FROM report;";
constexpr char kDeleteQuery[] = "DELETE FROM report WHERE id=?;";
constexpr char kDropOldestQuery[] = "DELETE FROM report WHERE id IN (SELECT id FROM report ORDER BY id LIMIT ";
constexpr char kClearQuery[] = "DELETE FROM report;";
constexpr char kHidden[] = "<sensitive data was hidden>";

constexpr std::uint32_t kSizeChecksPerBound = 64;
constexpr int kBusyRetries = 10;
constexpr DWORD kBusyPauseMs = 30;

using RowHandler = std::function<bool(sqlite3_stmt*)>;

bool NextRow(sqlite3_stmt*) { return true; }

// Runs call again while the database is busy or locked, at most kBusyRetries times.
template <class Call>
int sqlite3_blocking_call(yzo::ITracer* tracer, Call&& call) {
  int result = call();
  for (int retry = 0; (result == SQLITE_BUSY || result == SQLITE_LOCKED) && retry < kBusyRetries; ++retry) {
    ::Sleep(kBusyPauseMs);
    YZO_TRACE(tracer, yzo::eTraceInfo) << kBlockingCall << "call finished with result = " << result << ", repeat "
                                       << retry;
    result = call();
  }
  return result;
}

// A failed statement, with the connection's error text and the statement appended.
[[noreturn]] void ThrowQueryError(std::uint32_t line, int result, const char* expression, sqlite3* connection,
                                  const char* query) {
  const char* message = sqlite3_errmsg(connection);
  throw SqliteErrorException(kSource, line, result, expression)
      << " errormsg = [" << (message ? message : "") << "] query = [" << query << "]";
}

// Binds a statement's parameters; the SQLite result.
using Binder = std::function<int(sqlite3_stmt*)>;

void Prepare(yzo::ITracer* tracer, sqlite3* connection, const char* query, unique_sqlite_stmt& statement) {
  const int result = sqlite3_blocking_call(
      tracer, [&] { return sqlite3_prepare_v2(connection, query, -1, statement.put(), nullptr); });
  if (result != SQLITE_OK)
    ThrowQueryError(__LINE__, result, "sqlite3_blocking_prepare_v2(tracer, connection, &stmt, query)", connection,
                    query);
}

// Binds a prepared statement and steps through its rows while onRow asks for the next one.
void Run(yzo::ITracer* tracer, sqlite3* connection, const char* query, sqlite3_stmt* statement, const Binder& bind,
         const RowHandler& onRow) {
  if (bind) {
    const int bound = bind(statement);
    if (bound != SQLITE_OK) ThrowQueryError(__LINE__, bound, "bind(stmt)", connection, query);
  }
  int result = sqlite3_blocking_call(tracer, [&] { return sqlite3_step(statement); });
  while (result == SQLITE_ROW) {
    if (!onRow(statement)) break;
    result = sqlite3_blocking_call(tracer, [&] { return sqlite3_step(statement); });
  }
  YZO_TRACE(tracer, yzo::eTraceDebug) << kExecuteQuery << "result = " << result;
  if (result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE)
    ThrowQueryError(__LINE__, result, "result", connection, query);
}

// Prepares query, binds it and steps through its rows while onRow asks for the next one. The
// statement is finalized on every path.
void ExecuteQuery(yzo::ITracer* tracer, sqlite3* connection, const char* query, const RowHandler& onRow,
                  const Binder& bind = {}) {
  YZO_TRACE(tracer, yzo::eTraceDebug) << kExecuteQuery << "query = " << query;
  // Finalized by its owner on the paths that leave early.
  unique_sqlite_stmt statement;
  Prepare(tracer, connection, query, statement);
  Run(tracer, connection, query, statement.get(), bind, onRow);
  const int resultDestroy = sqlite3_finalize(statement.release());
  if (resultDestroy != SQLITE_OK) throw SqliteErrorException(kSource, __LINE__, resultDestroy, "resultDestroy");
}

// A text bound as the statement's one parameter; SQLite converts it to the file's encoding as it
// does a literal of the statement's text.
Binder BindText(const std::string& text) {
  return [&text](sqlite3_stmt* statement) {
    return sqlite3_bind_text(statement, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  };
}

Binder BindId(std::uint64_t id) {
  return [id](sqlite3_stmt* statement) { return sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(id)); };
}

std::uint64_t ReadFirstColumn(yzo::ITracer* tracer, sqlite3* connection, const char* query) {
  std::uint64_t value = 0;
  ExecuteQuery(tracer, connection, query, [&](sqlite3_stmt* statement) {
    value = static_cast<std::uint64_t>(sqlite3_column_int64(statement, 0));
    return false;
  });
  return value;
}

// The shared handle of an open connection; closing it traces a failure instead of throwing, as
// the last holder may be a destructor.
SqliteConnection ShareConnection(yzo::ITracer* tracer, unique_sqlite connection) {
  yzo::intrusive_ptr<yzo::ITracer> closeTracer(tracer);
  return SqliteConnection(connection.release(), [closeTracer](sqlite3* object) {
    yzo::CallWithBoundary(closeTracer.get(), kCreateConnection, [object] {
      const int result = sqlite3_close(object);
      if (result != SQLITE_OK) throw SqliteErrorException(kSource, __LINE__, result, "sqlite3_close(object)");
    });
  });
}

SqliteConnection CreateConnection(yzo::ITracer* tracer, const text_t& path) {
  YZO_TRACE(tracer, yzo::eTraceInfo) << kCreateConnection << "open offline repository, namedb = " << path;
  // Owned at once: a failed open hands out a handle too, and an open file cannot be deleted.
  unique_sqlite connection;
  const int result = sqlite3_open16(path.c_str(), connection.put());
  if (result != SQLITE_OK)
    throw SqliteErrorException(kSource, __LINE__, result, "sqlite3_open16(nameDb.c_str(), &object)")
        << " name = " << path.view();
  for (const char* pragma : {kEncodingQuery, kAutoVacuumQuery, kJournalModeQuery, kSynchronousQuery, kSecureDeleteQuery,
                             kAutoCheckpointQuery, kJournalSizeLimitQuery})
    ExecuteQuery(tracer, connection.get(), pragma, NextRow);
  // A store made before keeps its mode until it is rebuilt once.
  if (ReadFirstColumn(tracer, connection.get(), kAutoVacuumModeQuery) != kAutoVacuumIncremental)
    ExecuteQuery(tracer, connection.get(), kVacuumQuery, NextRow);
  return ShareConnection(tracer, std::move(connection));
}

// The file-name part of the main database's path, for trace lines.
text_t DatabaseName(sqlite3* connection) {
  const char* path = sqlite3_db_filename(connection, "main");
  std::string_view name = path ? std::string_view(path) : std::string_view();
  const std::size_t separator = name.find_last_of("\\/");
  if (separator != name.npos)
    name.remove_prefix(separator + 1);
  else if (name.size() >= 2 && name[1] == ':')
    name.remove_prefix(2);
  text_t out;
  if (const yzo::result_t r = yzo::text::MultibyteToUtf16(name, out); yzo::Failed(r))
    yzo::text::ThrowConversionFailure(r);
  return out;
}

bool IsCorruptionResult(yzo::result_t result) noexcept {
  return result == SqliteResult(SQLITE_CORRUPT) || result == SqliteResult(SQLITE_NOTADB);
}

// Deletes a file; one that is not there counts as deleted.
yzo::result_t DeleteStoreFile(const text_t& path) {
  if (::DeleteFileW(reinterpret_cast<const wchar_t*>(path.c_str()))) return yzo::eOk;
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND ? yzo::eOk : windows_helpers::Win32FailureToResult(error);
}

// The store file and the journal files that SQLite keeps beside it: a journal left behind would be
// replayed into the new file.
void DeleteStoreFiles(const text_t& path) {
  YZO_CHECK_RESULT(DeleteStoreFile(path));
  for (const char16_t* suffix : {u"-wal", u"-shm", u"-journal"}) {
    text_t journal(path);
    journal.append(suffix);
    YZO_CHECK_RESULT(DeleteStoreFile(journal));
  }
}

// The rows of the damaged store's table as far as it still answers; none when it cannot count them.
std::optional<std::uint64_t> CountDamagedRows(yzo::ITracer* tracer, sqlite3* damaged) {
  try {
    return ReadFirstColumn(tracer, damaged, kCountQuery);
  } catch (const SqliteErrorException&) {
    return std::nullopt;
  }
}

// What SQLite's recovery can still read of the damaged store, in a database in memory (with the
// damaged file's page size and vacuum mode); rows is the number of its rows. Null when no row of
// the table could be read. lostRows is what the damaged store still counts, for the line that
// reports a loss.
unique_sqlite SalvageRows(yzo::ITracer* tracer, sqlite3* damaged, std::uint64_t& rows,
                          std::optional<std::uint64_t>& lostRows) {
  rows = 0;
  lostRows = CountDamagedRows(tracer, damaged);
  // Shared, so that the database outlives the recovery's own handle on it; named after the thread,
  // which runs one salvage at a time.
  char uri[64];
  std::snprintf(uri, sizeof(uri), "file:offline-store-salvage-%lu?mode=memory&cache=shared",
                static_cast<unsigned long>(::GetCurrentThreadId()));
  unique_sqlite salvaged;
  if (sqlite3_open_v2(uri, salvaged.put(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr) !=
      SQLITE_OK)
    return {};
  {
    unique_sqlite_recover recover(sqlite3_recover_init(damaged, "main", uri));
    if (!recover) return {};
    const int result = sqlite3_recover_run(recover.get());
    YZO_TRACE(tracer, yzo::eTraceInfo) << kSalvage << "recovery result = " << result;
  }
  try {
    rows = ReadFirstColumn(tracer, salvaged.get(), kCountQuery);
  } catch (const SqliteErrorException&) {
    rows = 0;  // no table of reports among what was read
  }
  if (rows == 0) return {};
  return salvaged;
}

// Writes the whole of source over target's main database (SQLite's online backup); throws
// SqliteErrorException when target is in use by a running statement or the copy fails.
void CopyDatabase(sqlite3* target, sqlite3* source) {
  sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
  if (!backup)
    throw SqliteErrorException(kSource, __LINE__, sqlite3_errcode(target), "sqlite3_backup_init")
        << " errormsg = [" << sqlite3_errmsg(target) << "]";
  const int stepped = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  if (stepped != SQLITE_DONE) throw SqliteErrorException(kSource, __LINE__, stepped, "sqlite3_backup_step");
  if (finished != SQLITE_OK) throw SqliteErrorException(kSource, __LINE__, finished, "sqlite3_backup_finish");
}

// A store with no row, in memory, with the page size of like (a copy into like needs it) and the
// stores' vacuum mode.
unique_sqlite EmptyStore(yzo::ITracer* tracer, sqlite3* like) {
  unique_sqlite empty;
  const int result = sqlite3_open(":memory:", empty.put());
  if (result != SQLITE_OK) throw SqliteErrorException(kSource, __LINE__, result, "sqlite3_open(\":memory:\")");
  const std::string pageSize =
      "PRAGMA page_size = " + std::to_string(ReadFirstColumn(tracer, like, kPageSizeQuery)) + ";";
  for (const char* query : {pageSize.c_str(), kAutoVacuumQuery, kCreateTableQuery})
    ExecuteQuery(tracer, empty.get(), query, NextRow);
  return empty;
}

bool StatementRunning(sqlite3* connection) noexcept {
  for (sqlite3_stmt* statement = sqlite3_next_stmt(connection, nullptr); statement;
       statement = sqlite3_next_stmt(connection, statement))
    if (sqlite3_stmt_busy(statement)) return true;
  return false;
}

void TraceSalvage(yzo::ITracer* tracer, const char* prefix, std::uint64_t kept,
                  const std::optional<std::uint64_t>& lostRows) {
  if (kept != 0) {
    YZO_TRACE(tracer, yzo::eTraceError) << prefix << "database salvaged, rows kept = " << kept;
    return;
  }
  YZO_TRACE(tracer, yzo::eTraceError) << prefix << "database cannot be salvaged, rows lost = "
                                      << (lostRows ? std::to_string(*lostRows) : std::string("unknown"));
}

// Replaces the damaged store at path by a new file holding the rows salvaged from it, or by
// nothing when none could be read; either is said in one level-300 line.
void ReplaceDamagedStore(yzo::ITracer* tracer, const text_t& path) {
  std::uint64_t kept = 0;
  std::optional<std::uint64_t> lostRows;
  unique_sqlite salvaged;
  {
    unique_sqlite damaged;
    if (sqlite3_open16(path.c_str(), damaged.put()) == SQLITE_OK)
      salvaged = SalvageRows(tracer, damaged.get(), kept, lostRows);
  }
  DeleteStoreFiles(path);
  TraceSalvage(tracer, kCreateSqlRepositoryConnection, kept, lostRows);
  if (!salvaged) return;
  unique_sqlite fresh;
  const int result = sqlite3_open16(path.c_str(), fresh.put());
  if (result != SQLITE_OK)
    throw SqliteErrorException(kSource, __LINE__, result, "sqlite3_open16(nameDb.c_str(), &object)")
        << " name = " << path.view();
  CopyDatabase(fresh.get(), salvaged.get());
}

std::shared_ptr<OfflineRepository> OpenRepository(yzo::ITracer* tracer, yzo::ITracerCategoryFilter* filter,
                                                  const text_t& path) {
  return std::make_shared<SqliteRepository>(yzo::intrusive_ptr<yzo::ITracer>(tracer),
                                            yzo::intrusive_ptr<yzo::ITracerCategoryFilter>(filter),
                                            CreateConnection(tracer, path), kOfflineStoreMaxSize);
}

std::string MaxSizeText(const std::optional<std::uint32_t>& maxSize) {
  return maxSize ? std::to_string(*maxSize) : std::string("<no value>");
}

}  // namespace

SqliteRepository::SqliteRepository(yzo::intrusive_ptr<yzo::ITracer> tracer,
                                   yzo::intrusive_ptr<yzo::ITracerCategoryFilter> filter, SqliteConnection connection,
                                   std::optional<std::uint32_t> maxSize)
    : TracerProvider(std::move(tracer)),
      m_filter(std::move(filter)),
      m_connection(std::move(connection)),
      m_maxSize(maxSize),
      m_name(DatabaseName(m_connection.get())) {
  CreateTable();
  // Damaged pages show here whatever the trace level, not first in every later statement.
  CheckIntegrity();
  // The count is asked only when the line is written.
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kConstructor << "db = " << m_name << "; count items = " << GetCount()
                                       << "; max size = " << MaxSizeText(m_maxSize) << " bytes";
}

void SqliteRepository::CreateTable() {
  const yzo::TraceScope<yzo::eTraceDebug> scope(m_tracer.get(), kCreateTable);
  ExecuteQuery(m_tracer.get(), m_connection.get(), kCreateTableQuery, NextRow);
}

template <class Operation>
void SqliteRepository::Salvaging(Operation&& operation) {
  try {
    operation();
    return;
  } catch (const SqliteErrorException& e) {
    if (!IsCorruptionResult(e.GetResult()) || !SalvageInPlace()) throw;
  }
  operation();
}

bool SqliteRepository::SalvageInPlace() noexcept {
  // The running statement reads the damaged pages: its own call salvages once it has ended.
  if (StatementRunning(m_connection.get())) return false;
  const std::lock_guard<yzo::Mutex> lock(m_keptLock);
  const yzo::result_t result = yzo::CallWithBoundary(m_tracer.get(), kSalvage, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceError) << kSalvage << "database corrupt, try recreate database: db = " << m_name;
    std::uint64_t kept = 0;
    std::optional<std::uint64_t> lostRows;
    unique_sqlite salvaged = SalvageRows(m_tracer.get(), m_connection.get(), kept, lostRows);
    if (!salvaged) salvaged = EmptyStore(m_tracer.get(), m_connection.get());
    CopyDatabase(m_connection.get(), salvaged.get());
    TraceSalvage(m_tracer.get(), kSalvage, kept, lostRows);
  });
  return yzo::Succeeded(result);
}

void SqliteRepository::CheckIntegrity() {
  std::string verdict;
  ExecuteQuery(m_tracer.get(), m_connection.get(), kQuickCheckQuery, [&](sqlite3_stmt* statement) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    verdict = text ? reinterpret_cast<const char*>(text) : "";
    return false;
  });
  if (verdict != kIntegrityOk)
    throw SqliteErrorException(kSource, __LINE__, SQLITE_CORRUPT, "quick_check")
        << " errormsg = [" << verdict << "] query = [" << kQuickCheckQuery << "]";
}

std::uint64_t SqliteRepository::GetCount() {
  const yzo::TraceScope<yzo::eTraceDebug> scope(m_tracer.get(), kGetCount);
  return ReadFirstColumn(m_tracer.get(), m_connection.get(), kCountQuery);
}

std::uint64_t SqliteRepository::GetSizeInBytes() {
  const yzo::TraceScope<yzo::eTraceDebug> scope(m_tracer.get(), kGetSizeInBytes);
  std::uint64_t size = 0;
  RunKept(m_sizeStatement, kSizeQuery, {}, [&](sqlite3_stmt* statement) {
    size = static_cast<std::uint64_t>(sqlite3_column_int64(statement, 0));
    return false;
  });
  return size;
}

void SqliteRepository::RunKept(unique_sqlite_stmt& statement, const char* query, const Binder& bind,
                               const RowHandler& onRow) {
  YZO_TRACE(m_tracer, yzo::eTraceDebug) << kExecuteQuery << "query = " << query;
  const std::lock_guard<yzo::Mutex> lock(m_keptLock);
  if (!statement) Prepare(m_tracer.get(), m_connection.get(), query, statement);
  // Reset on every path, so that the statement holds no read or write transaction open between uses.
  const struct Reset {
    sqlite3_stmt* statement;
    ~Reset() { sqlite3_reset(statement); }
  } reset{statement.get()};
  Run(m_tracer.get(), m_connection.get(), query, statement.get(), bind, onRow);
}

bool SqliteRepository::IsReachedLimitSize() {
  const yzo::TraceScope<yzo::eTraceDebug> scope(m_tracer.get(), kIsReachedLimitSize);
  if (!m_maxSize) return false;
  if (GetSizeInBytes() < *m_maxSize) return false;
  Compact();
  return GetSizeInBytes() >= *m_maxSize;
}

void SqliteRepository::Compact() { ExecuteQuery(m_tracer.get(), m_connection.get(), kIncrementalVacuumQuery, NextRow); }

void SqliteRepository::DropOldestUntilUnderLimit() {
  for (std::uint64_t size = GetSizeInBytes(); size >= *m_maxSize;) {
    const std::uint64_t count = GetCount();
    if (count == 0) break;
    // A quarter at a time: one pass usually suffices and leaves room for many inserts.
    const std::uint64_t drop = std::max<std::uint64_t>(1, count / 4);
    const std::string query = kDropOldestQuery + std::to_string(drop) + ");";
    ExecuteQuery(m_tracer.get(), m_connection.get(), query.c_str(), NextRow);
    Compact();
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kInsert << "db = " << m_name << "; dropped oldest items = " << drop;
    // Nothing given back: dropping more would only lose rows; a later size check tries again.
    const std::uint64_t after = GetSizeInBytes();
    if (after >= size) break;
    size = after;
  }
  Checkpoint();
}

void SqliteRepository::Checkpoint() noexcept {
  // A running reader leaves the log to the automatic checkpoint: not an error.
  sqlite3_wal_checkpoint_v2(m_connection.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

void SqliteRepository::Insert(OfflineItem& item) {
  const yzo::TraceScope<yzo::eTraceDebug> scope(m_tracer.get(), kInsert);
  // Stored texts are read back up to their first zero byte.
  if (item.event.find('\0') != std::string::npos)
    throw yzo::InvalidArgumentException(kSource, __LINE__, "offline item holds a zero byte");
  Salvaging([&] {
    // The size is asked again once a 64th of the bound has been stored since it was last asked: the
    // file passes the bound by that much at most, and most insertions cost no size query.
    if (m_maxSize && m_unmeasured.load() >= *m_maxSize / kSizeChecksPerBound) {
      m_unmeasured = 0;
      if (IsReachedLimitSize()) {
        YZO_TRACE(m_tracer, yzo::eTraceInfo)
            << kInsert << "database size reached limit: db = " << m_name << "; max size = " << *m_maxSize << " bytes";
        DropOldestUntilUnderLimit();
      }
    }
    RunKept(m_insertStatement, kInsertQuery, BindText(item.event), NextRow);
  });
  m_unmeasured += item.event.size();
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kInsert << "db = " << m_name << "; stored id = "
                                       << static_cast<std::int64_t>(sqlite3_last_insert_rowid(m_connection.get()))
                                       << "; event = "
                                       << (m_filter && m_filter->Accept(1, false) ? std::string_view(item.event)
                                                                                  : std::string_view(kHidden));
}

void SqliteRepository::Delete(std::uint64_t id) {
  const yzo::TraceScope<yzo::eTraceDebug> scope(m_tracer.get(), kDelete);
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kDelete << "db = " << m_name << "; delete id = " << id;
  Salvaging([&] { RunKept(m_deleteStatement, kDeleteQuery, BindId(id), NextRow); });
}

void SqliteRepository::Clear() {
  const yzo::TraceScope<yzo::eTraceInfo> scope(m_tracer.get(), kClear);
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kClear << "db = " << m_name;
  Salvaging([&] { ExecuteQuery(m_tracer.get(), m_connection.get(), kClearQuery, NextRow); });
}

void SqliteRepository::Select(const SelectCallback& callback, std::atomic<bool>& stop) {
  const yzo::TraceScope<yzo::eTraceInfo> scope(m_tracer.get(), kSelect);
  // After a salvage the scan starts again over the salvaged rows: a row that the callback took and
  // deleted before is not among them.
  Salvaging([&] {
    ExecuteQuery(m_tracer.get(), m_connection.get(), kSelectQuery, [&](sqlite3_stmt* statement) {
      if (stop.load()) return false;
      std::uint64_t id = static_cast<std::uint64_t>(sqlite3_column_int64(statement, 0));
      YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSelect << "load id = " << id;
      const unsigned char* text = sqlite3_column_text(statement, 1);
      OfflineItem item{text ? std::string(reinterpret_cast<const char*>(text)) : std::string()};
      callback(id, item);
      return true;
    });
  });
}

std::shared_ptr<OfflineRepository> CreateSqlRepositoryConnection(yzo::ITracer* tracer,
                                                                 yzo::ITracerCategoryFilter* filter,
                                                                 const yzo::types::basic_string_t<char16_t>& path) {
  try {
    return OpenRepository(tracer, filter, path);
  } catch (const std::exception&) {
    if (!IsCorruptionResult(yzo::CurrentExceptionToResult())) throw;
  }
  YZO_TRACE(tracer, yzo::eTraceError) << kCreateSqlRepositoryConnection << "database corrupt, try recreate database";
  ReplaceDamagedStore(tracer, path);
  return OpenRepository(tracer, filter, path);
}

}  // namespace product_connector_facade::connector_reportdb
