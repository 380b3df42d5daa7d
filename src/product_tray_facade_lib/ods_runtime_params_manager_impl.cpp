/*
 * Reads and changes the runtime parameters of a scan task through the task manager obtained in the
 * constructor. Both directions use one exchange call, with a selector telling whether the
 * structure is input or is to be filled.
 */
#include "product_tray_facade_lib/ods_runtime_params_manager_impl.h"

#include <string>

#include "common/scan_object_records.h"
#include "platform/varnel_root.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/text.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {

constexpr char kSource[] = "ods_runtime_params_manager_impl";
constexpr char kConstructor[] = "product::facade::tray::OdsRuntimeParamsManager::OdsRuntimeParamsManager: ";
constexpr char kSetRuntimeParams[] = "product::facade::tray::OdsRuntimeParamsManager::SetRuntimeParams: ";
constexpr char kGetRuntimeParams[] = "product::facade::tray::OdsRuntimeParamsManager::GetRuntimeParams: ";
constexpr std::uint32_t kSetParams = 0;
constexpr std::uint32_t kFillParams = 0xFFFFFFFF;

// "<context>mode : <signed mode>taskId :<task id>"
std::u16string ScopeName(const char* context, std::uint32_t mode, std::uint32_t taskId) {
  // The mode is shown signed, so 0xFFFFFFFF appears as -1.
  const std::string name = std::string(context) + "mode : " + std::to_string(static_cast<std::int32_t>(mode)) +
                           "taskId :" + std::to_string(taskId);
  return yzo::text::WidenCString(name.c_str());
}

// Converts the task manager's error to a yzo result, so callers deal with one kind of code.
yzo::result_t ExchangeTaskParams(VarnelObject taskManager, std::uint32_t taskId, std::uint32_t selector,
                                 cODSRuntimeParams& params) noexcept {
  return vn_yzo::VarnelErrorToYzoResult(
      varnel::TaskManagerOps(taskManager).ExchangeTaskParams(taskManager, taskId, selector, &params));
}

}  // namespace

OdsRuntimeParamsManager::OdsRuntimeParamsManager(yzo::IServiceLocator* locator) {
  yzo::intrusive_ptr<IVarnelTaskManagerProvider> provider;
  // A missing provider does not throw here; it is reported by the check below, once the tracer and
  // the scope exist.
  yzo::TryGetInterface(locator, provider);
  m_tracer = yzo::GetInterface<yzo::ITracer>(locator);
  const yzo::TraceScope<yzo::eTraceInfo> scope(m_tracer.get(), kConstructor);
  YZO_CHECK_AT(kSource, 24, provider);
  // A provider that answers success without a task manager leaves an object whose calls fail.
  YZO_CHECK_RESULT_AT(kSource, 25, provider->GetTaskManager(&m_taskManager));
}

yzo::result_t OdsRuntimeParamsManager::SetRuntimeParams(std::uint32_t taskId, std::uint32_t mode) {
  return yzo::CallWithBoundary(m_tracer.get(), kSetRuntimeParams, [&] {
    const yzo::TraceScope<yzo::eTraceInfo> scope(m_tracer.get(), ScopeName(kSetRuntimeParams, mode, taskId));
    YZO_CHECK_AT(kSource, 34, m_taskManager != nullptr);
    YZO_CHECK_AT(kSource, 35, taskId != 0);
    cODSRuntimeParams params;
    // Mode 0 means off, yet the structure still gets mode 1: 0 gives enabled 0 and mode 1, while 3
    // gives enabled 1 and mode 3.
    params.m_nEnabled = mode != 0 ? 1 : 0;
    params.m_nMode = mode != 0 ? mode : 1;
    const yzo::result_t r = ExchangeTaskParams(m_taskManager, taskId, kSetParams, params);
    YZO_TRACE(m_tracer.get(), yzo::eTraceInfo)
        << kSetRuntimeParams << "SetRuntimeParams result: " << static_cast<std::int32_t>(r);
    // Returned rather than thrown, so a refusal by the task manager reaches the caller after the
    // trace line above.
    return r;
  });
}

yzo::result_t OdsRuntimeParamsManager::GetRuntimeParams(std::uint32_t taskId, bool* enabled, std::uint32_t* mode) {
  return yzo::CallWithBoundary(m_tracer.get(), kGetRuntimeParams, [&] {
    // Must precede the scope, whose name already reads *mode. That makes mode an input as well:
    // the caller's value on entry goes into the trace.
    if (!enabled || !mode) return yzo::eInvalidArgument;
    const yzo::TraceScope<yzo::eTraceInfo> scope(m_tracer.get(), ScopeName(kGetRuntimeParams, *mode, taskId));
    YZO_CHECK_AT(kSource, 44, m_taskManager != nullptr);
    cODSRuntimeParams params;
    const yzo::result_t r = ExchangeTaskParams(m_taskManager, taskId, kFillParams, params);
    // On failure the structure is not used and both outputs keep the caller's values.
    if (yzo::Failed(r)) {
      YZO_TRACE(m_tracer.get(), yzo::eTraceInfo)
          << kGetRuntimeParams << "GetRuntimeParams result: " << static_cast<std::int32_t>(r);
      return r;
    }
    *enabled = params.m_nEnabled != 0;
    *mode = params.m_nMode;
    // Passes on the task manager's own success code instead of a fixed eOk.
    return r;
  });
}

}  // namespace product::facade::tray
