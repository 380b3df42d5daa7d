#pragma once
// The system's device changes as the host reports them to the module, and the events the module's
// device monitor dispatcher gives the product's clients from them. The ids of the three events
// interfaces are asked for by no caller; they are ours, as is the name of the second operation of
// IDeviceMonitorBlockingEvents.
#include <guiddef.h>

#include <cstdint>

#include "contracts/device_control.h"
#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace product::facade {

enum DeviceAction : std::uint32_t {
  eDeviceActionUnknown = 0,
  eDeviceActionConnected = 1,
  eDeviceActionRemoved = 2,
};

// One system device change.
struct DeviceChangeEvent {
  GUID classGuid{};
  yzo::types::basic_string_t<char16_t> rawName;
  std::uint32_t action = eDeviceActionUnknown;  // a DeviceAction
};
static_assert(sizeof(GUID) == 16);
using DeviceChangeEvents = yzo::types::vector_t<DeviceChangeEvent>;

// What the host calls for each change; both operations only queue the change and return.
struct IDeviceMonitorBlockingEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x084034f9;
  virtual yzo::result_t OnDeviceChanged(const DeviceChangeEvent& event) = 0;
  // The same, for changes the host learns of by its second road (device interfaces).
  virtual yzo::result_t OnDeviceInterfaceChanged(const DeviceChangeEvent& event) = 0;
};

// The changes of one burst, as they were reported.
struct IDeviceMonitorPostponedEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x7c1e5a20;
  virtual yzo::result_t OnChanged(const DeviceChangeEvents& events) = 0;
};

struct IDeviceMonitorPostponedEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xc89e5050;
  virtual yzo::result_t Subscribe(IDeviceMonitorPostponedEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IDeviceMonitorPostponedEvents* subscriber) = 0;
};

// The devices seen for the first time (right after Subscribe: every device seen so far).
struct IDevicesHistoryEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x7c1e5a21;
  virtual yzo::result_t OnChanged(const device_control::DeviceList& devices) = 0;
};

struct IDevicesHistoryEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x2005527c;
  virtual yzo::result_t Subscribe(IDevicesHistoryEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IDevicesHistoryEvents* subscriber) = 0;
};

}  // namespace product::facade

namespace product::facade::device_control {

// The devices that are new or whose record changed.
struct IDeviceStateEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x7c1e5a22;
  virtual yzo::result_t OnDevicesStatesChanged(const DeviceList& devices) = 0;
};

struct IDeviceStateEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x9e6968a9;
  virtual yzo::result_t Subscribe(IDeviceStateEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IDeviceStateEvents* subscriber) = 0;
};

}  // namespace product::facade::device_control
