#pragma once
// Turns a report cursor's table, columns, session grouping and a client's filter into one request
// of the host's report storage and opens a host cursor over it. The filter's condition is copied
// as it is: the storage alone gives it a meaning.
#include "contracts/report_storage.h"
#include "yzo/object.h"
#include "yzo/trace.h"

namespace product::facade::tray {

class CursorQueryBuilder {
 public:
  explicit CursorQueryBuilder(yzo::IServiceLocator* locator) noexcept : m_locator(locator) {}
  CursorQueryBuilder(const CursorQueryBuilder&) = delete;
  CursorQueryBuilder& operator=(const CursorQueryBuilder&) = delete;

  // A host cursor with one reference. A session-grouped query sorts by "sessionId" first and
  // groups by it. A missing factory throws yzo::GetInterfaceException, a failing one
  // yzo::CheckResultFailedException with its result.
  yzo::intrusive_ptr<IReportDbCursor> Open(const report_text_t& table, const report_texts_t& columns,
                                           bool groupedBySession, const ReportFilter& filter);

 private:
  yzo::intrusive_ptr<yzo::IServiceLocator> m_locator;
  CursorQuery m_query;
};

// The filter's trace form; the condition itself is never written out.
yzo::TraceStream& operator<<(yzo::TraceStream& s, const ReportFilter& filter) noexcept;

}  // namespace product::facade::tray
