// The legacy device list over the reference runtime: the cached devices, the answers replaced on
// refresh and those of failed refreshes, all given back to the legacy heap.
#include <gtest/gtest.h>

#include "common/varnel_struct_serialization_utils.h"
#include "contracts/legacy_device_control.h"
#include "fixtures/legacy_host_fixture.h"
#include "host/legacy/device_control_service.h"
#include "host/product/device_control_event_sources.h"
#include "product_connector_facade/connector_factory.h"
#include "product_connector_facade/device_control/dc_device_info_request.h"

namespace {

using device_control::IDeviceControlEventsSubscription;
using device_control::IWirelessControlEventsSubscription;
using product::facade::ILegacyDeviceControlService;
using product_connector_facade::cDcDeviceInfoRequest;
using refhost::legacy::DcDevice;

// Fills the first and the sixth text only, so that a shifted or shortened copy of the texts shows
// at index 5.
DcDevice Device(const char16_t* hardwareId) {
  DcDevice device;
  device.texts[0] = hardwareId;
  device.texts[5] = u"sixth";
  return device;
}

class LegacyDeviceControlServiceTest : public LegacyHostTest {
 protected:
  void SetUp() override {
    LegacyHostTest::SetUp();
    service = std::make_unique<refhost::legacy::DeviceControlService>(*runtime);
    // One object serves both interfaces. Each cast gives the locator the pointer that belongs to
    // the iid it is registered under.
    host->locator().Register(IDeviceControlEventsSubscription::iid,
                             static_cast<IDeviceControlEventsSubscription*>(events.get()));
    host->locator().Register(IWirelessControlEventsSubscription::iid,
                             static_cast<IWirelessControlEventsSubscription*>(events.get()));
    taskManagerOf().AddProfile({"DeviceControl", u"device_control"});
    refhost::Ref<yzo::IObjectFactory> factory;
    // Created last, when the legacy service, the event sources and the profile are all in place.
    ASSERT_EQ(product_connector_facade::GetObjectFactory(&host->locator(),
                                                         product_connector_facade::kLegacyDeviceControlServiceImplClsid,
                                                         factory.put()),
              0u);
    ASSERT_EQ(factory->CreateInstance(&host->locator(), ILegacyDeviceControlService::iid, devices.put_void()), 0u);
  }
  void TearDown() override {
    // The order matters: the client goes first so that the module's lock count can reach zero,
    // then the locator's references. The legacy service was built on the runtime and has to go
    // before the base class ends it.
    devices.reset();
    EXPECT_EQ(g_moduleLockCount.load(), 0u);
    host->locator().Clear();
    service.reset();
    LegacyHostTest::TearDown();
  }
  // The devices of the answer, as module records.
  std::shared_ptr<cSerializable> Ask() {
    VarnelStructBytes bytes;
    // An EXPECT, because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(devices->GetAllDevices(bytes), 0u);
    return DeserializeVarnelStruct(cDcDeviceInfoRequest::kSerId, bytes);
  }

  std::unique_ptr<refhost::legacy::DeviceControlService> service;
  refhost::Ref<refhost::DeviceControlEventSources> events = refhost::Make<refhost::DeviceControlEventSources>();
  refhost::Ref<ILegacyDeviceControlService> devices;
};

TEST_F(LegacyDeviceControlServiceTest, RefreshedAndFailedAnswersLeaveNoLegacyBlocks) {
  service->SetDevices({Device(u"USB\\A"), Device(u"USB\\B")});
  auto answer = Ask();
  // Refers into answer, so it must not be used once answer is replaced below.
  const auto& list = static_cast<const cDcDeviceInfoRequest&>(*answer);
  ASSERT_EQ(list.m_aDevices.size(), 2u);
  EXPECT_EQ(list.m_aDevices[1].m_aTexts16[0].view(), u"USB\\B");
  EXPECT_EQ(list.m_aDevices[1].m_aTexts16[5].view(), u"sixth");

  service->SetDevices({Device(u"USB\\C")});
  // The event makes the next request fetch the devices again instead of answering from the cached
  // two.
  events->RaiseWireless();
  answer = Ask();
  ASSERT_EQ(static_cast<const cDcDeviceInfoRequest&>(*answer).m_aDevices.size(), 1u);

  // Raised once more, so that the next request reaches the service and meets the failure set
  // below.
  events->RaiseWireless();
  service->failures().FailNth(1, 0x80000041);
  VarnelStructBytes bytes;
  // The legacy code 0x80000041 arrives as the framework's out-of-memory result.
  EXPECT_EQ(devices->GetAllDevices(bytes), yzo::eOutOfMemory);
  // A failed refresh does not fall back to the device list fetched before.
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
