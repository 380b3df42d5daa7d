#pragma once
// The administration connector's report path: the product hands each report event to the
// connector's mediator (IConnectorHandler), which passes it with its localized description to the
// handler that the connector sets (IConnectorReportEventHandlerSetter), or keeps it offline.
#include "yzo/anyptr.h"
#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"

namespace product::facade {

// The target of report events: the connector's own handler, or the module's offline store.
struct IConnectorReportEventHandler : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x8e3a30c7;
  // event holds a ReportEventDetails record; a failure means the handler did not take the event.
  virtual yzo::result_t OnReport(const yzo::anyptr& event, const yzo::types::basic_string_t<char16_t>& description) = 0;
};

struct IConnectorReportEventHandlerSetter : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xa2dfe3b7;
  // The connector's handler while it is connected; null when it is not.
  virtual yzo::result_t Set(IConnectorReportEventHandler* handler) = 0;
};

}  // namespace product::facade

namespace product::subsystem::reporting {

struct IConnectorHandler : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xa89f0aae;
  // One report event of the product: a yzo::anyptr holding a ReportEventDetails record.
  virtual yzo::result_t Handle(const yzo::anyptr& event) = 0;
};

}  // namespace product::subsystem::reporting
