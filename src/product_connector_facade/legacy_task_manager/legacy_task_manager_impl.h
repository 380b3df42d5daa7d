#pragma once
// The legacy profiles (tasks) and messages for the administration connector: each operation names
// a profile by its narrow name, carries legacy records in their serialized form and forwards to
// the legacy task manager.
#include "contracts/legacy_task_manager.h"
#include "platform/varnel_task_manager.h"
#include "yzo/object.h"

namespace product_connector_facade {

class LegacyTaskManagerImpl : public yzo::object::Ifaces<product::facade::ILegacyTaskManager>,
                              private yzo::ComponentServices,
                              private shared_utils::ScopedTmProvider {
 public:
  explicit LegacyTaskManagerImpl(yzo::IServiceLocator* locator);

  yzo::result_t GetProfile(const yzo::types::basic_string_t<char>& profileName, std::uint32_t serId,
                           yzo::types::vector_t<std::uint8_t>& structure) override;
  yzo::result_t SysSendMessage(std::uint32_t classId, std::uint32_t msgId, std::uint32_t serId,
                               yzo::types::vector_t<std::uint8_t>& data) override;
  // TASK_REQUEST_STOP_FORCE_QZ of the "modifyinst" profile asks the product to stop the
  // modification instead of stopping the task.
  yzo::result_t SetState(const yzo::types::basic_string_t<char>& profileName, std::uint32_t state) override;
  yzo::result_t GetState(const yzo::types::basic_string_t<char>& profileName, std::uint32_t* state) override;
  yzo::result_t Exit(std::uint32_t code) override;
};

// "<name> 0x%08x" of a requested task state, "INVALID REQUESTED STATE 0x%08x" for a value
// without one.
std::string TaskRequestTraceText(std::uint32_t request);
// "<name> 0x%08x" of a profile state, "INVALID PROFILE STATE 0x%08x" for a value without one.
std::string ProfileStateTraceText(std::uint32_t state);

}  // namespace product_connector_facade
