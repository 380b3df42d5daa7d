#pragma once
// The host's report storage as the tray facade reads it: the records of a cursor request and of
// the rows that come back, the query service, the cursor factory and the cursors it opens. Texts
// are narrow framework strings holding UTF-8; the field order of every record is fixed.
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/variant.h"
#include "yzo/types/vector.h"

namespace product::facade::tray {

using report_text_t = yzo::types::basic_string_t<char>;
using report_texts_t = yzo::types::vector_t<report_text_t>;

// One sort term: direction 0 is ascending, any other value descending; an empty collation is the
// storage's default.
struct OrderTerm {
  report_text_t column;
  std::uint32_t direction = 0;
  report_text_t collation;
};

// A row condition that only the storage interprets: the module copies it and never reads it.
struct FilterExpression {
  report_text_t text;
  report_texts_t names;
  yzo::types::vector_t<yzo::types::variant_t> values;
};

// What a client sets on its report cursor.
struct ReportFilter {
  OrderTerm order;
  FilterExpression filter;
};

// The request for a host cursor: the columns to read in their order, the table, the condition,
// the sort terms (most significant first) and the grouping columns.
struct CursorQuery {
  report_texts_t columns;
  report_text_t table;
  FilterExpression filter;
  yzo::types::vector_t<OrderTerm> order;
  report_texts_t groups;
};

// Rows as the storage returns them: the names of the result's columns, then each row's cells in
// the order of the query's columns. A cell of type code 0 is an SQL NULL; an integer cell holds a
// 64-bit value (type code 6).
struct ReportRows {
  report_texts_t columns;
  yzo::types::vector_t<yzo::types::vector_t<yzo::types::variant_t>> rows;
};

}  // namespace product::facade::tray

// A host cursor over the rows a CursorQuery selects. Positions of GetRows are 0-based, first up
// to, not including, end; indexes of the row-id look-ups are 1-based.
struct IReportDbCursor : yzo::IObject {
  // The module reaches cursors only through the factory; this id is ours.
  static constexpr yzo::iid_t iid = 0x5b0e2c71;
  virtual yzo::result_t GetRowCount(std::uint64_t* count) = 0;
  // Fewer rows than asked near the end; 0x8000006a when the cursor must be opened anew.
  virtual yzo::result_t GetRows(std::uint64_t first, std::uint64_t end, product::facade::tray::ReportRows& rows) = 0;
  virtual yzo::result_t Reserved3() = 0;
  virtual yzo::result_t GetMainRowid(std::uint64_t index, std::int64_t* mainRowid) = 0;
  // 0x8000004c when the row is not in the cursor.
  virtual yzo::result_t GetIndexByMainRowid(std::int64_t mainRowid, std::int64_t* index) = 0;
  // One row per value of the group column among the cursor's rows: that value, then one cell per
  // function ("MIN": the group's smallest row id, "COUNT": its number of rows).
  virtual yzo::result_t GetAggregates(const product::facade::tray::report_text_t& groupColumn,
                                      const product::facade::tray::report_texts_t& functions,
                                      product::facade::tray::ReportRows& rows) = 0;
  virtual yzo::result_t Reserved7() = 0;
  // Whether the rows changed since the cursor was opened.
  virtual yzo::result_t IsDirty(bool* dirty) = 0;
};

// Runs one read-only SQL query against the report storage.
struct IReportQueryService : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x41367567;
  virtual yzo::result_t Query(const product::facade::tray::report_text_t& query,
                              product::facade::tray::ReportRows& result) = 0;
};

struct IReportCursorFactory : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x6cf38820;
  // On success *cursor holds one reference for the caller.
  virtual yzo::result_t CreateCursor(const product::facade::tray::CursorQuery& query, IReportDbCursor** cursor) = 0;
};
