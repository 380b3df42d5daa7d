#pragma once
// product::facade::ProductStateReaderImpl: reads the product's state set through a fresh locked
// reader of the host's product-state controller, which it holds only weakly.
#include "contracts/product_state_reader.h"
#include "yzo/object.h"

namespace product::facade {

class ProductStateReaderImpl : public yzo::object::Ifaces<product_platform::product_states::IProductStateReader> {
 public:
  // Takes the controller (kept only as a weak reference) and the tracer.
  explicit ProductStateReaderImpl(yzo::IServiceLocator* locator);

  yzo::result_t GetStatesSet(yzo::types::vector_t<std::uint32_t>* states) override;
  yzo::result_t IsStateSet(std::uint32_t state, bool* isSet) override;

 private:
  using IProductStateController = product_platform::product_states::IProductStateController;
  using IProductStateReader = product_platform::product_states::IProductStateReader;

  // A new locked reader of the controller; throws when the controller is gone (check text
  // "<method>: yzo::weak_ref::TryLock<IProductStateController>(m_productStateController) failed").
  yzo::intrusive_ptr<IProductStateReader> LockReader(const char* method);

  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  yzo::weak_ref<IProductStateController> m_productStateController;
};

}  // namespace product::facade
