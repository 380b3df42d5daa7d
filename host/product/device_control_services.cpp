/*
 * Creates five service objects and enters them in a service locator under seven interface ids. The
 * struct keeps its own references, so its holder can steer the same objects that were registered.
 */
#include "host/product/device_control_services.h"

namespace refhost {

DeviceControlServices::DeviceControlServices()
    : deviceControl(Make<DeviceControl>()),
      systemInfo(Make<SystemInfo>()),
      rules(Make<EmergencyRulesService>()),
      crypto(Make<ContainerCryptoServices>()),
      history(Make<HistoryStore>()) {}

void DeviceControlServices::RegisterWith(ServiceLocator& locator) const {
  locator.Register(device_control::IDeviceControl::iid,
                   static_cast<device_control::IDeviceControl*>(deviceControl.get()));
  locator.Register(ogdmain::ISystemInfo::iid, static_cast<ogdmain::ISystemInfo*>(systemInfo.get()));
  locator.Register(device_control::IEmergencyRulesService::iid,
                   static_cast<device_control::IEmergencyRulesService*>(rules.get()));
  // One object under two ids: with several interface bases, each cast yields the pointer to its
  // own base, so the cast must match the id it is registered under.
  locator.Register(device_control::IContainerEncryptionService::iid,
                   static_cast<device_control::IContainerEncryptionService*>(crypto.get()));
  locator.Register(device_control::IContainerDecryptionService::iid,
                   static_cast<device_control::IContainerDecryptionService*>(crypto.get()));
  // The history store also goes in under two ids, both leading to the same object.
  locator.Register(product::facade::tray::IClassRegistry::iid,
                   static_cast<product::facade::tray::IClassRegistry*>(history.get()));
  locator.Register(IHistoryBackend::iid, static_cast<IHistoryBackend*>(history.get()));
}

}  // namespace refhost
