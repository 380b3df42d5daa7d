#pragma once
// The devices known to the legacy device control service, for the administration connector, as a
// serialized legacy structure. Asking the legacy service is expensive: while the "DeviceControl"
// profile exists the list is cached and asked again only after the product's device control
// reported a device coming in or a wireless change.
#include <atomic>
#include <mutex>

#include "contracts/legacy_device_control.h"
#include "platform/varnel_task_manager.h"
#include "yzo/sync.h"
#include "product_connector_facade/device_control/dc_device_info_request.h"
#include "yzo/object.h"

namespace product_connector_facade {

class LegacyDeviceControlServiceImpl : public yzo::object::Ifaces<product::facade::ILegacyDeviceControlService>,
                                       private yzo::ComponentServices,
                                       private shared_utils::ScopedTmProvider {
 public:
  // Without the "DeviceControlService" object the class cannot be made (0x80000001 or the
  // look-up's result).
  explicit LegacyDeviceControlServiceImpl(yzo::IServiceLocator* locator);
  ~LegacyDeviceControlServiceImpl();

  // On failure the caller's vector is left as it was, and so is the cache.
  yzo::result_t GetAllDevices(yzo::types::vector_t<std::uint8_t>& devices) override;

  class EventsHandler;

 private:
  // The service object as the task manager lent it; given back when the holder goes.
  class ServiceHolder {
   public:
    ServiceHolder(VarnelObject taskManager, const char* name);
    ServiceHolder(const ServiceHolder&) = delete;
    ServiceHolder& operator=(const ServiceHolder&) = delete;
    ~ServiceHolder();
    VarnelObject get() const noexcept { return m_service; }

   private:
    VarnelObject m_taskManager;
    VarnelObject m_service = nullptr;
  };

  // One subscription of the handler to an event source, ended when the holder goes.
  template <class Subscription, class Events>
  class EventsSubscription {
   public:
    EventsSubscription() = default;
    EventsSubscription(const EventsSubscription&) = delete;
    EventsSubscription& operator=(const EventsSubscription&) = delete;
    ~EventsSubscription() {
      if (m_source) m_source->Unsubscribe(m_subscriber);
    }
    // A source whose Subscribe fails is not kept.
    yzo::result_t Subscribe(yzo::intrusive_ptr<Subscription> source, Events* subscriber) {
      const yzo::result_t r = source->Subscribe(subscriber);
      if (yzo::Succeeded(r)) {
        m_source = std::move(source);
        m_subscriber = subscriber;
      }
      return r;
    }

   private:
    yzo::intrusive_ptr<Subscription> m_source;
    Events* m_subscriber = nullptr;
  };

  void Refresh();

  // Guards the cache and its refresh.
  yzo::Mutex m_cacheLock;
  cDcDeviceInfoRequest m_cache;
  ServiceHolder m_service;
  // None while the cache is off.
  yzo::intrusive_ptr<EventsHandler> m_handler;
  EventsSubscription<device_control::IDeviceControlEventsSubscription, device_control::IDeviceControlEvents>
      m_deviceEvents;
  // Ended first.
  EventsSubscription<device_control::IWirelessControlEventsSubscription, device_control::IWirelessControlEvents>
      m_wirelessEvents;
};

}  // namespace product_connector_facade
