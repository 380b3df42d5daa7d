#pragma once
// A UI warmer (0xe94c7501) for components that warm the user interface up before they reach a
// tray: counts the calls and fails on demand.
#include "contracts/ui_warmer.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class UiWarmer final : public HostObject<product::facade::IUiWarmer> {
 public:
  // Calls() counts the warm-ups.
  FailurePoint& failures() noexcept { return m_failures; }
  yzo::result_t WarmUp() override { return m_failures.Check(); }

 private:
  FailurePoint m_failures;
};

}  // namespace refhost
