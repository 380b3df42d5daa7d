#pragma once
// The product services behind the tray's device control, made and registered together: the
// device control with its history, the system info, the emergency rules, the container
// cryptography and the activation-history storage chain.
#include "host/framework/service_locator.h"
#include "host/product/container_crypto_services.h"
#include "host/product/emergency_rules_service.h"
#include "host/product/history_storage.h"
#include "host/product/product_device_control.h"
#include "host/product/system_info.h"

namespace refhost {

struct DeviceControlServices {
  DeviceControlServices();
  void RegisterWith(ServiceLocator& locator) const;

  Ref<DeviceControl> deviceControl;
  Ref<SystemInfo> systemInfo;
  Ref<EmergencyRulesService> rules;
  Ref<ContainerCryptoServices> crypto;
  Ref<HistoryStore> history;
};

}  // namespace refhost
