/*
 * Resolves class ids to object factories for the connector's components. A constant table pairs
 * each id with a creator function, and the single entry point hands the lookup to the shared
 * sub-factory helper. The creator chosen in a row decides where the object is allocated and how it
 * is constructed.
 */
#include "product_connector_facade/connector_factory.h"

#include "product_connector_facade/connection/connection_events_product_client.h"
#include "product_connector_facade/device_control/legacy_device_control_service_impl.h"
#include "product_connector_facade/legacy_task_manager/legacy_task_manager_impl.h"
#include "product_connector_facade/localization/varnel_localizer_impl.h"
#include "product_connector_facade/reporting/connector_report_event_handler_mediator.h"
#include "product_connector_facade/send_to_qo/send_to_qo_packer_impl.h"
#include "product_connector_facade/varnel_events/varnel_events_dispatcher.h"
#include "product_connector_facade/zun_proxy/zun_proxy_settings_applier_impl.h"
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

// A class can be created through GetObjectFactory only if it has a row here, and its id must be
// unique in the table. For example, 0xd2e37c48 leads to ConnectionEventsProductClient on the
// process heap, while 0xd7e9a0bc leads to LegacyTaskManagerImpl in a block of the locator's
// allocator.
constexpr yzo::FactoryRow kClasses[] = {
    {kVarnelLocalizerImplClsid, kLocatorObject<VarnelLocalizerImpl>},
    {kLegacyTaskManagerImplClsid, kLocatorObject<LegacyTaskManagerImpl>},
    {kConnectionEventsProductClientClsid, kSimpleObject<ConnectionEventsProductClient>},
    {kLegacyDeviceControlServiceImplClsid, kLocatorObject<LegacyDeviceControlServiceImpl>},
    {kSendToQoPackerImplClsid, kLocatorObject<SendToQoPackerImpl>},
    {kVarnelEventsDispatcherClsid, kLocatorObject<VarnelEventsDispatcher>},
    {kZunProxySettingsApplierImplClsid, kLocatorObject<ZunProxySettingsApplierImpl>},
    {kConnectorReportEventHandlerMediatorClsid, kSimpleObject<ConnectorReportEventHandlerMediator>},
};

}  // namespace

yzo::result_t GetObjectFactory(yzo::IServiceLocator* locator, yzo::clsid_t clsid, yzo::IObjectFactory** out) {
  return yzo::GetSubFactory(kClasses, locator, clsid, out);
}

}  // namespace product_connector_facade
