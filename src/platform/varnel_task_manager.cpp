/*
 * Maps legacy task request codes to their names and obtains the task manager handle for a holder,
 * whose constructor throws rather than leave it without a usable handle.
 */
#include "platform/varnel_task_manager.h"

#include "yzo/check.h"

const char* TaskRequestText(std::uint32_t request) noexcept {
  switch (request) {
    case TASK_REQUEST_UNK: return "TASK_REQUEST_UNK";
    case TASK_REQUEST_RUN: return "TASK_REQUEST_RUN";
    case TASK_REQUEST_PAUSE: return "TASK_REQUEST_PAUSE";
    case TASK_REQUEST_STOP: return "TASK_REQUEST_STOP";
    case TASK_REQUEST_RUN_FORCE_QZ: return "TASK_REQUEST_RUN_FORCE_QZ";
    case TASK_REQUEST_PAUSE_FORCE_QZ: return "TASK_REQUEST_PAUSE_FORCE_QZ";
    case TASK_REQUEST_STOP_FORCE_QZ: return "TASK_REQUEST_STOP_FORCE_QZ";
    case TASK_REQUEST_CUST: return "TASK_REQUEST_CUST";
    default: return nullptr;
  }
}

namespace shared_utils {

namespace {
constexpr const char* kSource = "shareduitls";
}

ScopedTmProvider::ScopedTmProvider(yzo::IServiceLocator* locator) : ScopedTmProvider(locator, kSource, 229) {}

ScopedTmProvider::ScopedTmProvider(yzo::IServiceLocator* locator, const char* source, std::uint32_t line)
    : m_provider(yzo::GetInterface<IVarnelTaskManagerProvider>(locator)) {
  YZO_CHECK_RESULT_AT(source, line, m_provider->GetTaskManager(&m_taskManager));
  // A provider can report success and still leave the handle null. The second check uses line + 1
  // to tell the two failures apart: with 229, a failing provider is reported at 229 and a null
  // handle at 230.
  YZO_CHECK_AT(source, line + 1, m_taskManager != nullptr);
}

}  // namespace shared_utils
