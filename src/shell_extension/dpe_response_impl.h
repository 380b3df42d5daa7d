#pragma once
// product::facade::shell_extension::DPEResponseImpl: the shell extension's answer to a request of
// the product, handed to the host's response receiver, whose own answer goes to the host's
// notifier once the user interface is warmed up.
#include "contracts/shell_extension.h"
#include "yzo/object.h"

namespace product::facade::shell_extension {

class DPEResponseImpl : public yzo::object::Ifaces<IDPEResponse>, private yzo::ComponentServices {
 public:
  explicit DPEResponseImpl(yzo::IServiceLocator* locator);

  // Looks the three services up on every call; a missing one fails the call and skips the
  // steps after it. The warm-up's and the notifier's results are not looked at.
  yzo::result_t OnResponse(std::uint32_t response) override;
};

}  // namespace product::facade::shell_extension
