#pragma once
// The host's services that hand out the legacy runtime's root (yzo::IGRootProvider) and task
// manager (IVarnelTaskManagerProvider). Each keeps the runtime alive while it is referenced and
// can be told to fail, or to answer success without an object, and counts its calls.
#include <atomic>
#include <cstdint>
#include <memory>

#include "host/framework/host_object.h"
#include "host/legacy/runtime.h"
#include "contracts/varnel_abi.h"

namespace refhost::legacy {

enum class ProviderMode { kNormal, kFail, kSucceedWithNull };

class GRootProvider final : public HostObject<yzo::IGRootProvider> {
 public:
  explicit GRootProvider(std::shared_ptr<Runtime> runtime) : m_runtime(std::move(runtime)) {}
  yzo::result_t GetRoot(VarnelObject* out) override;
  void SetMode(ProviderMode mode, yzo::result_t code = 0x80000042);
  // Each call takes this long before it answers: widens the window of racing callers.
  void SetDelay(std::uint32_t milliseconds) noexcept { m_delay = milliseconds; }
  std::uint32_t Calls() const noexcept { return m_calls.load(); }

 private:
  std::shared_ptr<Runtime> m_runtime;
  std::atomic<std::uint32_t> m_delay{0};
  std::atomic<ProviderMode> m_mode{ProviderMode::kNormal};
  std::atomic<yzo::result_t> m_code{0};
  std::atomic<std::uint32_t> m_calls{0};
};

class TaskManagerProvider final : public HostObject<IVarnelTaskManagerProvider> {
 public:
  explicit TaskManagerProvider(std::shared_ptr<Runtime> runtime) : m_runtime(std::move(runtime)) {}
  yzo::result_t GetTaskManager(VarnelObject* out) override;
  void SetMode(ProviderMode mode, yzo::result_t code = 0x80000042);
  std::uint32_t Calls() const noexcept { return m_calls.load(); }

 private:
  std::shared_ptr<Runtime> m_runtime;
  std::atomic<ProviderMode> m_mode{ProviderMode::kNormal};
  std::atomic<yzo::result_t> m_code{0};
  std::atomic<std::uint32_t> m_calls{0};
};

}  // namespace refhost::legacy
