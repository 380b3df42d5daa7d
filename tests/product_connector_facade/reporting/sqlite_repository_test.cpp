// The offline SQLite store on files of its own under the temporary folder.
#include <windows.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/temp_folder.h"
#include "host/framework/tracer.h"
#include "product_connector_facade/reporting/sqlite_error_exception.h"
#include "product_connector_facade/reporting/sqlite_repository.h"
#include "yzo/boundary.h"
#include "yzo/windows_error.h"

namespace {

using product_connector_facade::connector_reportdb::CreateSqlRepositoryConnection;
using product_connector_facade::connector_reportdb::OfflineItem;
using product_connector_facade::connector_reportdb::OfflineRepository;
using text_t = yzo::types::basic_string_t<char16_t>;

// Stands in for the host's category filter. It answers with one fixed verdict and records each
// category it is asked about, so a test can check both the effect of the verdict and how often the
// store asked.
class Filter final : public refhost::HostObject<yzo::ITracerCategoryFilter> {
 public:
  explicit Filter(bool accept) : m_accept(accept) {}
  bool Accept(std::uint32_t category, bool force) override {
    categories.push_back(category);
    // A forced query is refused whatever the verdict. A test that expects the text to be shown
    // therefore also proves that the store asks with force false.
    return m_accept && !force;
  }
  std::vector<std::uint32_t> categories;

 private:
  bool m_accept;
};

struct Row {
  std::uint64_t id;
  std::string text;
};

// Each test works on report.db in a folder of its own, and all its openings share one tracer.
// Lines of an earlier opening stay in the tracer until it is cleared, so a test that loops over
// cases clears it first.
class SqliteRepositoryTest : public ::testing::Test {
 protected:
  text_t Path(const std::wstring& name = L"report.db") const {
    return text_t(reinterpret_cast<const char16_t*>((folder / name).c_str()));
  }
  // The store is opened on the same path every time, so a second call reopens what the first one
  // left. The filter is passed as a raw pointer; a test that gives one keeps its own reference for
  // longer than the store.
  std::shared_ptr<OfflineRepository> Open(yzo::ITracerCategoryFilter* filter = nullptr) {
    return CreateSqlRepositoryConnection(tracer.get(), filter, Path());
  }
  // The result of a failed opening.
  yzo::result_t OpenFailure(const text_t& path) {
    try {
      CreateSqlRepositoryConnection(tracer.get(), nullptr, path);
      // Reached only when the opening succeeded. The caller compares with a failure code, so an
      // unexpected success shows up as a mismatch.
      return yzo::eOk;
    } catch (...) {
      // The conversion works on the exception being handled, so it has to be called inside the
      // handler.
      return yzo::CurrentExceptionToResult();
    }
  }
  static void Insert(OfflineRepository& store, const std::string& text) {
    OfflineItem item{text};
    store.Insert(item);
  }
  // Reads the whole table through Select. The stop flag stays false, so the reading ends only with
  // the last row, and each id and text is copied out during the callback.
  static std::vector<Row> Rows(OfflineRepository& store) {
    std::vector<Row> rows;
    std::atomic<bool> stop{false};
    store.Select([&](std::uint64_t& id, OfflineItem& item) { rows.push_back({id, item.event}); }, stop);
    return rows;
  }
  static std::vector<std::string> Texts(OfflineRepository& store) {
    std::vector<std::string> texts;
    for (const Row& row : Rows(store)) texts.push_back(row.text);
    return texts;
  }
  // SQLite refuses to close a connection that still has an unfinalized statement. The absence of
  // the traced call thus shows that no statement was left behind, but only if the store has been
  // released before this is asked.
  bool NoCloseFailure() const { return !tracer->Contains("sqlite3_close(object)"); }

  // Members are destroyed after the locals of the test body, and in reverse order. Stores held by
  // a test are closed by then, which matters on Windows, where an open file can keep its folder
  // from being removed.
  TempFolder folder{L"sqlite_repository"};
  refhost::Ref<refhost::Tracer> tracer = refhost::Make<refhost::Tracer>();
};

TEST_F(SqliteRepositoryTest, TextsComeBackUnchangedInInsertionOrderAndSurviveReopening) {
  // Quotes and a piece of SQL would break or change a statement built by joining strings; as bound
  // values they are plain data. The empty text must come back as a row of its own, and the last
  // one mixes two-byte and four-byte UTF-8 with control characters.
  const std::vector<std::string> texts = {"plain", "it's 'quoted'", "'); DROP TABLE report; --", "",
                                          "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \x01\x7f \xf0\x9f\x98\x80"};
  {
    auto store = Open();
    EXPECT_TRUE(Rows(*store).empty());
    for (const auto& text : texts) Insert(*store, text);
    EXPECT_EQ(Texts(*store), texts);
  }
  // The first store was released at the end of the block, so these rows come from the file. The
  // count of 5 in the trace can only stem from this opening, as the first one found the table
  // empty.
  auto store = Open();
  EXPECT_EQ(Texts(*store), texts);
  EXPECT_TRUE(
      tracer->Contains("SqliteRepository::SqliteRepository: db = report.db; count items = 5; max size = "
                       "5242880 bytes"));
  EXPECT_TRUE(tracer->Contains("query = INSERT INTO report(event) VALUES (?);"));
  // The connection is closed here and not at the end of the test, so that a failure to close would
  // already be in the trace when it is searched.
  store.reset();
  EXPECT_TRUE(NoCloseFailure());
}

TEST_F(SqliteRepositoryTest, DeleteAndClearKeepIdsIncreasing) {
  auto store = Open();
  for (const char* text : {"a", "b", "c"}) Insert(*store, text);
  std::vector<Row> rows = Rows(*store);
  ASSERT_EQ(rows.size(), 3u);
  // The ids are read back and not assumed to be 1, 2 and 3. Deleting the middle row shows that its
  // neighbours keep their place.
  store->Delete(rows[1].id);
  store->Delete(rows[1].id);  // no longer stored: no error
  store->Delete(999999);
  EXPECT_EQ(Texts(*store), (std::vector<std::string>{"a", "c"}));
  store->Clear();
  EXPECT_TRUE(Rows(*store).empty());
  Insert(*store, "d");
  const std::vector<Row> after = Rows(*store);
  ASSERT_EQ(after.size(), 1u);
  // The table was empty before "d" went in, and a plain SQLite row id would then start at 1 again.
  // An id above that of "c" shows that ids are not reused, so an id kept from before the clearing
  // cannot name a newer row.
  EXPECT_GT(after[0].id, rows[2].id);
  EXPECT_TRUE(tracer->Contains("SqliteRepository::Delete: db = report.db; delete id = 999999"));
  EXPECT_TRUE(tracer->Contains("SqliteRepository::Clear: db = report.db"));
}

TEST_F(SqliteRepositoryTest, SelectStopsOnTheFlagAndLetsTheCallbackDeleteItsRow) {
  auto store = Open();
  for (const char* text : {"1", "2", "3", "4"}) Insert(*store, text);
  // With the flag set beforehand not even the first row is handed over, so the flag is looked at
  // before a callback and not only after one.
  std::atomic<bool> stop{true};
  int calls = 0;
  store->Select([&](std::uint64_t&, OfflineItem&) { ++calls; }, stop);
  EXPECT_EQ(calls, 0);

  stop = false;
  std::vector<std::string> seen;
  // The callback deletes the row it was just given while the select is still running on the same
  // store. The flag goes up during the second call, so "1" and "2" are seen and deleted, while "3"
  // and "4" are neither.
  store->Select(
      [&](std::uint64_t& id, OfflineItem& item) {
        seen.push_back(item.event);
        store->Delete(id);
        if (seen.size() == 2) stop = true;
      },
      stop);
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Texts(*store), (std::vector<std::string>{"3", "4"}));
}

TEST_F(SqliteRepositoryTest, CallbackExceptionEndsSelectAndLeavesNoStatementOpen) {
  auto store = Open();
  Insert(*store, "x");
  std::atomic<bool> stop{false};
  // The exception must pass through Select with its type unchanged. The calls after it show that
  // the store still works and that the interrupted statement was finalized, since closing would
  // fail otherwise.
  EXPECT_THROW(store->Select([](std::uint64_t&, OfflineItem&) { throw std::runtime_error("refused"); }, stop),
               std::runtime_error);
  store->Clear();
  store.reset();
  EXPECT_TRUE(NoCloseFailure());
}

TEST_F(SqliteRepositoryTest, TextWithAZeroByteIsRefused) {
  auto store = Open();
  // The length is given explicitly because a string made from the literal alone would end at the
  // zero byte and hold just "a".
  OfflineItem item{std::string("a\0b", 3)};
  try {
    store->Insert(item);
    // Ends the test when the insertion raised nothing. An exception of another type is not caught
    // here and fails the test as well.
    FAIL() << "stored";
  } catch (const yzo::ResultCodeException& e) {
    EXPECT_EQ(e.GetResult(), yzo::eInvalidArgument);
  }
  // The refusal comes without a partial row: not even the "a" before the zero byte is stored.
  EXPECT_TRUE(Rows(*store).empty());
}

// The stored text reaches the trace only when the host's filter lets category 1 through.
TEST_F(SqliteRepositoryTest, InsertTraceShowsTheTextOnlyThroughTheFilter) {
  struct Case {
    const char* name;
    int filter;  // -1: none, 0: hides, 1: shows
    bool shown;
  };
  for (const Case& c : {Case{"none", -1, false}, Case{"hides", 0, false}, Case{"shows", 1, true}}) {
    SCOPED_TRACE(c.name);
    // All three cases share the tracer, and a line left by the case before could satisfy or break
    // the checks of this one.
    tracer->Clear();
    refhost::Ref<Filter> filter;
    // Without a filter the reference stays empty and the store gets a null pointer. It then hides
    // the text, just as with a filter that refuses.
    if (c.filter >= 0) filter = refhost::Make<Filter>(c.filter == 1);
    auto store = Open(filter.get());
    Insert(*store, std::string("secret ") + c.name);
    const std::string line = std::string("; event = ") +
                             (c.shown ? std::string("secret ") + c.name : std::string("<sensitive data was hidden>"));
    EXPECT_TRUE(tracer->Contains(line));
    // Looks for the opposite form, so that a trace holding both the text and the placeholder fails
    // too.
    EXPECT_FALSE(tracer->Contains(c.shown ? "<sensitive data was hidden>" : "; event = secret"));
    if (filter) {
      // Exactly one query, for category 1, is expected from opening the store and inserting one
      // row together.
      EXPECT_EQ(filter->categories, std::vector<std::uint32_t>{1});
    }
    store->Clear();
  }
}

TEST_F(SqliteRepositoryTest, GarbageFileAndStaleJournalsAreReplacedByAnEmptyStore) {
  // The journals carry the same garbage as the database. If one were left beside a new database,
  // SQLite would find it there at the next opening, so all three have to go.
  for (const std::wstring name : {L"report.db", L"report.db-wal", L"report.db-shm"}) {
    std::ofstream file(folder / name, std::ios::binary);
    file << std::string(8192, '\x5a') << "not a database";
  }
  auto store = Open();
  EXPECT_TRUE(tracer->Contains(
      "product_connector_facade::connector_reportdb::CreateSqlRepositoryConnection: database corrupt, try recreate "
      "database"));
  // Nothing of it reads as a store: one line says so.
  std::size_t lost = 0;
  // The lines are counted, since a search for the text alone would not notice the loss being
  // reported twice.
  for (const auto& line : tracer->Lines())
    if (line.level == 300 &&
        line.text.find("CreateSqlRepositoryConnection: database cannot be salvaged, rows lost = unknown") !=
            std::string::npos)
      ++lost;
  EXPECT_EQ(lost, 1u);
  EXPECT_FALSE(tracer->Contains("database salvaged"));
  EXPECT_TRUE(Rows(*store).empty());
  Insert(*store, "after recovery");
  store.reset();
  // The first store is closed before this opening, so the row is read from the rebuilt file and no
  // second recovery has emptied it.
  EXPECT_EQ(Texts(*Open()), std::vector<std::string>{"after recovery"});
}

// 300 rows of 200 bytes, about 20 to a page of 4096 bytes, and the store closed.
std::vector<std::string> FillAndClose(const std::function<std::shared_ptr<OfflineRepository>()>& open) {
  std::vector<std::string> texts;
  // This local reference is released on return. When its last connection closes, SQLite copies the
  // write-ahead log into the database file, so damage done to that file afterwards hits the rows.
  auto store = open();
  for (int i = 0; i < 300; ++i) {
    // The number makes each text unique and the letter changes from row to row, so a lost,
    // repeated or swapped row shows in a comparison by index. Row 0 has 198 bytes and row 299 has
    // 200.
    texts.push_back(std::to_string(i) + ":" + std::string(196, static_cast<char>('a' + i % 26)));
    OfflineItem item{texts.back()};
    store->Insert(item);
  }
  return texts;
}

// Damage shows at opening whatever the trace level; what is left of the file is salvaged: the
// rows of the intact pages, in order and unchanged, and a store that goes on from there.
TEST_F(SqliteRepositoryTest, DamagedStoreIsSalvagedAtOpeningWithTracingOff) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> damage;
    // Each page is counted with 21 rows, one more than its usual 20, which keeps the bound low.
    // Three overwritten pages leave at least 300 - 63 = 237 rows; half the file, less two pages,
    // leaves at least 150 - 42 = 108.
    std::size_t atLeast;  // rows of the intact pages
  };
  const Case cases[] = {
      {"later pages overwritten",
       [](const std::filesystem::path& file) {
         const auto size = std::filesystem::file_size(file);
         // Opening for reading and writing keeps the content. With the output flag alone the file
         // would be emptied before the seek.
         std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
         out.seekp(static_cast<std::streamoff>(size - 3 * 4096));
         out << std::string(3 * 4096, '\xff');
       },
       300 - 3 * 21},
      {"cut in half",
       [](const std::filesystem::path& file) {
         // The division and multiplication round down to whole pages. A file of 17 pages, 69,632
         // bytes, is halved to 34,816 and then cut to 8 pages, 32,768 bytes.
         std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2 / 4096 * 4096);
       },
       300 / 2 - 2 * 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tracer->Clear();
    // The case before switched this level off on the shared tracer, so it is switched on again for
    // the filling.
    tracer->EnableLevel(yzo::eTraceInfo, true);
    const std::vector<std::string> texts = FillAndClose([&] { return Open(); });
    c.damage(folder / L"report.db");
    // Both levels go off before the damaged file is opened. Detection must not hang on work done
    // only for tracing, and the two lines looked for below must come out at some other level.
    tracer->EnableLevel(yzo::eTraceInfo, false);
    tracer->EnableLevel(yzo::eTraceDebug, false);
    auto store = Open();
    EXPECT_TRUE(tracer->Contains("database corrupt, try recreate database"));
    EXPECT_TRUE(tracer->Contains("CreateSqlRepositoryConnection: database salvaged, rows kept = "));
    const std::vector<Row> rows = Rows(*store);
    EXPECT_GE(rows.size(), c.atLeast);
    // At least one row has to be missing, or the damage would have hit nothing. It also keeps the
    // index into the texts in range in the loop that follows.
    ASSERT_LT(rows.size(), texts.size());
    // Comparing by the same index demands an unbroken beginning of the original rows: losses may
    // lie only at the end, with no gap and no change of order.
    for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i].text, texts[i]) << i;
    EXPECT_TRUE(tracer->Contains("rows kept = " + std::to_string(rows.size())));
    Insert(*store, "after salvage");
    const std::vector<Row> after = Rows(*store);
    EXPECT_EQ(after.back().text, "after salvage");
    // Numbering goes on above the kept rows after the salvage, so a new row sorts behind them.
    EXPECT_GT(after.back().id, rows.back().id);
    store.reset();
    EXPECT_FALSE(std::filesystem::exists(folder / L"report.db-salvage"));
    // The store is opened once more to show that the salvaged rows and the new one are in the
    // file. The temporary connection ends with the statement, which lets the file be removed for
    // the next case.
    EXPECT_EQ(Texts(*Open()).size(), rows.size() + 1);
    std::filesystem::remove(folder / L"report.db");
  }
}

// Damage met after opening, by a select or an insertion, is handled as at opening: the store is
// rebuilt in place from what is left, and the operation goes on over it.
TEST_F(SqliteRepositoryTest, DamageMetAfterOpeningIsSalvagedInPlace) {
  for (const bool bySelect : {true, false}) {
    SCOPED_TRACE(bySelect ? "select" : "insert");
    tracer->Clear();
    tracer->EnableLevel(yzo::eTraceInfo, false);
    tracer->EnableLevel(yzo::eTraceDebug, false);
    // This store stays open through the damage, unlike in the test before. Its rows may still be
    // in the write-ahead log, so overwriting the database file at this point could miss them.
    auto store = Open();
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) {
      texts.push_back(std::to_string(i) + ":" + std::string(196, static_cast<char>('a' + i % 26)));
      Insert(*store, texts.back());
    }
    // Another connection copies the log into the file, whose last pages are then overwritten.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open16(Path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    {
      const auto size = std::filesystem::file_size(folder / L"report.db");
      std::fstream out(folder / L"report.db", std::ios::binary | std::ios::in | std::ios::out);
      // The last three pages, 12,288 bytes, are overwritten behind the back of the open
      // connection. The block around it closes the stream, so the bytes are written out before the
      // store is used again.
      out.seekp(static_cast<std::streamoff>(size - 3 * 4096));
      out << std::string(3 * 4096, '\xff');
    }
    // In this case the insertion meets the damage and brings about the salvage. The select after
    // it then finds a sound store and hands over each row once.
    if (!bySelect) Insert(*store, "after damage");
    // A select hands over the rows up to the damage, then, after the salvage, starts again over the
    // salvaged store.
    const std::vector<std::string> handed = Texts(*store);
    EXPECT_TRUE(tracer->Contains("SqliteRepository::Salvage: database corrupt, try recreate database: db = report.db"));
    EXPECT_TRUE(tracer->Contains("SqliteRepository::Salvage: database salvaged, rows kept = "));
    std::vector<std::string> salvaged = Texts(*store);
    if (!bySelect) {
      ASSERT_FALSE(salvaged.empty());
      EXPECT_EQ(salvaged.back(), "after damage");
      EXPECT_EQ(handed, salvaged);
      // The new row is taken off so that what remains can be compared with the original texts in
      // both cases.
      salvaged.pop_back();
    }
    // The bound is again 237: 300 rows less three pages of 21.
    EXPECT_GE(salvaged.size(), 300u - 3 * 21);
    ASSERT_LT(salvaged.size(), texts.size());
    EXPECT_EQ(salvaged, std::vector<std::string>(texts.begin(), texts.begin() + salvaged.size()));
    if (bySelect) {
      ASSERT_GT(handed.size(), salvaged.size());
      // In the select case the list holds two passes. If the first gave 230 rows before the damage
      // and the salvage kept 240, then 470 were handed over and the first 230 belong to the first
      // pass. A caller of Select must therefore expect to see rows again.
      const std::size_t before = handed.size() - salvaged.size();
      EXPECT_EQ(std::vector<std::string>(handed.begin(), handed.begin() + before),
                std::vector<std::string>(texts.begin(), texts.begin() + before));
      EXPECT_EQ(std::vector<std::string>(handed.begin() + before, handed.end()), salvaged);
    }
    store.reset();
    std::filesystem::remove(folder / L"report.db");
  }
}

// A store made without incremental vacuum is rebuilt once at opening, keeping its rows, so that
// its compaction too can run beside a select.
TEST_F(SqliteRepositoryTest, AStoreMadeBeforeGetsIncrementalVacuumAndKeepsItsRows) {
  sqlite3* made = nullptr;
  ASSERT_EQ(sqlite3_open16(Path().c_str(), &made), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(made,
                         "PRAGMA journal_mode = WAL; CREATE TABLE report(id INTEGER PRIMARY KEY AUTOINCREMENT, event "
                         "TEXT); INSERT INTO report(event) VALUES ('kept 1'), ('kept 2');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(made);
  // Opening does the rebuilding, and the store is released at once so that the file can be
  // examined through a plain connection.
  Open().reset();
  ASSERT_EQ(sqlite3_open16(Path().c_str(), &made), SQLITE_OK);
  int mode = -1;
  const auto readMode = [](void* out, int, char** values, char**) {
    *static_cast<int*>(out) = std::atoi(values[0]);
    // Any other value would make sqlite3_exec stop and report SQLITE_ABORT.
    return 0;
  };
  ASSERT_EQ(sqlite3_exec(made, "PRAGMA auto_vacuum;", readMode, &mode, nullptr), SQLITE_OK);
  sqlite3_close(made);
  // SQLite reports 0 for none, 1 for full and 2 for incremental.
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(Texts(*Open()), (std::vector<std::string>{"kept 1", "kept 2"}));
}

TEST_F(SqliteRepositoryTest, AFileThatCannotBeDeletedFailsWithTheDeletionsResult) {
  const std::filesystem::path path = folder / L"report.db";
  { std::ofstream(path, std::ios::binary) << std::string(4096, 'x'); }
  // Held open without delete sharing, as another process might.
  HANDLE held =
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Others may read and write the file, so SQLite still gets to see that it is no database. Only
  // the deletion fails, and its Windows error is what the caller receives, not SQLite's complaint
  // about the content.
  EXPECT_EQ(OpenFailure(Path()), windows_helpers::Win32FailureToResult(ERROR_SHARING_VIOLATION));
  ::CloseHandle(held);
}

TEST_F(SqliteRepositoryTest, MissingFolderFailsAsCannotOpenWithoutDeletion) {
  // SQLite creates a missing file but not a missing folder. The error says nothing about damage,
  // so the recovery that deletes files must not start.
  EXPECT_EQ(OpenFailure(Path(L"missing\\report.db")), sqlite_helpers::SqliteResult(SQLITE_CANTOPEN));
  EXPECT_FALSE(tracer->Contains("database corrupt"));
}

TEST_F(SqliteRepositoryTest, BusyDatabaseIsRetriedTenTimesThenFails) {
  auto store = Open();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open16(Path().c_str(), &other), SQLITE_OK);
  // The other connection holds the write lock until its rollback, so every attempt of the store to
  // write meets SQLITE_BUSY, the 5 in the trace.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
  // If the insertion raised nothing, this value would remain and the comparison below would fail.
  yzo::result_t result = yzo::eOk;
  try {
    Insert(*store, "blocked");
  } catch (...) {
    result = yzo::CurrentExceptionToResult();
  }
  EXPECT_TRUE(result == sqlite_helpers::SqliteResult(SQLITE_BUSY)) << std::hex << result;
  EXPECT_TRUE(tracer->Contains("sqlite3_blocking_call: call finished with result = 5, repeat 9"));
  // With the line above this fixes the last attempt: number 9 was made and number 10 was not.
  EXPECT_FALSE(tracer->Contains("repeat 10"));
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  Insert(*store, "free again");
  // The refused text must not appear later: once the lock is gone, only the new row is stored,
  // through the same connection.
  EXPECT_EQ(Texts(*store), std::vector<std::string>{"free again"});
}

// At the bound the oldest rows go, not all of them: the newest stay, and the file gets under it.
TEST_F(SqliteRepositoryTest, FullStoreDropsItsOldestRows) {
  auto store = Open();
  tracer->EnableLevel(yzo::eTraceDebug, false);
  const std::string chunk(64 * 1024, 'r');
  int inserted = 0;
  while (!tracer->Contains("database size reached limit")) {
    // The bound is 5,242,880 bytes, or 80 chunks of 65,536, so the limit should be met well before
    // 200 insertions. The check keeps the loop from running forever if it never is.
    ASSERT_LT(inserted, 200);
    Insert(*store, std::to_string(inserted++) + chunk);
  }
  const std::vector<Row> rows = Rows(*store);
  ASSERT_FALSE(rows.empty());
  EXPECT_LT(rows.size(), static_cast<std::size_t>(inserted));
  // Dropping must be partial: more than half of everything inserted is still there, so reaching
  // the bound does not cost the bulk of the stored rows.
  EXPECT_GT(rows.size(), static_cast<std::size_t>(inserted) / 2);
  // The row whose insertion met the bound is itself kept, while row 0, the oldest, is gone.
  EXPECT_EQ(rows.back().text, std::to_string(inserted - 1) + chunk);
  EXPECT_NE(rows.front().text, std::to_string(0) + chunk);
  EXPECT_TRUE(tracer->Contains("database size reached limit: db = report.db; max size = 5242880 bytes"));
  EXPECT_TRUE(tracer->Contains("; dropped oldest items = "));
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_GT(rows[i].id, rows[i - 1].id);
}

// The bound reached while a replay's select runs: compaction cannot wait for the select, and no
// insertion fails for it; the file is under the bound again once the select has ended.
TEST_F(SqliteRepositoryTest, InsertsAtTheBoundDuringARunningSelectAreAllStored) {
  auto store = Open();
  tracer->EnableLevel(yzo::eTraceDebug, false);
  const std::string chunk(64 * 1024, 's');
  // These 60 rows take about 3.9 million bytes, leaving room for some 20 more chunks. The bound is
  // thus met inside the callback and not before the select.
  for (int i = 0; i < 60; ++i) Insert(*store, "old " + std::to_string(i) + chunk);
  std::vector<std::string> during;
  std::atomic<bool> stop{false};
  store->Select(
      [&](std::uint64_t&, OfflineItem&) {
        // All insertions happen during the first callback. For later rows it returns at once, or
        // the rows added here could feed further insertions.
        if (!during.empty()) return;
        // Up to the insertion that compacts: the file then is under the bound again.
        while (!tracer->Contains("dropped oldest items")) {
          // Leaves only the callback when it fails, since the assertion returns from the lambda;
          // the checks after the select still run.
          ASSERT_LT(during.size(), 100u);
          during.push_back("new " + std::to_string(during.size()) + chunk);
          Insert(*store, during.back());
        }
      },
      stop);
  EXPECT_TRUE(tracer->Contains("database size reached limit"));
  std::vector<std::string> texts = Texts(*store);
  ASSERT_GE(texts.size(), during.size());
  // Old rows may have been dropped, so only the tail is compared. It must hold exactly the rows
  // inserted during the select, in order; the size check before it keeps the iterator arithmetic
  // valid.
  texts.erase(texts.begin(), texts.end() - static_cast<std::ptrdiff_t>(during.size()));
  EXPECT_EQ(texts, during);
  // The size is measured after closing, when the log has been brought into the database file and
  // no longer hides part of the data.
  store.reset();
  EXPECT_LT(std::filesystem::file_size(folder / L"report.db"),
            product_connector_facade::connector_reportdb::kOfflineStoreMaxSize);
}

// The write-ahead log stays within a quarter of the store's bound at every moment, not only after
// a checkpoint.
TEST_F(SqliteRepositoryTest, WriteAheadLogStaysWithinAQuarterOfTheBound) {
  auto store = Open();
  tracer->EnableLevel(yzo::eTraceInfo, false);
  tracer->EnableLevel(yzo::eTraceDebug, false);
  const std::string text(260, 'w');
  std::uintmax_t largest = 0;
  // The texts add up to 2.6 million bytes, below the store's bound. In the log, though, each
  // separate insertion writes at least one whole page, so a log that never started over would pass
  // 40 million bytes.
  for (int i = 0; i < 10000; ++i) {
    Insert(*store, text);
    // Sampled 40 times while the store is open, since the log is normally removed on closing.
    if (i % 250 == 0) largest = std::max(largest, std::filesystem::file_size(folder / L"report.db-wal"));
  }
  // Shows that a log in use was measured; a size of 0 in each sample would satisfy the upper bound
  // without proving anything.
  EXPECT_GT(largest, 0u);
  // A quarter of 5,242,880 is 1,310,720 bytes.
  EXPECT_LE(largest, product_connector_facade::connector_reportdb::kOfflineStoreMaxSize / 4);
}

}  // namespace
