#include "product_connector_facade/connector_factory.h"

#include "product_connector_facade/legacy_task_manager/legacy_task_manager_impl.h"
#include "product_connector_facade/localization/varnel_localizer_impl.h"
#include "product_connector_facade/reporting/connector_report_event_handler_mediator.h"
#include "yzo/factory_table.h"

namespace product_connector_facade {
namespace {

// Objects in a block of the locator's allocator.
template <class X>
constexpr yzo::FactoryCreator kLocatorObject =
    &yzo::GenericObjectFactory<X, yzo::LocatorObjectFactory, yzo::kConstructionContext>::Create;
// Objects on the process heap, built with the locator.
template <class X>
constexpr yzo::FactoryCreator kSimpleObject = &yzo::GenericObjectFactory<X, yzo::SimpleObjectCreator>::Create;

constexpr yzo::FactoryRow kClasses[] = {
    {kVarnelLocalizerImplClsid, kLocatorObject<VarnelLocalizerImpl>},
    {kLegacyTaskManagerImplClsid, kLocatorObject<LegacyTaskManagerImpl>},
    {kConnectionEventsProductClientClsid, nullptr},
    {kLegacyDeviceControlServiceImplClsid, nullptr},
    {kSendToQoPackerImplClsid, nullptr},
    {kVarnelEventsDispatcherClsid, nullptr},
    {kZunProxySettingsApplierImplClsid, nullptr},
    {kConnectorReportEventHandlerMediatorClsid, kSimpleObject<ConnectorReportEventHandlerMediator>},
};

}  // namespace

yzo::result_t GetObjectFactory(yzo::IServiceLocator* locator, yzo::clsid_t clsid, yzo::IObjectFactory** out) {
  return yzo::GetSubFactory(kClasses, locator, clsid, out);
}

}  // namespace product_connector_facade
