#pragma once
// The offline stores of the administration connector: a table "report" of opaque texts in an
// SQLite file, one row per record waiting for its receiver, read back in insertion order.
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "contracts/trace_category_filter.h"
#include "yzo/interfaces.h"
#include "yzo/object.h"
#include "yzo/sync.h"
#include "yzo/types/basic_string.h"
#include "yzo/unique_any.h"

namespace product_connector_facade::connector_reportdb {

// One stored text, UTF-8 without a zero byte.
struct OfflineItem {
  std::string event;
};

class IRepositoryBase {
 public:
  virtual ~IRepositoryBase() = default;
};

// Operations report failures by throwing (sqlite_helpers::SqliteErrorException and the
// framework's exceptions).
template <class Key, class Item>
class IRepository : public IRepositoryBase {
 public:
  using SelectCallback = std::function<void(Key& id, Item& item)>;

  // Removes every row.
  virtual void Clear() = 0;
  // Appends one row.
  virtual void Insert(Item& item) = 0;
  // Removes the row of id; an id that is not stored is no error.
  virtual void Delete(Key id) = 0;
  // Hands every row to callback in ascending id; stop is read before each row, and once it is set
  // no further row is handed over. The callback may delete the row it was given; its exception
  // ends Select and passes on.
  virtual void Select(const SelectCallback& callback, std::atomic<bool>& stop) = 0;
};

using OfflineRepository = IRepository<std::uint64_t, OfflineItem>;

// The connection, closed by its last holder.
using SqliteConnection = std::shared_ptr<sqlite3>;
using unique_sqlite_stmt = yzo::unique_any<sqlite3_stmt*, &::sqlite3_finalize>;

class SqliteRepository final : public OfflineRepository, public yzo::TracerProvider {
 public:
  // Creates the table when it is missing; maxSize bounds the file (no value: no bound).
  SqliteRepository(yzo::intrusive_ptr<yzo::ITracer> tracer, yzo::intrusive_ptr<yzo::ITracerCategoryFilter> filter,
                   SqliteConnection connection, std::optional<std::uint32_t> maxSize);

  void Clear() override;
  // At the size bound (asked again after each 64th of it stored), the oldest rows are dropped
  // until the file is under it again.
  void Insert(OfflineItem& item) override;
  void Delete(std::uint64_t id) override;
  void Select(const SelectCallback& callback, std::atomic<bool>& stop) override;

 private:
  // Runs operation; corruption that it meets is handled as at opening: the rows still readable are
  // salvaged into the store in place, and operation runs once more (its second failure passes on).
  template <class Operation>
  void Salvaging(Operation&& operation);
  // False when the store could not be rebuilt now (a statement still runs on it).
  bool SalvageInPlace() noexcept;
  void CreateTable();
  // Throws SqliteErrorException with SQLITE_CORRUPT when the file's pages do not hold together.
  void CheckIntegrity();
  std::uint64_t GetCount();
  std::uint64_t GetSizeInBytes();
  bool IsReachedLimitSize();
  // Gives the file's free pages back (incremental vacuum, which a running select does not stop).
  void Compact();
  // Drops the oldest rows and compacts until the file is under the bound (or compaction gives
  // nothing back).
  void DropOldestUntilUnderLimit();
  // Copies the write-ahead log into the file and cuts it to nothing when no reader holds it.
  void Checkpoint() noexcept;
  // Runs one of the statements of every insertion and deletion: prepared on first use, reset after
  // each, one caller at a time.
  void RunKept(unique_sqlite_stmt& statement, const char* query, const std::function<int(sqlite3_stmt*)>& bind,
               const std::function<bool(sqlite3_stmt*)>& onRow);

  yzo::intrusive_ptr<yzo::ITracerCategoryFilter> m_filter;
  SqliteConnection m_connection;
  std::optional<std::uint32_t> m_maxSize;
  // Bytes stored since the size was last asked; the first insertion asks.
  std::atomic<std::uint64_t> m_unmeasured{~std::uint64_t(0) >> 1};
  yzo::types::basic_string_t<char16_t> m_name;  // the file's name, for trace lines
  // After the connection, so that they are finalized before it closes. A salvage holds the lock
  // throughout: no insertion or deletion goes between its reading of the store and its copy back,
  // and a second salvage waits for the first.
  yzo::Mutex m_keptLock;
  unique_sqlite_stmt m_insertStatement;
  unique_sqlite_stmt m_deleteStatement;
  unique_sqlite_stmt m_sizeStatement;
};

// The store bound of the connector's stores: 5 MiB.
constexpr std::uint32_t kOfflineStoreMaxSize = 0x500000;

// Opens (or creates) the store at path with the bound kOfflineStoreMaxSize. A file that is
// corrupt or no database is replaced, with the journal files beside it, by a new store holding
// every row that SQLite's recovery could still read from it (a level-300 line says how many rows,
// or that none could be read). filter may be null: stored texts then never appear in trace lines.
std::shared_ptr<OfflineRepository> CreateSqlRepositoryConnection(yzo::ITracer* tracer,
                                                                 yzo::ITracerCategoryFilter* filter,
                                                                 const yzo::types::basic_string_t<char16_t>& path);

}  // namespace product_connector_facade::connector_reportdb
