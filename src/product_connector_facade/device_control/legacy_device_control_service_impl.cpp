/*
 * Answers device list requests from a cache of legacy records that is refilled from the legacy
 * device control service when needed. Construction obtains the service through the task manager
 * and, if the device control profile exists, subscribes one handler to device and wireless events.
 * Those events only raise an atomic flag; the next GetAllDevices call takes the flag, refreshes
 * the cache and serializes it. Without the profile there is no handler, and every call asks the
 * service. A mutex guards the cache, while the flag needs no lock.
 */
#include "product_connector_facade/device_control/legacy_device_control_service_impl.h"

#include <string>
#include <utility>

#include "common/task_profile_records.h"
#include "common/varnel_struct_serialization_utils.h"
#include "platform/varnel_root.h"
#include "platform/vn_yzo.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product_connector_facade {

using device_control::DeviceAccessEvent;
using device_control::IDeviceControlEvents;
using device_control::IDeviceControlEventsSubscription;
using device_control::IWirelessControlEvents;
using device_control::IWirelessControlEventsSubscription;
using device_control::WirelessEvent;

namespace {

constexpr char kSource[] = "legacy_device_control_service_impl";

constexpr char kConstructor[] =
    "product_connector_facade::LegacyDeviceControlServiceImpl::LegacyDeviceControlServiceImpl";
constexpr char kDestructor[] =
    "product_connector_facade::LegacyDeviceControlServiceImpl::~LegacyDeviceControlServiceImpl";
constexpr char kGetAllDevices[] = "product_connector_facade::LegacyDeviceControlServiceImpl::GetAllDevices";
constexpr char kRefresh[] =
    "product_connector_facade::LegacyDeviceControlServiceImpl::GetAllDevices::<lambda_e8c5317d4b2a12c3f6c64835df252b19>"
    "::operator ()";
constexpr char kEventProcessed[] =
    "product_connector_facade::LegacyDeviceControlServiceImpl::EventsHandler::EventProcessed";
constexpr char kServiceName[] = "DeviceControlService";
constexpr char kProfileName[] = "DeviceControl";
constexpr char kNoService[] = "failed to get cDeviceControlService. Maybe DeviceControl module is not installed.";
// The device access operation of a device that came in.
constexpr std::int32_t kDeviceArrived = 1;

// The cast is unchecked: it holds only for the object obtained under kServiceName, whose own table
// has this layout.
const varnel::DeviceControlServiceTable& ServiceOps(VarnelObject service) noexcept {
  return *static_cast<const varnel::DeviceControlServiceTable*>(service->ownTable);
}

// The source from the locator; a refusal throws as a failed Subscribe does.
template <class Source>
yzo::intrusive_ptr<Source> GetSource(yzo::IServiceLocator* locator, std::uint32_t line, const char* what) {
  void* source = nullptr;
  const yzo::result_t r = locator->GetInterface(Source::iid, 0, &source);
  YZO_CHECK_RESULT_MSG_AT(kSource, line, r, std::string(kConstructor) + what);
  // A locator that reports success but gives no pointer is treated as eNoInterface, so the caller
  // never receives a null source.
  YZO_CHECK_RESULT_MSG_AT(kSource, line, source ? yzo::eOk : yzo::eNoInterface, std::string(kConstructor) + what);
  // Adopts the reference GetInterface handed out; adding another here would leak the source.
  return yzo::intrusive_ptr<Source>::attach(static_cast<Source*>(source));
}

}  // namespace

// Marks the cache stale on the device control service's threads; only the flag is touched there.
class LegacyDeviceControlServiceImpl::EventsHandler final
    : public yzo::SimpleObjectBase<IDeviceControlEvents, IWirelessControlEvents>,
      private yzo::TracerProvider {
 public:
  explicit EventsHandler(yzo::intrusive_ptr<yzo::ITracer> tracer) : yzo::TracerProvider(std::move(tracer)) {}

  yzo::result_t EventProcessed(const DeviceAccessEvent& event) override {
    YZO_TRACE(GetTracer(), yzo::eTraceInfo)
        << kEventProcessed << " DeviceAccessEvent: operation=" << static_cast<std::int32_t>(event.operation);
    // Other operations leave the flag alone, so for example a removal does not by itself trigger a
    // refresh and the cached list stays as it was.
    if (event.operation == kDeviceArrived) m_refresh.store(true);
    return yzo::eOk;
  }
  yzo::result_t EventProcessed(const WirelessEvent&) override {
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kEventProcessed << " WirelessEvent";
    // Unlike device access events, every wireless event asks for a refresh, whatever it carries.
    m_refresh.store(true);
    return yzo::eOk;
  }

  // Taken before the refresh, so that an event arriving while it runs asks for the next one.
  bool TakeRefresh() noexcept { return m_refresh.exchange(false); }
  // A refresh that failed is asked for again.
  void RestoreRefresh() noexcept { m_refresh.store(true); }

 private:
  // Starts raised so that the first GetAllDevices call fills the still empty cache.
  std::atomic<bool> m_refresh{true};
};

// Either ends with a non-null service or throws. A throwing constructor means the destructor never
// runs, so ReleaseService is not called for a service that was not obtained.
LegacyDeviceControlServiceImpl::ServiceHolder::ServiceHolder(VarnelObject taskManager, const char* name)
    : m_taskManager(taskManager) {
  const yzo::result_t r = vn_yzo::VarnelErrorToYzoResult(
      varnel::TaskManagerOps(taskManager).GetService(taskManager, 0, 0, name, &m_service, 0));
  if (yzo::Failed(r)) {
    m_service = nullptr;
    throw yzo::ResultCodeException(kSource, __LINE__, r, kNoService);
  }
  if (!m_service) throw yzo::ResultCodeException(kSource, __LINE__, yzo::eNoInterface, kNoService);
}

// The task manager handle must still be usable here. The owning class guarantees that by having
// ScopedTmProvider as a base, which outlives the holder member.
LegacyDeviceControlServiceImpl::ServiceHolder::~ServiceHolder() {
  varnel::TaskManagerOps(m_taskManager).ReleaseService(m_taskManager, 0, m_service);
}

// The bases are built before the members, so GetTaskManager already returns a checked handle when
// m_service is initialized. A missing service throws here, whereas a missing profile only turns
// caching off.
LegacyDeviceControlServiceImpl::LegacyDeviceControlServiceImpl(yzo::IServiceLocator* locator)
    : yzo::ComponentServices(locator),
      shared_utils::ScopedTmProvider(locator),
      m_service(GetTaskManager(), kServiceName) {
  cProfileBase profile;
  const VarnelObject tm = GetTaskManager();
  if (varnel::Failed(varnel::TaskManagerOps(tm).GetProfileInfo(tm, kProfileName, &profile))) {
    YZO_TRACE(GetTracer(), yzo::eTraceWarning)
        << kConstructor
        << " Bug 3685820 (tfs). Profile DeviceControl is not installed. GetAllDevices optimization is off.";
    // Leaving m_handler null is the sign GetAllDevices reads as "no events will come", so it must
    // not be set before this point.
    return;
  }
  m_handler = yzo::MakeSimpleObject<EventsHandler>(m_tracer);
  constexpr char kDeviceFailed[] = " failed on IDeviceControlEventsSubscription::Subscribe.";
  constexpr char kWirelessFailed[] = " failed on IWirelessControlEventsSubscription::Subscribe.";
  // Both subscriptions share one handler and thus one flag. If either fails the constructor
  // throws, since a cache missing one kind of event could go stale unnoticed.
  YZO_CHECK_RESULT_MSG(
      m_deviceEvents.Subscribe(GetSource<IDeviceControlEventsSubscription>(locator, __LINE__, kDeviceFailed),
                               m_handler.get()),
      std::string(kConstructor) + kDeviceFailed);
  YZO_CHECK_RESULT_MSG(
      m_wirelessEvents.Subscribe(GetSource<IWirelessControlEventsSubscription>(locator, __LINE__, kWirelessFailed),
                                 m_handler.get()),
      std::string(kConstructor) + kWirelessFailed);
}

LegacyDeviceControlServiceImpl::~LegacyDeviceControlServiceImpl() {
  YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kDestructor;
}

yzo::result_t LegacyDeviceControlServiceImpl::GetAllDevices(yzo::types::vector_t<std::uint8_t>& devices) {
  return yzo::CallWithLocatorBoundary(GetLocator(), "", [&] {
    // Held through the refresh and the serialization, so concurrent callers wait for a running
    // service call and none sees a half-swapped cache. Event handlers do not take it and are never
    // blocked by a refresh.
    const std::lock_guard<yzo::Mutex> lock(m_cacheLock);
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kGetAllDevices << " begin.";
    if (!m_handler) {
      YZO_TRACE(GetTracer(), yzo::eTraceInfo)
          << kGetAllDevices << " Optimization is off. Request cDeviceControlService::GetAllDevices";
      Refresh();
    } else if (m_handler->TakeRefresh()) {
      YZO_TRACE(GetTracer(), yzo::eTraceInfo)
          << kGetAllDevices << " New devices have appear. Request cDeviceControlService::GetAllDevices";
      try {
        Refresh();
      } catch (...) {
        // The flag was already cleared by TakeRefresh. Without raising it again, the next call
        // would return the old cache as if it were current.
        m_handler->RestoreRefresh();
        throw;
      }
    }
    // Reached with or without a refresh: when no event came since the last one, the cached records
    // are serialized again without asking the service.
    devices = SerializeVarnelStruct(m_cache);
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kGetAllDevices << " end.";
  });
}

// Fills a fresh request and swaps it in only after the call succeeded, so a failure leaves the
// cache unchanged. The caller must hold m_cacheLock.
void LegacyDeviceControlServiceImpl::Refresh() {
  cDcDeviceInfoRequest request;
  const yzo::result_t r =
      vn_yzo::VarnelErrorToYzoResult(ServiceOps(m_service.get()).GetAllDevices(m_service.get(), &request));
  if (yzo::Failed(r))
    yzo::ThrowCheckResultFailed(kSource, __LINE__, r, (std::string(kRefresh) + " failed on GetAllDevices").c_str());
  // The old records go with the request.
  std::swap(m_cache.m_aDevices.m_pData, request.m_aDevices.m_pData);
  // Pointer, used count and allocated count must move together, or a vector would describe a block
  // it does not own. After the swap, the request's destructor frees the previous records.
  std::swap(m_cache.m_aDevices.m_nUsed, request.m_aDevices.m_nUsed);
  std::swap(m_cache.m_aDevices.m_nAllocated, request.m_aDevices.m_nAllocated);
}

}  // namespace product_connector_facade
