#include "product_connector_facade/connector_factory.h"

#include "yzo/factory_table.h"
#include "yzo/object.h"

namespace product_connector_facade {
namespace {

constexpr yzo::FactoryRow kClasses[] = {
    {kVarnelLocalizerImplClsid, nullptr},
    {kLegacyTaskManagerImplClsid, nullptr},
    {kConnectionEventsProductClientClsid, nullptr},
    {kLegacyDeviceControlServiceImplClsid, nullptr},
    {kSendToQoPackerImplClsid, nullptr},
    {kVarnelEventsDispatcherClsid, nullptr},
    {kZunProxySettingsApplierImplClsid, nullptr},
    {kConnectorReportEventHandlerMediatorClsid, nullptr},
};

}  // namespace

yzo::result_t GetObjectFactory(yzo::IServiceLocator* locator, yzo::clsid_t clsid, yzo::IObjectFactory** out) {
  return yzo::GetFactoryFromTable(kClasses, locator, clsid, out, yzo::kObjectConstructionContext);
}

}  // namespace product_connector_facade
