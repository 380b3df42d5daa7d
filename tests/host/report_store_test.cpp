/*
 * Checks which filter conditions and which SQL statements the report store accepts, and what they
 * return. Each test starts with a fresh "log" table of four rows. Conditions go through the Select
 * helper, which builds a cursor query and counts its rows, while whole statements go to the
 * store's query service. Refused input must leave the table intact, so both tests count its rows
 * again at the end.
 */
#include "host/product/report_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using product::facade::tray::CursorQuery;
using product::facade::tray::report_text_t;
using product::facade::tray::ReportRows;
using yzo::types::variant_t;

class ReportStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store->CreateTable("log", {{"kind", "INTEGER"}, {"name", "TEXT"}});
    for (const auto& [kind, name] :
         std::vector<std::pair<std::int64_t, std::string>>{{1, "alpha"}, {2, "beta"}, {2, "gamma"}, {3, "delta"}})
      store->Insert("log", {"kind", "name"}, {kind, name});
  }

  // The rows a cursor over "log" with the condition selects, or the creation's result.
  yzo::result_t Select(const char* condition, std::vector<std::pair<const char*, variant_t>> values,
                       std::uint64_t& count) {
    CursorQuery query;
    query.table = report_text_t("log");
    query.columns.push_back(report_text_t("name"));
    query.order.push_back({report_text_t("kind"), 0, report_text_t()});
    query.filter.text = report_text_t(condition);
    // Names and values are parallel lists matched by index, so they must be pushed together.
    for (auto& [name, value] : values) {
      query.filter.names.push_back(report_text_t(name));
      query.filter.values.push_back(value);
    }
    IReportDbCursor* cursor = nullptr;
    const yzo::result_t r = store->CreateCursor(query, &cursor);
    // A refused query gives no cursor to count or release.
    if (r != 0) return r;
    const yzo::result_t counted = cursor->GetRowCount(&count);
    // The cursor is released before the count's result is returned, so a failed count does not
    // leak it.
    cursor->Release();
    return counted;
  }

  refhost::Ref<refhost::ReportStore> store = refhost::Make<refhost::ReportStore>();
};

TEST_F(ReportStoreTest, ConditionsOfTheGrammarBecomeBoundSqlAndOthersAreRefused) {
  const variant_t two = variant_t::scalar<std::int64_t>(6, 2);
  const variant_t pattern(yzo::types::basic_string_t<char>("%ta"));
  // The parameter k is 2 and p is "%ta", which matches beta and delta. In the second case, KIND <>
  // 2 leaves alpha and delta, and the negated LIKE then drops delta, giving 1. The case of
  // keywords and column names does not matter.
  const struct {
    const char* condition;
    std::uint64_t rows;  // ~0: refused
  } cases[] = {
      {"", 4},
      {"kind = :k", 2},
      {"KIND <> :k and not (name like :p)", 1},
      {"kind > :k OR name LIKE :p", 2},
      {"\"name\" IS NOT NULL", 4},
      {"name IS NULL", 0},
      {"((kind >= :k))", 3},
      // Not of the grammar: refused, never pasted into SQL.
      {"kind = 2", ~0ull},
      {"kind = :k; DROP TABLE log", ~0ull},
      {"kind = :k) OR (1 = :k", ~0ull},
      {"kind = :unknown", ~0ull},
      {"nosuch = :k", ~0ull},
      {"kind = :k --", ~0ull},
      {"kind", ~0ull},
      {"(kind = :k", ~0ull},
  };
  for (const auto& c : cases) {
    std::uint64_t count = 0;
    // Both parameters are passed each time, so a condition that leaves one unused must still be
    // accepted.
    const yzo::result_t r = Select(c.condition, {{"k", two}, {"p", pattern}}, count);
    if (c.rows == ~0ull) {
      EXPECT_EQ(r, yzo::eInvalidArgument) << c.condition;
    } else {
      EXPECT_EQ(r, 0u) << c.condition;
      EXPECT_EQ(count, c.rows) << c.condition;
    }
  }
  // The parentheses balance, so it is the depth that is refused: two levels pass above, 200 do
  // not.
  std::string deep(200, '(');
  std::uint64_t count = 0;
  EXPECT_EQ(Select((deep + "kind = :k" + std::string(200, ')')).c_str(), {{"k", two}}, count), yzo::eInvalidArgument);
  EXPECT_EQ(Select("kind = :k", {{"k", two}}, count), 0u) << "the table is still there";
}

TEST_F(ReportStoreTest, TheQueryServiceRunsOneReadOnlyStatement) {
  ReportRows rows;
  // The view can be queried although SetUp creates only the table.
  ASSERT_EQ(store->Query(report_text_t("SELECT COUNT(*), MAX(\"name\") FROM \"log_en_View\""), rows), 0u);
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(rows.rows[0][0].raw_value<std::int64_t>(), 4);
  EXPECT_EQ(rows.rows[0][1].get_if<yzo::types::basic_string_t<char>>()->view(), "gamma");
  EXPECT_EQ(store->Query(report_text_t("DELETE FROM log"), rows), yzo::eAccessDenied);
  EXPECT_EQ(store->Query(report_text_t("SELECT 1; DELETE FROM log"), rows), yzo::eAccessDenied);
  // A readable statement that fails on a missing table gives a different code from a statement
  // that is denied.
  EXPECT_EQ(store->Query(report_text_t("SELECT * FROM nowhere"), rows), 0xA0820001u);
  ASSERT_EQ(store->Query(report_text_t("SELECT COUNT(*) FROM log"), rows), 0u);
  // Still four rows, so neither DELETE ran, not even the one placed behind a harmless SELECT.
  EXPECT_EQ(rows.rows[0][0].raw_value<std::int64_t>(), 4);
  // The log of queries includes the two denied statements and the failed one, not just the two
  // that succeeded.
  EXPECT_EQ(store->Queries().size(), 5u);
}

}  // namespace
