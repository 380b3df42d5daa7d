#pragma once
// The legacy runtime's "DeviceControlService" service object: GetAllDevices fills the caller's
// cDcDeviceInfoRequest (0x6339235a) with the devices set here, as cDcDeviceInfo records
// (0x537e9d1a: two words, six texts from byte 16 on, two words). Its failure point counts every
// call, and a hook runs inside each call after the devices were taken for the answer (to change
// them, or raise events, while a caller waits for the answer).
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/varnel_abi.h"
#include "host/framework/failure_injection.h"

namespace refhost::legacy {

class Runtime;

struct DcDevice {
  std::uint32_t word8 = 0;
  std::uint32_t word12 = 0;
  std::u16string texts[6];
  std::uint32_t word88 = 0;
  std::uint32_t word92 = 0;
};

class DeviceControlService {
 public:
  // Adds the service object to runtime's task manager.
  explicit DeviceControlService(Runtime& runtime);
  DeviceControlService(const DeviceControlService&) = delete;
  DeviceControlService& operator=(const DeviceControlService&) = delete;
  ~DeviceControlService();

  void SetDevices(std::vector<DcDevice> devices);
  void SetHook(std::function<void()> hook);
  // A failing call answers the code (a legacy result) and fills nothing.
  FailurePoint& failures() noexcept { return m_failures; }

  varnel::result_t GetAllDevices(cSerializable* request);

 private:
  VarnelObject m_handle;
  mutable std::mutex m_mutex;
  std::vector<DcDevice> m_devices;
  std::function<void()> m_hook;
  FailurePoint m_failures;
};

}  // namespace refhost::legacy
