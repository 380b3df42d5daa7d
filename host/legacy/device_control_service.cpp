/*
 * Serves the device list to callers of the legacy "DeviceControlService" object. The operation
 * table's entry gets only an object handle, so g_services maps handles to the C++ services, and
 * GetAllDevices then builds a fresh request record from the configured devices and assigns it to
 * the caller's. g_servicesLock guards that map, while each service's m_mutex guards its devices
 * and hook; neither is held while the hook runs or the answer is built.
 */
#include "host/legacy/device_control_service.h"

#include <map>
#include <new>

#include "host/legacy/heap.h"
#include "host/legacy/legacy_text.h"
#include "host/legacy/records.h"
#include "host/legacy/runtime.h"
#include "host/legacy/task_manager.h"

namespace refhost::legacy {

namespace {

constexpr std::uint32_t kRequestId = 0x6339235a;
constexpr std::uint32_t kDeviceId = 0x537e9d1a;
constexpr std::uint32_t kDeviceSize = 96;
constexpr std::uint32_t kDevicesOffset = 8;
constexpr std::uint32_t kFirstTextOffset = 16;

// A legacy vector as the records hold it.
struct VectorData {
  char* data;
  // Both counts are in bytes, not elements: two devices use 192.
  std::uint32_t used;
  std::uint32_t allocated;
};

std::mutex g_servicesLock;
std::map<VarnelObject, DeviceControlService*> g_services;

varnel::result_t __cdecl GetAllDevicesOp(VarnelObject self, cSerializable* request) {
  DeviceControlService* service = nullptr;
  {
    const std::lock_guard<std::mutex> lock(g_servicesLock);
    const auto found = g_services.find(self);
    if (found != g_services.end()) service = found->second;
  }
  // A handle that is not, or no longer, in the map answers kNoRuntime.
  return service ? service->GetAllDevices(request) : kNoRuntime;
}

constexpr varnel::DeviceControlServiceTable kTable{&GetAllDevicesOp};

// A runtime request holding devices; null with the failure.
varnel::result_t MakeAnswer(const std::vector<DcDevice>& devices, cSerializable** out) {
  const RecordRegistry& records = Runtime::records();
  cSerializable* answer = nullptr;
  varnel::result_t r = records.Create(kRequestId, &answer);
  if (varnel::Failed(r)) return r;
  auto& vector = *reinterpret_cast<VectorData*>(reinterpret_cast<char*>(answer) + kDevicesOffset);
  if (!devices.empty()) {
    // One block holds the elements back to back: three devices take 288 bytes and start at 0, 96
    // and 192. An empty list allocates nothing.
    vector.data = static_cast<char*>(Heap::Process().Alloc(kDeviceSize * devices.size()));
    if (!vector.data) {
      records.Destroy(answer);
      return varnel::kOutOfMemory;
    }
    vector.allocated = kDeviceSize * devices.size();
  }
  for (const DcDevice& device : devices) {
    auto* element = reinterpret_cast<cSerializable*>(vector.data + vector.used);
    r = records.Construct(kDeviceId, element);
    if (varnel::Failed(r)) break;
    // Raised only once the element is constructed, so that after a failure the vector counts no
    // raw memory as an element.
    vector.used += kDeviceSize;
    WordAt(element, 8) = device.word8;
    WordAt(element, 12) = device.word12;
    WordAt(element, 88) = device.word88;
    WordAt(element, 92) = device.word92;
    for (std::uint32_t i = 0; i < 6; ++i) {
      // The six texts take 12 bytes each, at 16, 28, 40, 52, 64 and 76, and end at 88, where the
      // next word field begins.
      auto& text = *reinterpret_cast<WideStrData*>(reinterpret_cast<char*>(element) + kFirstTextOffset + 12 * i);
      // A failed text does not stop this loop, but the failure stays in r and ends the outer one.
      if (!SetText(text, device.texts[i])) r = varnel::kOutOfMemory;
    }
    if (varnel::Failed(r)) break;
  }
  // A partly filled answer is destroyed here, so the caller owns a record only on success.
  if (varnel::Failed(r)) {
    records.Destroy(answer);
    return r;
  }
  *out = answer;
  return 0;
}

}  // namespace

DeviceControlService::DeviceControlService(Runtime& runtime)
    : m_handle(runtime.taskManager().AddService("DeviceControlService", &kTable)) {
  const std::lock_guard<std::mutex> lock(g_servicesLock);
  // The table's entry finds this object only from here on, until the destructor erases it.
  g_services[m_handle] = this;
}

DeviceControlService::~DeviceControlService() {
  const std::lock_guard<std::mutex> lock(g_servicesLock);
  g_services.erase(m_handle);
}

void DeviceControlService::SetDevices(std::vector<DcDevice> devices) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_devices = std::move(devices);
}

void DeviceControlService::SetHook(std::function<void()> hook) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_hook = std::move(hook);
}

varnel::result_t DeviceControlService::GetAllDevices(cSerializable* request) {
  // A request of another class is refused before the failure point is asked and before the hook
  // can run.
  if (!request || !IsBasedOn(request, kRequestId)) return varnel::kInvalidArgument;
  if (const yzo::result_t failure = m_failures.Check()) return failure;
  std::function<void()> hook;
  std::vector<DcDevice> devices;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The hook is copied and called after the lock is released, so it may itself call SetDevices
    // or SetHook, which take the same mutex. Devices it sets show in the next call.
    hook = m_hook;
    devices = m_devices;
  }
  // The answer is the list as the call found it, whatever the hook changes.
  if (hook) hook();
  cSerializable* answer = nullptr;
  // The caller's request is not touched until the whole answer exists, so a failure while building
  // leaves it as it was.
  varnel::result_t r = MakeAnswer(devices, &answer);
  if (varnel::Failed(r)) return r;
  r = AssignRecord(request, answer);
  // The temporary answer is destroyed whether or not the assignment succeeded.
  Runtime::records().Destroy(answer);
  return r;
}

}  // namespace refhost::legacy
