/*
 * Opens report cursors on request: it checks the output pointer and the column list, builds a
 * cursor from the table name, the columns and the grouping flag, and hands its reference to the
 * caller. The facade keeps no record of the cursors it has given out.
 */
#include "product_tray_facade_lib/tray_reports_facade.h"

#include <string>

#include "product_tray_facade_lib/report_cursor.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {

constexpr char kSource[] = "tray_reports_facade_impl";
constexpr std::uint32_t kLineNoColumns = 381;
constexpr char kConstructor[] = "[product::facade::tray::TrayReportsFacade::TrayReportsFacade]: ";
constexpr char kCreateCursor[] = "[product::facade::tray::TrayReportsFacade::CreateCursor]: ";

}  // namespace

TrayReportsFacade::TrayReportsFacade(yzo::IServiceLocator* locator) : yzo::ComponentServices(locator) {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kConstructor << "call";
}

yzo::result_t TrayReportsFacade::CreateCursor(
    const yzo::types::basic_string_t<char16_t>& tableName,
    const yzo::types::vector_t<yzo::types::basic_string_t<char16_t>>& columnNames, ITrayReportCursor** cursor,
    bool groupedBySession) {
  return yzo::CallWithBoundary(GetTracer(), kCreateCursor, [&] {
    const yzo::TraceScope<yzo::eTraceInfo> scope(
        GetTracer(), u"[product::facade::tray::TrayReportsFacade::CreateCursor]: tableName = " +
                         std::u16string(tableName.view()) + u", seesion = " + (groupedBySession ? u"1" : u"0"));
    // Tested before anything is built, because the new cursor is stored through this pointer.
    if (!cursor) return yzo::eInvalidArgument;
    // Runs before the cursor is made, so a call with no columns leaves *cursor as the caller set
    // it.
    YZO_CHECK_AT(kSource, kLineNoColumns, !columnNames.empty());
    *cursor = yzo::MakeSimpleObject<ReportCursor>(GetLocator(), tableName, columnNames, groupedBySession).detach();
    return yzo::eOk;
  });
}

}  // namespace product::facade::tray
