#pragma once
// product::facade::component_status_provider::ComponentStatusChangeEventsImpl: tells subscribed
// clients when a product component's status changes. It follows the legacy profile messages of
// the monitored components, the product's stop message, the legacy encryption state messages
// (after which the host's encryption status is read again) and the reputation network's access
// state, and publishes a component's status only when it differs from the one published last.
#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "contracts/components.h"
#include "contracts/components_statistics.h"
#include "platform/message_dispatcher.h"
#include "platform/varnel_task_manager.h"
#include "yzo/event_dispatcher.h"
#include "yzo/event_subscriber.h"
#include "yzo/object.h"
#include "yzo/sync.h"

namespace product::facade::component_status_provider {

namespace detail {

// What the host's reputation subscription holds instead of the component: it passes each event
// to its target while the target is set, and answers 1 once the component has cleared it.
// It lives in a block of the locator's allocator (yzo::Object with LocatorObjectFactory).
class ZunAccessStateEventsProxy : public yzo::object::Ifaces<product::zun::IZunAccessStateEvents> {
 public:
  explicit ZunAccessStateEventsProxy(yzo::IServiceLocator*) noexcept {}

  void SetTarget(product::zun::IZunAccessStateEvents* target) noexcept;
  yzo::result_t OnStateChanged(const std::uint32_t& state) override;

 private:
  yzo::CriticalSection m_lock;
  product::zun::IZunAccessStateEvents* m_target = nullptr;
};

}  // namespace detail

class ComponentStatusChangeEventsImpl
    : public yzo::object::Combine<
          yzo::EventDispatcher2<IComponentStatusChangeEventsSubscription, IComponentStatusChangeEvents>,
          yzo::object::Ifaces<product::zun::IZunAccessStateEvents>> {
 public:
  // Reads the component list and the encryption status, subscribes to the legacy messages and the
  // reputation network's access state; any failure fails the creation.
  explicit ComponentStatusChangeEventsImpl(yzo::IServiceLocator* locator);
  // Ends the message subscriptions, the reputation subscription and the proxy's target, in that
  // order; errors are traced and go no further.
  ~ComponentStatusChangeEventsImpl();

  yzo::result_t OnStateChanged(const std::uint32_t& state) override;

 private:
  using Dispatcher = yzo::EventDispatcher2<IComponentStatusChangeEventsSubscription, IComponentStatusChangeEvents>;
  using Services = yzo::ServiceProvider<yzo::ITracer, IComponentStatusProvider,
                                        product::encryption_common::IEncryptionStatusProvider>;
  struct LastStatus {
    std::uint32_t status = 0;
    bool known = false;
  };

  int ProfileMsgReceive(product_platform::IMessageDispatcher::Message& message);
  void OnProfileStateChanged(const std::string& id);
  void OnEncryptionStateChanged();
  void Publish(const char* id, std::uint32_t status);
  yzo::ITracer* Tracer() const noexcept { return m_services.Get<yzo::ITracer>(); }

  yzo::intrusive_ptr<yzo::IServiceLocator> m_locator;
  Services m_services;
  shared_utils::ScopedTmProvider m_taskManager;
  yzo::CriticalSection m_profilesLock;
  std::unordered_map<std::string, LastStatus> m_profiles;
  yzo::CriticalSection m_encryptionLock;
  product::encryption_common::EncryptionStatusRecord m_encryption{};
  yzo::CriticalSection m_zunLock;
  LastStatus m_zun;
  std::atomic<bool> m_stop{false};
  yzo::intrusive_ptr<detail::ZunAccessStateEventsProxy> m_zunAccessStateEventsProxy;
  yzo::EventSubscriber<product::zun::IZunAccessStateEventsSubscription, product::zun::IZunAccessStateEvents>
      m_zunAccessStateSubscriber;
  std::unique_ptr<product_platform::IMessageDispatcher> m_messageDispatcher;
  std::vector<std::unique_ptr<product_platform::IMessageDispatcher::Subscription>> m_subscriptions;
};

}  // namespace product::facade::component_status_provider
