#pragma once
// product::facade::tray::OdsRuntimeParamsManager: sets and reads the run-time parameters of an
// on-demand scan task through the legacy task manager; it keeps no copy of them.
#include <cstdint>

#include "contracts/ods_runtime_params.h"
#include "contracts/varnel_abi.h"
#include "yzo/object.h"

namespace product::facade::tray {

class OdsRuntimeParamsManager : public yzo::object::Ifaces<IOdsRuntimeParamsManager> {
 public:
  // Takes the task manager provider and the tracer, and the task manager from the provider.
  explicit OdsRuntimeParamsManager(yzo::IServiceLocator* locator);

  // Task id 0 is refused (0x80000072) before the task manager is asked.
  yzo::result_t SetRuntimeParams(std::uint32_t taskId, std::uint32_t mode) override;
  yzo::result_t GetRuntimeParams(std::uint32_t taskId, bool* enabled, std::uint32_t* mode) override;

 private:
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  VarnelObject m_taskManager = nullptr;  // not counted, never released
};

}  // namespace product::facade::tray
