#pragma once
// The devices of the legacy device control service for the administration connector, and the
// product's device control events that tell when that list may have changed.
//
// Our choices where the host's side is not fixed: the event records are laid out as declared
// here, and the legacy "DeviceControlService" object answers GetAllDevices from the first slot
// of its own table (varnel::DeviceControlServiceTable).
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/vector.h"

namespace product::facade {

struct ILegacyDeviceControlService : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0aa630e3;
  // devices gets the legacy stream form of a cDcDeviceInfoRequest (type id 0x6339235a).
  virtual yzo::result_t GetAllDevices(yzo::types::vector_t<std::uint8_t>& devices) = 0;
};

}  // namespace product::facade

namespace device_control {

// A device access that the product's device control processed; operation 1 is a device that
// came in, the other values are the service's own.
struct DeviceAccessEvent {
  std::int32_t operation = 0;
  std::uint32_t deviceType = 0;
};

// A change of the wireless networks that the product's device control watches.
struct WirelessEvent {
  std::uint32_t kind = 0;
};

struct IDeviceControlEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x6401030e;
  virtual yzo::result_t EventProcessed(const DeviceAccessEvent& event) = 0;
};

struct IWirelessControlEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0234c3cc;
  virtual yzo::result_t EventProcessed(const WirelessEvent& event) = 0;
};

struct IDeviceControlEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x2569b1a2;
  virtual yzo::result_t Subscribe(IDeviceControlEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IDeviceControlEvents* subscriber) = 0;
};

struct IWirelessControlEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x99fc6a0f;
  virtual yzo::result_t Subscribe(IWirelessControlEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IWirelessControlEvents* subscriber) = 0;
};

}  // namespace device_control
