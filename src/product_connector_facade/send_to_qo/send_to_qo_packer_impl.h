#pragma once
// The send-to-vendor packer: a zip package, in a temporary file, describing a quarantined threat
// object or a module known to the product with the texts the legacy task manager gives for it,
// handed to the connector as an antimalware::IRemoteIo that deletes the file when it goes.
#include <cstdint>

#include "contracts/send_to_qo.h"
#include "contracts/varnel_abi.h"
#include "platform/varnel_task_manager.h"
#include "yzo/object.h"

namespace product_connector_facade {

class SendToQoPackerImpl : public yzo::object::Ifaces<product::facade::ISendToQoPacker>,
                           private yzo::ComponentServices,
                           private shared_utils::ScopedTmProvider {
 public:
  // Takes the legacy "AVService" service from the task manager; without it the class cannot be
  // made.
  explicit SendToQoPackerImpl(yzo::IServiceLocator* locator);
  ~SendToQoPackerImpl();

  yzo::result_t PackApsObject(product::facade::ApsObjectId id) override;
  yzo::result_t PackThreatObject(std::uint64_t id, antimalware::IRemoteIo** package) override;
  yzo::result_t PackModule(std::uint64_t id, antimalware::IRemoteIo** package) override;

 private:
  VarnelObject m_avService = nullptr;
  varnel::result_t m_lookupResult = 0;
};

}  // namespace product_connector_facade
