#pragma once
// The host's services that hand out the legacy runtime's root (yzo::IGRootProvider) and task
// manager (IVarnelTaskManagerProvider). Each keeps the runtime alive while it is referenced and
// can be told to fail, or to answer success without an object; its failure point counts its calls.
#include <atomic>
#include <cstdint>
#include <memory>

#include "contracts/varnel_abi.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"
#include "host/legacy/runtime.h"

namespace refhost::legacy {

class GRootProvider final : public HostObject<yzo::IGRootProvider> {
 public:
  explicit GRootProvider(std::shared_ptr<Runtime> runtime) : m_runtime(std::move(runtime)) {}
  // A null out answers 0x80000046 (the call is counted all the same).
  yzo::result_t GetRoot(VarnelObject* out) override;
  // GetRoot: a failing call answers the code and writes nothing.
  FailurePoint& failures() noexcept { return m_failures; }
  // GetRoot answers 0 with a null root while on.
  void SucceedWithNull(bool on) noexcept { m_null = on; }
  // Each call takes this long before it answers: widens the window of racing callers.
  void SetDelay(std::uint32_t milliseconds) noexcept { m_delay = milliseconds; }

 private:
  std::shared_ptr<Runtime> m_runtime;
  std::atomic<std::uint32_t> m_delay{0};
  std::atomic<bool> m_null{false};
  FailurePoint m_failures;
};

class TaskManagerProvider final : public HostObject<IVarnelTaskManagerProvider> {
 public:
  explicit TaskManagerProvider(std::shared_ptr<Runtime> runtime) : m_runtime(std::move(runtime)) {}
  // As GetRoot, with the task manager.
  yzo::result_t GetTaskManager(VarnelObject* out) override;
  FailurePoint& failures() noexcept { return m_failures; }
  void SucceedWithNull(bool on) noexcept { m_null = on; }

 private:
  std::shared_ptr<Runtime> m_runtime;
  std::atomic<bool> m_null{false};
  FailurePoint m_failures;
};

}  // namespace refhost::legacy
