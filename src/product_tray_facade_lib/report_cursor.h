#pragma once
// product::facade::tray::ReportCursor: a client's cursor over one report table. It owns no rows:
// each SetFilter opens a host cursor through the query builder, reads go to that host cursor,
// and the session ranges and the table's date range are asked of the report storage directly.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "contracts/report_storage.h"
#include "contracts/tray_reports.h"
#include "yzo/object.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace product::facade::tray {

class ReportCursor final : public yzo::SimpleObjectBase<ITrayReportCursor>, private yzo::ComponentServices {
 public:
  // Converts the names to UTF-8 and takes the report query service; a name that does not convert
  // or a missing service throws yzo::CheckResultFailedException.
  ReportCursor(yzo::IServiceLocator* locator, const yzo::types::basic_string_t<char16_t>& tableName,
               const yzo::types::vector_t<yzo::types::basic_string_t<char16_t>>& columnNames, bool groupedBySession);
  ~ReportCursor() override;

  yzo::result_t GetSessionsInfo(yzo::types::vector_t<ReportSessionInfo>& sessions) override;
  yzo::result_t GetRowCount(std::uint32_t* count) override;
  yzo::result_t GetRowCount64(std::uint64_t* count) override;
  yzo::result_t GetRows(ReportRows& rows, std::uint32_t offset, std::uint32_t count) override;
  yzo::result_t GetRows64(ReportRows& rows, std::uint64_t offset, std::uint64_t count) override;
  yzo::result_t GetMainRowid(std::uint64_t index, std::int64_t* mainRowid) override;
  yzo::result_t GetIndexByMainRowid(std::int64_t mainRowid, std::uint32_t* index) override;
  yzo::result_t GetIndexByMainRowid64(std::int64_t mainRowid, std::int64_t* index) override;
  yzo::result_t GetMinMaxDateTime(std::int64_t* min, std::int64_t* max) override;
  yzo::result_t SetFilter(const ReportFilter& filter) override;
  yzo::result_t IsDirty(bool* dirty) override;
  yzo::result_t Reserved12() override;

 private:
  // Runs body inside the method boundary and a level-700 scope named by context, the table and
  // the arguments.
  template <class F>
  yzo::result_t Scoped(const char* context, std::string_view arguments, F&& body);
  // The host cursor with a reference of the caller's; throws before the first SetFilter.
  yzo::intrusive_ptr<IReportDbCursor> BaseCursor();
  // One aggregate of a column over the whole localized view of the table.
  yzo::types::variant_t GetTableAttribute(const char* function, const char* column);

  yzo::intrusive_ptr<IReportQueryService> m_queryService;
  // Guards only the base cursor pointer; never held across a host call.
  SRWLOCK m_lock = SRWLOCK_INIT;
  yzo::intrusive_ptr<IReportDbCursor> m_baseCursor;
  report_text_t m_tableName;
  report_texts_t m_columnNames;
  const bool m_groupedBySession;
  // The client's own text of the table name, for the method scopes.
  std::u16string m_tableNameForTrace;
};

}  // namespace product::facade::tray
