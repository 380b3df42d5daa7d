#pragma once
// product::facade::tray::TrayReportsFacade: opens report cursors for the tray and the main window
// and offers a subscription to report events, which nothing raises yet.
#include "contracts/tray_reports.h"
#include "yzo/event_dispatcher.h"
#include "yzo/object.h"

namespace product::facade::tray {

class TrayReportsFacade
    : public yzo::object::Combine<yzo::object::Ifaces<ITrayReportsFacade>,
                                  yzo::EventDispatcher2<ITrayReportsEventsSubscription, ITrayReportsEvents>>,
      private yzo::ComponentServices {
 public:
  explicit TrayReportsFacade(yzo::IServiceLocator* locator);

  // An independent cursor over the table; the caller owns its one reference. An empty column
  // list or a failing cursor construction gives no cursor.
  yzo::result_t CreateCursor(const yzo::types::basic_string_t<char16_t>& tableName,
                             const yzo::types::vector_t<yzo::types::basic_string_t<char16_t>>& columnNames,
                             ITrayReportCursor** cursor, bool groupedBySession) override;
};

}  // namespace product::facade::tray
