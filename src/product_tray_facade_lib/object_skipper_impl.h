#pragma once
// product::facade::tray::ObjectSkipper: asks the product's skip service to skip one object.
#include <cstdint>

#include "contracts/object_skipper.h"
#include "yzo/object.h"

namespace product::facade::tray {

class ObjectSkipper : public yzo::object::Ifaces<IObjectSkipper> {
 public:
  // Takes the skip service, then the tracer.
  explicit ObjectSkipper(yzo::IServiceLocator* locator);

  // 0, or the skip service's refusal.
  yzo::result_t SkipObject(const std::uint32_t& objectId) override;

 private:
  // Declared in reverse of the order they are taken: the service goes first.
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  yzo::intrusive_ptr<IObjectSkipService> m_service;
};

}  // namespace product::facade::tray
