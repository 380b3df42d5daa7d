#include "product_connector_facade/reporting/connector_report_event_handler_mediator.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "contracts/environment_service.h"
#include "contracts/localization_manager.h"
#include "contracts/trace_category_filter.h"
#include "platform/env_helpers.h"
#include "product_connector_facade/connection/connection_state_text.h"
#include "product_connector_facade/reporting/sqlite_repository.h"
#include "reporting/report_localization/event_description.h"
#include "reporting/report_localization/event_ids.h"
#include "reporting/report_localization/localization_helpers.h"
#include "reporting/report_localization/report_event_details.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product_connector_facade {

using product::facade::IConnectionEvents;
using product::facade::IConnectionEventsSubscription;
using product::facade::IConnectorReportEventHandler;

// The mediator as the connection-events handler reaches it: while the mediator lives, calls go
// through; Cut waits for the calls in flight and makes later ones find nothing.
class MediatorLink {
 public:
  explicit MediatorLink(ConnectorReportEventHandlerMediator* mediator) noexcept : m_mediator(mediator) {}

  yzo::result_t CloseConnection() {
    ConnectorReportEventHandlerMediator* mediator = nullptr;
    {
      const std::lock_guard<yzo::Mutex> lock(m_mutex);
      if (!m_mediator) return yzo::eOk;
      mediator = m_mediator;
      ++m_inFlight;
    }
    const yzo::result_t r = mediator->Set(nullptr);
    const std::lock_guard<yzo::Mutex> lock(m_mutex);
    if (--m_inFlight == 0) m_idle.notify_all();
    return r;
  }

  void Cut() noexcept {
    std::unique_lock<yzo::Mutex> lock(m_mutex);
    m_mediator = nullptr;
    m_idle.wait(lock, [this] { return m_inFlight == 0; });
  }

 private:
  yzo::Mutex m_mutex;
  yzo::ConditionVariable m_idle;
  ConnectorReportEventHandlerMediator* m_mediator;
  unsigned m_inFlight = 0;
};

namespace {

constexpr char kSource[] = "connector_report_event_handler_mediator";

using text_t = yzo::types::basic_string_t<char16_t>;

constexpr char kConstructor[] =
    "product_connector_facade::ConnectorReportEventHandlerMediator::ConnectorReportEventHandlerMediator: ";
constexpr char kHandle[] = "product_connector_facade::ConnectorReportEventHandlerMediator::Handle: ";
constexpr char kSet[] = "product_connector_facade::ConnectorReportEventHandlerMediator::Set: ";
constexpr char kShutdown[] = "product_connector_facade::ConnectorReportEventHandlerMediator::Shutdown: ";
constexpr char kOnStateChanged[] =
    "product_connector_facade::`anonymous-namespace'::ConnectionClosedHandler::OnStateChanged: ";
constexpr char16_t kOfflineDbVariable[] = u"%ConnectorReportOfflineDb%";

// Event ids that are never sent, in ascending order; the severity plays no part.
constexpr std::uint32_t kSkippedEvents[] = {
    0,    235,  236,  237,  301,  315,  318,  319,  330,  361,  456,  751,  903,  905,  910,
    911,  913,  914,  950,  952,  1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010,
    1013, 1015, 1301, 1302, 1303, 1304, 1307, 1308, 1309, 2150, 2151, 2152, 2154, 2155,
};
static_assert(std::is_sorted(std::begin(kSkippedEvents), std::end(kSkippedEvents)));

bool IsSkippedEvent(std::uint32_t eventId) noexcept {
  return std::binary_search(std::begin(kSkippedEvents), std::end(kSkippedEvents), eventId);
}

// Follows the connection: a closed or broken connection makes the offline store the target again.
class ConnectionClosedHandler final : public yzo::SimpleObjectBase<IConnectionEvents>, private yzo::ComponentServices {
 public:
  ConnectionClosedHandler(yzo::IServiceLocator* locator, std::function<yzo::result_t()> onClosed)
      : yzo::ComponentServices(locator), m_onClosed(std::move(onClosed)) {}

  yzo::result_t OnStateChanged(std::uint32_t currentState, std::uint32_t newState) override {
    return yzo::CallWithBoundary<yzo::eTraceDebug>(GetTracer(), kOnStateChanged, [&]() -> yzo::result_t {
      if (newState != product::facade::eConnectionAbnormalClosed && newState != product::facade::eConnectionClosed)
        return yzo::eOk;
      YZO_TRACE(GetTracer(), yzo::eTraceInfo)
          << kOnStateChanged << " currentState: " << ConnectionStateText(currentState)
          << " newState: " << ConnectionStateText(newState);
      return m_onClosed();
    });
  }

 private:
  std::function<yzo::result_t()> m_onClosed;
};

// The host's category filter; a host that offers none answers 0x80000001.
yzo::intrusive_ptr<yzo::ITracerCategoryFilter> GetCategoryFilter(yzo::IServiceLocator* locator) {
  void* filter = nullptr;
  const yzo::result_t r = locator->GetInterface(yzo::ITracerCategoryFilter::iid, 0, &filter);
  if (r == yzo::eNoInterface) return {};
  YZO_CHECK_RESULT(r);
  return yzo::intrusive_ptr<yzo::ITracerCategoryFilter>::attach(static_cast<yzo::ITracerCategoryFilter*>(filter));
}

yzo::intrusive_ptr<IConnectionEventsSubscription> GetConnectionEvents(yzo::IServiceLocator* locator) {
  void* source = nullptr;
  YZO_CHECK_RESULT(locator->GetInterface(IConnectionEventsSubscription::iid, 0, &source));
  YZO_CHECK(source != nullptr);
  return yzo::intrusive_ptr<IConnectionEventsSubscription>::attach(static_cast<IConnectionEventsSubscription*>(source));
}

std::shared_ptr<product::localization::ILocalizerCache> MakeLocalizerCache(yzo::IServiceLocator* locator) {
  const auto source = yzo::GetInterface<ILocalizationSource>(locator);
  const auto environment = yzo::GetInterface<IEnvironmentService>(locator);
  const LocalizationDescriptor descriptor = GetLocalizationDescriptor(environment.get(), source.get());
  const auto factory = yzo::GetInterface<ILocalizationFactory>(locator);
  return std::make_shared<product::localization::MapLocalizerCache>(factory.get(), descriptor.kind, descriptor.first,
                                                                    descriptor.second);
}

// Marks the calling thread as the one delivering an event while it holds the target mutex.
class DeliveryScope {
 public:
  explicit DeliveryScope(std::atomic<DWORD>& thread) noexcept
      : m_thread(thread), m_previous(thread.exchange(::GetCurrentThreadId())) {}
  DeliveryScope(const DeliveryScope&) = delete;
  DeliveryScope& operator=(const DeliveryScope&) = delete;
  ~DeliveryScope() { m_thread = m_previous; }

 private:
  std::atomic<DWORD>& m_thread;
  DWORD m_previous;
};

}  // namespace

ConnectorReportEventHandlerMediator::LinkCutter::~LinkCutter() {
  if (link) link->Cut();
}

ConnectorReportEventHandlerMediator::ConnectorReportEventHandlerMediator(yzo::IServiceLocator* locator)
    : yzo::ComponentServices(locator) {
  const yzo::TraceScope<yzo::eTraceDebug> scope(GetTracer(), kConstructor);
  const auto filter = GetCategoryFilter(locator);
  const text_t path = ExpandEnvironmentString(locator, kOfflineDbVariable);
  auto store = connector_reportdb::CreateSqlRepositoryConnection(GetTracer(), filter.get(), path);
  auto offline = yzo::MakeSimpleObject<OfflineConnectorReportEventHandler>(locator, std::move(store));
  m_offlineHandler = offline;
  m_offlineEvents = offline;
  m_target = m_offlineHandler;

  m_link.link = std::make_shared<MediatorLink>(this);
  m_closedHandler =
      yzo::MakeSimpleObject<ConnectionClosedHandler>(locator, [link = m_link.link] { return link->CloseConnection(); });
  YZO_CHECK_RESULT(m_connectionEvents.Subscribe(GetConnectionEvents(locator).get(), m_closedHandler.get()));

  m_localizerCache = MakeLocalizerCache(locator);
}

ConnectorReportEventHandlerMediator::~ConnectorReportEventHandlerMediator() {
  // No "Closed" reaches the mediator from here on; then the replay, which holds the offline
  // handler, ends before the connector's handler goes with the mediator.
  m_link.link->Cut();
  m_offlineEvents->Stop();
}

yzo::result_t ConnectorReportEventHandlerMediator::Handle(const yzo::anyptr& event) {
  return yzo::CallWithBoundary<yzo::eTraceDebug>(GetTracer(), kHandle, [&] {
    // Only the leading fields are read here, and only a record that has them.
    if (event.empty() || event.descriptor()->size < sizeof(report_localization::ReportEventDetails))
      throw yzo::InvalidArgumentException(kSource, __LINE__, "the event holds no report event details");
    const auto& details = *static_cast<const report_localization::ReportEventDetails*>(event.get());
    // Held for the call, as the target may be exchanged from inside it; released after the mutex.
    yzo::intrusive_ptr<IConnectorReportEventHandler> target;
    const yzo::CriticalSectionGuard lock(m_mutex);
    const DeliveryScope delivering(m_deliveringThread);
    const bool skip = IsSkippedEvent(static_cast<std::uint32_t>(details.eventId));
    YZO_TRACE(GetTracer(), yzo::eTraceInfo)
        << kHandle << "taskId:" << static_cast<std::int32_t>(details.taskId)
        << ", severity:" << ToString(details.severity) << ", eventId:" << ToString(details.eventId)
        << (skip ? ", skip" : ", send");
    if (skip) return;
    text_t description;
    report_localization::GetShortEventDescription(description, *m_localizerCache, event);
    target = m_target;
    YZO_CHECK_RESULT(target->OnReport(event, description));
  });
}

bool ConnectorReportEventHandlerMediator::InsideDelivery() {
  return m_deliveringThread.load() == ::GetCurrentThreadId() || m_offlineEvents->IsReplayThread();
}

yzo::result_t ConnectorReportEventHandlerMediator::SetFromDelivery(IConnectorReportEventHandler* handler) {
  if (handler)
    throw yzo::ResultCodeException(kSource, __LINE__, yzo::eInvalidState,
                                   "a connector handler cannot be set from inside a delivery");
  yzo::intrusive_ptr<IConnectorReportEventHandler> previous;  // released after the mutex
  const yzo::CriticalSectionGuard lock(m_mutex);
  YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kSet << "set offline handler";
  previous = std::exchange(m_target, m_offlineHandler);
  return m_offlineEvents->StopAsync();
}

yzo::result_t ConnectorReportEventHandlerMediator::Set(IConnectorReportEventHandler* handler) {
  return yzo::CallWithBoundary<yzo::eTraceDebug>(GetTracer(), kSet, [&]() -> yzo::result_t {
    // Waiting here for the replay or for another Set could wait for this very thread.
    if (InsideDelivery()) return SetFromDelivery(handler);
    const std::lock_guard<yzo::Mutex> serialised(m_setMutex);
    YZO_CHECK_RESULT(m_offlineEvents->Stop());
    yzo::intrusive_ptr<IConnectorReportEventHandler> previous;  // released after the mutex
    const yzo::CriticalSectionGuard lock(m_mutex);
    if (!handler) {
      YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kSet << "set offline handler";
      previous = std::exchange(m_target, m_offlineHandler);
      return yzo::eOk;
    }
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kSet << "set connector handler";
    previous = std::exchange(m_target, yzo::intrusive_ptr<IConnectorReportEventHandler>(handler));
    m_handlerWasSet = true;
    // Started before the mutex is released, so that a closing connection reported meanwhile
    // finds the replay that it has to stop.
    YZO_CHECK_RESULT(m_offlineEvents->SendEventsAsync(handler));
    return yzo::eOk;
  });
}

yzo::result_t ConnectorReportEventHandlerMediator::Shutdown() {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(GetTracer(), kShutdown, [&] {
    if (m_handlerWasSet) return;
    // A machine that stayed offline for the whole run keeps its events for the next one; the
    // store's size bound limits what it keeps.
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kShutdown << "offline report kept";
  });
}

}  // namespace product_connector_facade
