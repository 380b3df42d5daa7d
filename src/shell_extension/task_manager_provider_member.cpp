/*
 * Obtains the task manager provider from the locator and checks each task manager it returns, so
 * callers get a non-null object or an exception.
 */
#include "shell_extension/task_manager_provider_member.h"

#include "yzo/check.h"

namespace product::facade::shell_extension {

void TaskManagerProviderMember::TakeTaskManagerProvider(yzo::IServiceLocator* locator, const char* source,
                                                        std::uint32_t line) {
  void* out = nullptr;
  const yzo::result_t r = locator->GetInterface(IVarnelTaskManagerProvider::iid, 0, &out);
  YZO_CHECK_RESULT_AT(source, line, r);
  YZO_CHECK_AT(source, line, out != nullptr);
  // Assigned only after both checks, taking over the locator's reference without adding one.
  m_taskManagerProvider =
      yzo::intrusive_ptr<IVarnelTaskManagerProvider>::attach(static_cast<IVarnelTaskManagerProvider*>(out));
}

VarnelObject TaskManagerProviderMember::GetTaskManager(const char* source, std::uint32_t line) const {
  VarnelObject taskManager = nullptr;
  // Fails as long as TakeTaskManagerProvider has not succeeded.
  YZO_CHECK_AT(source, line, m_taskManagerProvider != nullptr);
  YZO_CHECK_RESULT_AT(source, line, m_taskManagerProvider->GetTaskManager(&taskManager));
  YZO_CHECK_AT(source, line, taskManager != nullptr);
  return taskManager;
}

}  // namespace product::facade::shell_extension
