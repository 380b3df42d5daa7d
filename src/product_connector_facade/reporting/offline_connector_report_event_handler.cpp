#include "product_connector_facade/reporting/offline_connector_report_event_handler.h"

#include <windows.h>

#include <new>
#include <utility>

#include "contracts/offline_report_record.h"
#include "product_connector_facade/reporting/record_text_serializer.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/thread.h"
#include "yzo/trace.h"

namespace product_connector_facade {

namespace {

constexpr char kSource[] = "offline_connector_report_event_handler";

using product::facade::IConnectorReportEventHandler;

constexpr char kOnReport[] = "product_connector_facade::OfflineConnectorReportEventHandler::OnReport: ";
constexpr char kSendEventsAsync[] = "product_connector_facade::OfflineConnectorReportEventHandler::SendEventsAsync: ";
constexpr char kStop[] = "product_connector_facade::OfflineConnectorReportEventHandler::Stop: ";
constexpr char kStopAsync[] = "product_connector_facade::OfflineConnectorReportEventHandler::StopAsync: ";
constexpr char kClear[] = "product_connector_facade::OfflineConnectorReportEventHandler::Clear: ";
constexpr char kReplay[] = "product_connector_facade::OfflineConnectorReportEventHandler::Replay: ";

}  // namespace

// The replay as a module thread runs it. It holds a reference to the handler: the handler's last
// reference may go on the replay thread itself (a target that drops it from inside OnReport), and
// the pass must not outlive the handler it runs in.
class OfflineConnectorReportEventHandler::ReplayWork final : public yzo::SimpleObjectBase<yzo::IRunnable> {
 public:
  ReplayWork(yzo::intrusive_ptr<OfflineConnectorReportEventHandler> handler,
             yzo::intrusive_ptr<IConnectorReportEventHandler> target) noexcept
      : m_handler(std::move(handler)), m_target(std::move(target)) {}
  yzo::result_t Run() override {
    m_handler->Replay(std::move(m_target));
    return yzo::eOk;
  }

 private:
  yzo::intrusive_ptr<OfflineConnectorReportEventHandler> m_handler;
  yzo::intrusive_ptr<IConnectorReportEventHandler> m_target;
};

OfflineConnectorReportEventHandler::OfflineConnectorReportEventHandler(yzo::IServiceLocator* locator, Store store)
    : yzo::ComponentServices(locator), m_store(std::move(store)) {
  YZO_CHECK(m_store != nullptr);
}

OfflineConnectorReportEventHandler::~OfflineConnectorReportEventHandler() { Stop(); }

yzo::result_t OfflineConnectorReportEventHandler::OnReport(const yzo::anyptr& event,
                                                           const yzo::types::basic_string_t<char16_t>& description) {
  return yzo::CallWithBoundary<yzo::eTraceDebug>(GetTracer(), kOnReport, [&] {
    OfflineReportRecord record;
    record.event = event;
    record.description = description;
    connector_reportdb::OfflineItem item{SerializeRecord(GetLocator(), record)};
    m_store->Insert(item);
  });
}

void OfflineConnectorReportEventHandler::JoinReplay() {
  m_stop = true;
  // The handler's last reference can go on the replay thread after its pass: the thread is not
  // waited for then, it only ends.
  m_thread.Join();
  m_stop = false;
}

yzo::result_t OfflineConnectorReportEventHandler::SendEventsAsync(IConnectorReportEventHandler* target) {
  return yzo::CallWithBoundary<yzo::eTraceDebug>(GetTracer(), kSendEventsAsync, [&]() -> yzo::result_t {
    YZO_CHECK(target != nullptr);
    // The replay thread cannot end itself and start its successor.
    if (IsReplayThread()) return yzo::eInvalidState;
    // Made before the lock is taken, so that its last release (and the target's) happens without it.
    const auto work = yzo::MakeSimpleObject<ReplayWork>(yzo::intrusive_ptr<OfflineConnectorReportEventHandler>(this),
                                                        yzo::intrusive_ptr<IConnectorReportEventHandler>(target));
    const std::lock_guard<yzo::Mutex> lock(m_control);
    JoinReplay();
    return m_thread.Start(work.get());
  });
}

yzo::result_t OfflineConnectorReportEventHandler::Stop() {
  return yzo::CallWithBoundary<yzo::eTraceDebug>(GetTracer(), kStop, [&] {
    if (IsReplayThread()) {
      m_stop = true;
      return;
    }
    const std::lock_guard<yzo::Mutex> lock(m_control);
    JoinReplay();
  });
}

yzo::result_t OfflineConnectorReportEventHandler::StopAsync() {
  const yzo::TraceScope<yzo::eTraceDebug> scope(GetTracer(), kStopAsync);
  m_stop = true;
  return yzo::eOk;
}

yzo::result_t OfflineConnectorReportEventHandler::Clear() {
  return yzo::CallWithBoundary<yzo::eTraceDebug>(GetTracer(), kClear, [&] { m_store->Clear(); });
}

bool OfflineConnectorReportEventHandler::IsReplayThread() { return m_replayThreadId.load() == ::GetCurrentThreadId(); }

void OfflineConnectorReportEventHandler::Replay(yzo::intrusive_ptr<IConnectorReportEventHandler> target) {
  m_replayThreadId = ::GetCurrentThreadId();
  yzo::CallWithBoundary<yzo::eTraceDebug>(GetTracer(), kReplay, [&] {
    // Services and type information once for the pass: without them no row is judged unreadable.
    const RecordTextSerializer records(GetLocator(), OfflineReportRecord::kTypeId);
    m_store->Select(
        [&](std::uint64_t& id, connector_reportdb::OfflineItem& row) { ReplayRow(records, target.get(), id, row); },
        m_stop);
  });
  target.reset();
  m_replayThreadId = 0;
}

void OfflineConnectorReportEventHandler::ReplayRow(const RecordTextSerializer& records,
                                                   IConnectorReportEventHandler* target, std::uint64_t id,
                                                   connector_reportdb::OfflineItem& row) {
  OfflineReportRecord record;
  try {
    records.Deserialize(row.event, &record);
  } catch (...) {
    // Any other failure (access, memory, a busy or missing service) passes: the pass ends and the
    // row waits for the next one.
    if (!IsMalformedRecordText(yzo::CurrentExceptionToResult())) throw;
    // A row that never reads back would stop every later replay at itself.
    const std::string context =
        std::string(kReplay) + "stored event cannot be read back, removed: id = " + std::to_string(id) + ": ";
    yzo::ExceptionToResultWithTracer(GetTracer(), context.c_str());
    m_store->Delete(id);
    return;
  }
  YZO_CHECK_RESULT(target->OnReport(record.event, record.description));
  m_store->Delete(id);
}

}  // namespace product_connector_facade
