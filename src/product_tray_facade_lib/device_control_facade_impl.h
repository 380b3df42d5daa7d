#pragma once
// product::facade::device_control::DeviceControlFacadeImpl: the devices that the product's
// device control knows, the offline emergency access to a blocked device (a request container
// for the administrator, the activation of the answer), and the emergency rules in force.
#include <atomic>
#include <cstdint>
#include <memory>

#include "contracts/device_control.h"
#include "emergency_container/container_interfaces.h"
#include "product_tray_facade_lib/device_activation_history_provider.h"
#include "yzo/object.h"

namespace product::facade::device_control {

class DeviceControlFacadeImpl : public yzo::object::Ifaces<IDeviceControlFacade> {
 public:
  // Takes the tracer, the device control and the system info (a missing one throws
  // yzo::GetInterfaceException) and loads the activation history.
  explicit DeviceControlFacadeImpl(yzo::IServiceLocator* locator);
  ~DeviceControlFacadeImpl();
  DeviceControlFacadeImpl(const DeviceControlFacadeImpl&) = delete;
  DeviceControlFacadeImpl& operator=(const DeviceControlFacadeImpl&) = delete;

  // kind 1: the connected devices; otherwise all, each marked whether connected. devices is
  // replaced only on success.
  yzo::result_t GetDevices(std::uint32_t kind, DeviceList* devices) override;
  // A request for device and the user of userSid (binary; a malformed SID gives 0x80000046),
  // valid for 24 hours; container is replaced only on success.
  yzo::result_t CreateEmergencyAccessContainer(const DeviceInfo* device,
                                               const yzo::types::vector_t<std::uint8_t>* userSid,
                                               std::uint32_t durationHours,
                                               yzo::types::vector_t<std::uint8_t>* container) override;
  // Activates an administrator's answer once: the checks' codes are returned without a
  // level-300 line; a container passes its history check only once, also when two race.
  yzo::result_t ActivateEmergencyAccessContainer(const yzo::types::vector_t<std::uint8_t>* container,
                                                 const yzo::types::vector_t<std::uint8_t>* userSid,
                                                 ::device_control::EmergencyRule* activation) override;
  yzo::result_t GetActiveEmergencyRules(::device_control::EmergencyRules* rules) override;

 private:
  yzo::intrusive_ptr<::device_control::IDeviceHistory> GetDeviceHistory();
  yzo::intrusive_ptr<emergency_container::IEmergencyContainerComposer> CreateComposer() const;
  yzo::types::basic_string_t<char16_t> ComputerName(std::uint32_t line) const;
  // 0 when the record applies here for the user; otherwise its check's code. On 0 the
  // container's uuid is reserved in the history.
  yzo::result_t CheckContainerApplicability(const emergency_container::ContainerData& record, PSID userSid,
                                            const yzo::types::basic_string_t<char16_t>& computerName);

  yzo::intrusive_ptr<yzo::IServiceLocator> m_locator;
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  yzo::intrusive_ptr<::device_control::IDeviceControl> m_deviceControl;
  yzo::intrusive_ptr<ogdmain::ISystemInfo> m_systemInfo;
  // Set once by the first call that needs it; holds one reference.
  std::atomic<::device_control::IDeviceHistory*> m_history{nullptr};
  // Destroyed first, before the device history is released.
  std::shared_ptr<tray::DeviceActivationHistoryProvider> m_activationHistory;
};

}  // namespace product::facade::device_control
