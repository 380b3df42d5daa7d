#pragma once
// The registry wrapper over the narrow Win32 registry functions.
#include "tovzel_common/registry_monitor/registry_monitor.h"
#include "yzo/object.h"

namespace registry_monitor::detail {

// Each operation's failure is traced at level 300 and returned as its mapped Windows error.
class WinRegistryWrapperImpl final : public yzo::SimpleObjectBase<IWinRegistryWrapper> {
 public:
  explicit WinRegistryWrapperImpl(yzo::intrusive_ptr<yzo::ITracer> tracer) noexcept;

  yzo::result_t OpenKey(HKEY root, const char* subKey, HKEY* key) override;
  yzo::result_t CreateKey(HKEY root, const char* subKey, HKEY* key) override;
  yzo::result_t NotifyChange(HKEY key, bool watchSubtree, std::uint32_t filter, HANDLE event) override;
  yzo::result_t CloseKey(HKEY key) override;

 private:
  ~WinRegistryWrapperImpl() override = default;

  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
};

// A new wrapper with the locator's tracer; out receives one reference. The failure to make it
// is traced through the locator and returned.
yzo::result_t CreateWinRegistryWrapper(yzo::IServiceLocator* locator, IWinRegistryWrapper** out) noexcept;

}  // namespace registry_monitor::detail
