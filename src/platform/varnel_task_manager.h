#pragma once
// The legacy task manager: the state requests it takes and the holder through which components
// reach it. The task manager handle carries no reference count: it is kept for the holder's life
// and never closed.
#include <cstdint>

#include "contracts/varnel_abi.h"
#include "yzo/object.h"

// The request's name ("TASK_REQUEST_RUN"); null for a value without one.
const char* TaskRequestText(std::uint32_t request) noexcept;

namespace shared_utils {

class ScopedTmProvider {
 public:
  // Takes IVarnelTaskManagerProvider from the locator and asks it for the task manager; a failing
  // provider throws yzo::CheckResultFailedException, a null task manager
  // yzo::CheckFailedException.
  explicit ScopedTmProvider(yzo::IServiceLocator* locator);
  // The same with the failures thrown from the caller's site (source, line).
  ScopedTmProvider(yzo::IServiceLocator* locator, const char* source, std::uint32_t line);

  IVarnelTaskManagerProvider* GetTaskManagerProvider() const noexcept { return m_provider.get(); }
  VarnelObject GetTaskManager() const noexcept { return m_taskManager; }

 private:
  yzo::intrusive_ptr<IVarnelTaskManagerProvider> m_provider;
  VarnelObject m_taskManager = nullptr;
};

}  // namespace shared_utils
