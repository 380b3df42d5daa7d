// A host process that the crash test kills: it loads ovalune.dll into the reference host, makes the
// report event mediator over the offline store named on its command line and hands it report
// events, numbered by their task id from 1 on, with no connector set; after each event that
// Handle took it writes the event's number on a line of its own to stdout. It stops at the
// count given as the second argument, when its reader has gone (a write fails), or when killed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "contracts/connector_reports.h"
#include "host/host.h"
#include "host/module.h"
#include "reporting/report_localization/service_description.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return std::fputs("usage: offline_insert_child <store> <count>\n", stderr), 2;
  refhost::Host host;
  host.tracer().EnableLevel(yzo::eTraceInfo, false);
  host.tracer().EnableLevel(yzo::eTraceDebug, false);
  host.environment().Set(u"ConnectorReportOfflineDb", reinterpret_cast<const char16_t*>(argv[1]));
  using report_localization::DescriptionEventDetails;
  host.records().Register(&report_localization::ReportRecord<DescriptionEventDetails>::descriptor);

  refhost::Module module;
  const auto answer = module.GetFactory(&host.locator(), 0xa542c7ee);
  refhost::Ref<product::subsystem::reporting::IConnectorHandler> mediator;
  if (!answer.factory ||
      answer.factory->CreateInstance(&host.locator(), product::subsystem::reporting::IConnectorHandler::iid,
                                     mediator.put_void()) != yzo::eOk)
    return std::fputs("offline_insert_child: no mediator\n", stderr), 1;
  const long count = std::wcstol(argv[2], nullptr, 10);
  for (long i = 1; i <= count; ++i) {
    DescriptionEventDetails record;
    record.eventId = eNotify_Product_IntegrityCheckWarning;
    record.taskId = static_cast<enTaskID>(i);
    record.description = u"stored before the crash";
    if (mediator->Handle(report_localization::MakeReportEvent(record)) != yzo::eOk)
      return std::fprintf(stderr, "offline_insert_child: event %ld refused\n", i), 1;
    if (std::printf("%ld\n", i) < 0 || std::fflush(stdout) != 0) return 3;
  }
  return 0;
}
