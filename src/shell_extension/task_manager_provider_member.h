#pragma once
// The legacy task manager provider that the shell extension's objects take in their Init step
// and keep until they go; every call asks it for the task manager afresh.
#include <cstdint>

#include "contracts/varnel_abi.h"
#include "yzo/object.h"

namespace product::facade::shell_extension {

class TaskManagerProviderMember {
 protected:
  // A refused look-up throws yzo::CheckResultFailedException (source, line) with the locator's
  // result, and the member stays null.
  void TakeTaskManagerProvider(yzo::IServiceLocator* locator, const char* source, std::uint32_t line);
  // A failing provider throws yzo::CheckResultFailedException (source, line) with its result.
  VarnelObject GetTaskManager(const char* source, std::uint32_t line) const;

 private:
  yzo::intrusive_ptr<IVarnelTaskManagerProvider> m_taskManagerProvider;
};

}  // namespace product::facade::shell_extension
