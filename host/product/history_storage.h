#pragma once
// The host's history storage chain: the class registry (0x0ff1d94d) hands out the factory of the
// storage class (0x8c86d15c), whose objects are opened for a section on the storage backend
// (0x0eecd30a) and then answer IHistoryStorage (0x46781543). The backend keeps what is saved as
// long as the host lives, so a history written by one module instance is read by the next. Each
// step can fail.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "contracts/device_control.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

// What the storage objects of the backend reach it by.
struct IHistoryBackend : yzo::IObject {
  static constexpr yzo::iid_t iid = product::facade::tray::kHistoryStorageBackendIid;
  virtual yzo::result_t Put(const std::string& section, const std::string& key,
                            std::vector<std::pair<std::string, std::uint64_t>> records) = 0;
  virtual yzo::result_t Get(const std::string& section, const std::string& key,
                            std::vector<std::pair<std::string, std::uint64_t>>& records) = 0;
};

class HistoryStore final : public HostObject<IHistoryBackend, product::facade::tray::IClassRegistry> {
 public:
  enum class Operation { kGetClassFactory, kCreateInstance, kOpen, kSave, kLoad };
  using Records = std::vector<std::pair<std::string, std::uint64_t>>;

  FailurePoints<Operation>& failures() noexcept { return m_failures; }
  // The activation records saved for section and key: {uuid, FILETIME ticks}.
  Records Stored(const std::string& section, const std::string& key) const;
  void Store(const std::string& section, const std::string& key, Records records);

  yzo::result_t Reserved1() override { return yzo::eNotImplemented; }
  // Only kHistoryStorageClsid is known (0x8000004c otherwise).
  yzo::result_t GetClassFactory(yzo::clsid_t clsid, yzo::IObjectFactory** factory) override;
  yzo::result_t Put(const std::string& section, const std::string& key, Records records) override;
  // 0x8000004c when nothing is stored.
  yzo::result_t Get(const std::string& section, const std::string& key, Records& records) override;

 private:
  ~HistoryStore() override = default;

  mutable std::mutex m_mutex;
  std::map<std::pair<std::string, std::string>, Records> m_data;
  FailurePoints<Operation> m_failures;
};

}  // namespace refhost
