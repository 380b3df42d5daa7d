#pragma once
// product::facade::tray::ProductInformationManager: what is installed on the computer — the
// product's version, the bases date, the operating system and the administration connection's
// statistics — asked of the host's services afresh on every call.
#include "contracts/bases_info.h"
#include "contracts/environment_service.h"
#include "contracts/product_information.h"
#include "yzo/object.h"

namespace product::facade::tray {

class ProductInformationManager : public yzo::object::Ifaces<IProductInformation> {
 public:
  // Takes the tracer, the bases-information provider, the environment service and the
  // statistics provider.
  explicit ProductInformationManager(yzo::IServiceLocator* locator);

  // FillOsVersion, FillBasesDate, FillProductVersion and FillBlStats in that order; the first
  // that fails ends the call with its code.
  yzo::result_t Get(ProductInfo& info) override;

 private:
  yzo::result_t FillOsVersion(ProductInfo& info);
  yzo::result_t FillBasesDate(ProductInfo& info);
  yzo::result_t FillProductVersion(ProductInfo& info);
  yzo::result_t FillBlStats(ProductInfo& info);

  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  yzo::intrusive_ptr<antimalware::IAVBasesInfoProvider> m_basesInfo;
  yzo::intrusive_ptr<IEnvironmentService> m_environment;
  yzo::intrusive_ptr<IBlStatisticsProvider> m_statistics;
};

}  // namespace product::facade::tray
