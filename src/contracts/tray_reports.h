#pragma once
// What the tray and the main window call to read report tables: the reports facade that opens
// cursors, and the cursor. Row positions on the cursor count from 1.
#include <cstdint>

#include "contracts/report_storage.h"
#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace product::facade::tray {

// The rows of one session of a session-grouped cursor.
struct ReportSessionInfo {
  std::uint32_t sessionId;
  std::uint32_t startRowid;  // the smallest row id of the session's rows
  std::uint32_t count;
};
static_assert(sizeof(ReportSessionInfo) == 12);

struct ITrayReportCursor : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xa5e76b42;
  // Appends one record per session; only for a cursor grouped by session.
  virtual yzo::result_t GetSessionsInfo(yzo::types::vector_t<ReportSessionInfo>& sessions) = 0;
  // A count above 0xFFFFFFFF is given as 0xFFFFFFFF.
  virtual yzo::result_t GetRowCount(std::uint32_t* count) = 0;
  virtual yzo::result_t GetRowCount64(std::uint64_t* count) = 0;
  virtual yzo::result_t GetRows(ReportRows& rows, std::uint32_t offset, std::uint32_t count) = 0;
  // count rows from position offset on (fewer at the end of the table).
  virtual yzo::result_t GetRows64(ReportRows& rows, std::uint64_t offset, std::uint64_t count) = 0;
  virtual yzo::result_t GetMainRowid(std::uint64_t index, std::int64_t* mainRowid) = 0;
  // 0x80000065 for an index above 0xFFFFFFFF.
  virtual yzo::result_t GetIndexByMainRowid(std::int64_t mainRowid, std::uint32_t* index) = 0;
  virtual yzo::result_t GetIndexByMainRowid64(std::int64_t mainRowid, std::int64_t* index) = 0;
  // The earliest and latest "dateTime" of the whole table, whatever the filter; 0x8000004c, with
  // both left as they were, when it has none.
  virtual yzo::result_t GetMinMaxDateTime(std::int64_t* min, std::int64_t* max) = 0;
  // Opens the rows the filter selects, in its order; the first call must come before any read.
  virtual yzo::result_t SetFilter(const ReportFilter& filter) = 0;
  virtual yzo::result_t IsDirty(bool* dirty) = 0;
  // Not implemented: answers 0x80000043.
  virtual yzo::result_t Reserved12() = 0;
};

// Report events for the trays; nothing raises them yet. The id is ours.
struct ITrayReportsEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x7c1d4e93;
};

struct ITrayReportsEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xcca2fd06;
  virtual yzo::result_t Subscribe(ITrayReportsEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(ITrayReportsEvents* subscriber) = 0;
};

struct ITrayReportsFacade : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x3c7f4fcc;
  // A new cursor over the table's columns, holding one reference for the caller.
  virtual yzo::result_t CreateCursor(const yzo::types::basic_string_t<char16_t>& tableName,
                                     const yzo::types::vector_t<yzo::types::basic_string_t<char16_t>>& columnNames,
                                     ITrayReportCursor** cursor, bool groupedBySession) = 0;
};

}  // namespace product::facade::tray
