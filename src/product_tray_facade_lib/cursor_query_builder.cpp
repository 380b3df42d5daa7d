/*
 * Builds a CursorQuery from a table, its columns and a client's filter, and has the host's
 * IReportCursorFactory open a cursor over it. Failures leave Open as exceptions, so a returned
 * pointer is never null. The trace operator writes a filter's order but only a placeholder for its
 * condition.
 */
#include "product_tray_facade_lib/cursor_query_builder.h"

#include "yzo/check.h"

namespace product::facade::tray {
namespace {

constexpr char kSource[] = "cursor_query_builder";
constexpr std::uint32_t kLineCreateCursor = 119;
constexpr char kSessionColumn[] = "sessionId";

}  // namespace

yzo::intrusive_ptr<IReportDbCursor> CursorQueryBuilder::Open(const report_text_t& table, const report_texts_t& columns,
                                                             bool groupedBySession, const ReportFilter& filter) {
  // Order and groups are appended to below, so without this reset a second Open would keep the
  // earlier call's terms.
  m_query = CursorQuery();
  m_query.columns = columns;
  m_query.table = table;
  m_query.filter = filter.filter;
  if (groupedBySession) {
    // Placed ahead of the filter's own order, which therefore sorts only within one session.
    m_query.order.push_back(OrderTerm{report_text_t(kSessionColumn), 0, report_text_t()});
    m_query.groups.push_back(report_text_t(kSessionColumn));
  }
  m_query.order.push_back(filter.order);

  const auto factory = yzo::GetInterface<IReportCursorFactory>(m_locator.get());
  IReportDbCursor* cursor = nullptr;
  YZO_CHECK_RESULT_AT(kSource, kLineCreateCursor, factory->CreateCursor(m_query, &cursor));
  // A factory that answers success without a cursor opened nothing.
  YZO_CHECK_AT(kSource, kLineCreateCursor, cursor != nullptr);
  // Takes over the reference that came with the cursor, without adding another.
  return yzo::intrusive_ptr<IReportDbCursor>::attach(cursor);
}

yzo::TraceStream& operator<<(yzo::TraceStream& s, const ReportFilter& filter) noexcept {
  return s << "tray::ReportFilter:"
           << "\norder= "
           << "OrderTerm:"
           << "\ncolumn= " << filter.order.column
           << "\ndirection= " << (filter.order.direction == 0 ? "Ascending" : "Descending")
           << "\ncollation= " << filter.order.collation << "\nfilter= "
           << "NOT IMPLEMENTED";
}

}  // namespace product::facade::tray
