#pragma once
#include "yzo/interfaces.h"

namespace product_connector_facade {

constexpr yzo::clsid_t kVarnelLocalizerImplClsid = 0x9f0e40ee;
constexpr yzo::clsid_t kLegacyTaskManagerImplClsid = 0xd7e9a0bc;
constexpr yzo::clsid_t kConnectionEventsProductClientClsid = 0xd2e37c48;
constexpr yzo::clsid_t kLegacyDeviceControlServiceImplClsid = 0x3ac512b2;
constexpr yzo::clsid_t kSendToQoPackerImplClsid = 0xb17fd394;
constexpr yzo::clsid_t kVarnelEventsDispatcherClsid = 0xe6541370;
constexpr yzo::clsid_t kZunProxySettingsApplierImplClsid = 0x0387a7d6;
constexpr yzo::clsid_t kConnectorReportEventHandlerMediatorClsid = 0xa542c7ee;

// The administration connector's factories; 0x80000043 with a null factory for a class that is
// not its own.
yzo::result_t GetObjectFactory(yzo::IServiceLocator* locator, yzo::clsid_t clsid, yzo::IObjectFactory** out);

}  // namespace product_connector_facade
