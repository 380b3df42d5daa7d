#pragma once
// Applies the proxy routes of the cloud reputation network that the administration connector
// hands over: each usable route becomes an endpoint with its key for the host's proxy settings,
// and the network is then switched to its private variant (with or without discovery) or back to
// the global network.
#include "contracts/zun_proxy_settings.h"
#include "platform/varnel_task_manager.h"
#include "yzo/object.h"

namespace product_connector_facade {

class ZunProxySettingsApplierImpl : public yzo::object::Ifaces<product::facade::IZunProxySettingsApplier>,
                                    private yzo::ComponentServices,
                                    private shared_utils::ScopedTmProvider {
 public:
  explicit ZunProxySettingsApplierImpl(yzo::IServiceLocator* locator);

  // Routes are taken only while bit 0 of the "Product" profile's proxy status is set. Nothing is
  // rolled back: a failure after the proxy settings were set leaves them set.
  yzo::result_t Apply(const yzo::types::vector_t<product::facade::ZunProxyRoute>& routes) override;
};

}  // namespace product_connector_facade
