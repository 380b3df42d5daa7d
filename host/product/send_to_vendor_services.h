#pragma once
// The host's services that the send-to-vendor packer describes its objects by: the quarantine's
// objects (0xf1bfafee) and the modules known to the product (0x37f1ba30), each by its 64-bit id.
// An unknown id answers 0x8000004c; each service's look-up can fail on demand.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "contracts/send_to_qo.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"
#include "host/framework/service_locator.h"

namespace refhost {

class QuarantineObjectService final : public HostObject<product::facade::IQuarantineObjectService> {
 public:
  struct StoredObject {
    std::uint64_t storageNumber;
    std::uint64_t descriptionKey;
    std::u16string originalPath;
  };
  void Add(std::uint64_t id, StoredObject object);
  FailurePoint& failures() noexcept { return m_failures; }

  yzo::result_t Reserved4() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved5() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved6() override { return yzo::eNotImplemented; }
  yzo::result_t GetObjectInfo(std::uint32_t idLow, std::uint32_t idHigh,
                              product::facade::QuarantineObjectInfo* info) override;

 private:
  ~QuarantineObjectService() override = default;
  mutable std::mutex m_mutex;
  std::map<std::uint64_t, StoredObject> m_objects;
  FailurePoint m_failures;
};

class ModuleInfoService final : public HostObject<product::facade::IModuleInfoService> {
 public:
  void Add(std::uint64_t id, std::u16string path);
  FailurePoint& failures() noexcept { return m_failures; }

  yzo::result_t Reserved4() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved5() override { return yzo::eNotImplemented; }
  yzo::result_t GetModuleInfo(std::uint32_t idLow, std::uint32_t idHigh,
                              product::facade::ModuleFileInfo* info) override;

 private:
  ~ModuleInfoService() override = default;
  mutable std::mutex m_mutex;
  std::map<std::uint64_t, std::u16string> m_paths;
  FailurePoint m_failures;
};

// Both services, registered with a locator.
struct SendToVendorServices {
  Ref<QuarantineObjectService> quarantine = Make<QuarantineObjectService>();
  Ref<ModuleInfoService> modules = Make<ModuleInfoService>();

  void RegisterWith(ServiceLocator& locator) const;
};

}  // namespace refhost
