#pragma once
// product::facade::UiWarmerImpl: gets the user interface of the active session ready by having
// the host bring up its user-interface objects, and lets go of them at once.
#include "contracts/ui_warmer.h"
#include "yzo/object.h"

namespace product::facade {

class UiWarmerImpl : public yzo::object::Ifaces<IUiWarmer> {
 public:
  // Takes the active-session object provider, then the tracer.
  explicit UiWarmerImpl(yzo::IServiceLocator* locator);

  // Always 0: a failure shows only as a warning line.
  yzo::result_t WarmUp() override;

 private:
  // Declared in reverse of the order they are taken: the provider goes first.
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  yzo::intrusive_ptr<IActiveSessionObjectProvider> m_provider;
};

}  // namespace product::facade
