// The connector's legacy device list through the real DLL: the reference runtime's
// "DeviceControlService" asked once and then again only after a device came in or the wireless
// networks changed, or on every call without the "DeviceControl" profile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contracts/legacy_device_control.h"
#include "host/legacy/device_control_service.h"
#include "host/legacy/heap.h"
#include "host/legacy/legacy_text.h"
#include "host/legacy/records.h"
#include "host/legacy/runtime.h"
#include "host/legacy/task_manager.h"
#include "host/product/device_control_event_sources.h"
#include "module_fixture.h"

namespace {

using device_control::IDeviceControlEventsSubscription;
using device_control::IWirelessControlEventsSubscription;
using product::facade::ILegacyDeviceControlService;
using refhost::DeviceControlEventSources;
using refhost::legacy::DcDevice;
using bytes_t = yzo::types::vector_t<std::uint8_t>;

// The class id that the tests here pass to Create to get the device list object.
constexpr yzo::clsid_t kDevices = 0x3ac512b2;
// The one operation value raised here that makes the kept list stale; the first test also raises
// 2, which is traced but changes nothing.
constexpr std::uint32_t kDeviceArrived = 1;
// Prefix of two trace texts that give the reason for a request: a device event, or caching being
// off.
constexpr char kGetAllDevices[] = "product_connector_facade::LegacyDeviceControlServiceImpl::GetAllDevices";

// The hardware id goes into texts[0], the text that HardwareIds reads back from the serialized
// answer, so a test can compare lists by id alone.
DcDevice Device(const std::u16string& hardwareId, std::uint32_t word8) {
  DcDevice device;
  device.word8 = word8;
  device.texts[0] = hardwareId;
  device.texts[1] = u"friendly " + hardwareId;
  device.word92 = 1;
  return device;
}

// The hardware ids (first texts) of the devices in a serialized cDcDeviceInfoRequest.
std::vector<std::u16string> HardwareIds(const bytes_t& bytes) {
  const auto& records = refhost::legacy::Runtime::records();
  cSerializable* request = nullptr;
  std::uint32_t used = 0;
  EXPECT_EQ(records.Deserialize(&request, bytes.data(), bytes.size(), &used), 0u);
  std::vector<std::u16string> ids;
  // EXPECT_EQ does not end the function, so a failed Deserialize still gets here and must not
  // reach the raw reads below.
  if (!request) return ids;
  // The offsets used below fit this one record type, so its id is checked before they are applied.
  EXPECT_EQ(refhost::legacy::SerIdOf(request), 0x6339235au);
  // The request is read by raw layout: a data pointer at offset 8 and the data's length in bytes
  // at offset 12, which leaves four bytes for the pointer, as in a 32-bit build. Each device takes
  // 96 bytes, so a length of 192 gives a count of 2, and a length of 0 gives an empty list.
  const char* base = reinterpret_cast<const char*>(request);
  const char* data = *reinterpret_cast<char* const*>(base + 8);
  const std::uint32_t count = *reinterpret_cast<const std::uint32_t*>(base + 12) / 96;
  for (std::uint32_t i = 0; i < count; ++i)
    ids.emplace_back(
        refhost::legacy::ViewOf(*reinterpret_cast<const refhost::legacy::WideStrData*>(data + 96 * i + 16)));
  // The ids were copied into strings of their own above, so the record they were read from can go
  // now.
  records.Destroy(request);
  return ids;
}

// Puts a legacy service with one device and a source of both kinds of events behind the host
// before a test creates the product's object. The profile is left out, because its presence
// decides whether the object keeps a list at all; tests that want the cache add it themselves.
class ConnectorLegacyDevices : public ModuleClassTest {
 protected:
  // One object stands behind both subscription interfaces. The casts pick the base that belongs to
  // each id, since the locator hands out a pointer that is used as exactly that interface.
  ConnectorLegacyDevices() {
    host.locator().Register(IDeviceControlEventsSubscription::iid,
                            static_cast<IDeviceControlEventsSubscription*>(events.get()));
    host.locator().Register(IWirelessControlEventsSubscription::iid,
                            static_cast<IWirelessControlEventsSubscription*>(events.get()));
    service.SetDevices({Device(u"USB\\VID_1", 1)});
  }
  void Release() override { devices.reset(); }
  // Must run before Create: the object looks for the profile while it is constructed, and without
  // it neither subscribes nor keeps a list.
  void AddDeviceControlProfile() { host.legacy().taskManager().AddProfile({"DeviceControl", u"device_control"}); }
  // Starts from an empty buffer on each call, so the ids returned come from this answer and not
  // from an earlier one.
  std::vector<std::u16string> Ask() {
    bytes_t bytes;
    EXPECT_EQ(devices->GetAllDevices(bytes), 0u);
    return HardwareIds(bytes);
  }
  // Counts the requests that reached the legacy service, including those made to fail, which is
  // how the tests tell a cached answer from a fresh one.
  std::uint32_t LegacyCalls() { return service.failures().Calls(); }

  // Declared before devices, so it is destroyed after it: members go in reverse order, and the
  // product's object may still use the service and the event source while it is being released.
  refhost::legacy::DeviceControlService service{host.legacy()};
  refhost::Ref<DeviceControlEventSources> events = refhost::Make<DeviceControlEventSources>();
  refhost::Ref<ILegacyDeviceControlService> devices;
};

// Takes one object through a first request, a cached answer, an ignored event, an arrival and a
// wireless change. The legacy call count goes 1, 1, 1, 2, 3 over the five asks.
TEST_F(ConnectorLegacyDevices, TheCacheIsAskedAgainOnlyAfterADeviceCameInOrTheWirelessChanged) {
  AddDeviceControlProfile();
  devices = Create<ILegacyDeviceControlService>(kDevices);
  ASSERT_TRUE(devices) << std::hex << lastResult;
  EXPECT_EQ(events->DeviceSubscribers(), 1u);
  EXPECT_EQ(events->WirelessSubscribers(), 1u);

  const std::vector<std::u16string> first = {u"USB\\VID_1"};
  EXPECT_EQ(Ask(), first);
  EXPECT_TRUE(Traced(
      700, std::string(kGetAllDevices) + " New devices have appear. Request cDeviceControlService::GetAllDevices"));
  // The service now has two devices but no event was raised, so the old list of one must come back
  // and the count must stay at 1.
  service.SetDevices({Device(u"USB\\VID_1", 1), Device(u"USB\\VID_2", 2)});
  EXPECT_EQ(Ask(), first);
  EXPECT_EQ(LegacyCalls(), 1u);

  // Operation 2 reaches the handler, as its trace shows, yet the second device stays unseen
  // because the list is not marked stale.
  events->RaiseDeviceAccess(2);
  EXPECT_EQ(Ask(), first);
  EXPECT_EQ(LegacyCalls(), 1u);
  EXPECT_TRUE(
      Traced(700, "LegacyDeviceControlServiceImpl::EventsHandler::EventProcessed DeviceAccessEvent: operation=2"));

  events->RaiseDeviceAccess(kDeviceArrived);
  const std::vector<std::u16string> both = {u"USB\\VID_1", u"USB\\VID_2"};
  EXPECT_EQ(Ask(), both);
  EXPECT_EQ(LegacyCalls(), 2u);

  // An empty list is a valid answer and must replace the two kept devices, not be taken for a
  // failure.
  service.SetDevices({});
  events->RaiseWireless();
  EXPECT_TRUE(Ask().empty());
  EXPECT_EQ(LegacyCalls(), 3u);
  EXPECT_TRUE(Traced(700, "LegacyDeviceControlServiceImpl::EventsHandler::EventProcessed WirelessEvent"));

  // This is the last reference, so the destructor runs here; it has to end both subscriptions and
  // give the legacy service back.
  devices.reset();
  EXPECT_EQ(events->DeviceSubscribers(), 0u);
  EXPECT_EQ(events->WirelessSubscribers(), 0u);
  EXPECT_EQ(host.legacy().taskManager().ServicesInUse(), 0u);
  EXPECT_TRUE(Traced(700, "LegacyDeviceControlServiceImpl::~LegacyDeviceControlServiceImpl"));
}

TEST_F(ConnectorLegacyDevices, ADeviceThatComesInDuringARefreshIsAskedForNextTime) {
  AddDeviceControlProfile();
  devices = Create<ILegacyDeviceControlService>(kDevices);
  ASSERT_TRUE(devices);
  // The legacy answer is made from the list as the call found it; the device comes in meanwhile.
  service.SetHook([this] {
    service.SetHook(nullptr);
    service.SetDevices({Device(u"USB\\VID_1", 1), Device(u"USB\\VID_3", 3)});
    // The event arrives while the first request is still under way. If the refresh cleared its
    // stale mark after the call instead of before it, this arrival would be wiped out and the
    // second Ask would return the list without VID_3.
    events->RaiseDeviceAccess(kDeviceArrived);
  });
  EXPECT_EQ(Ask(), std::vector<std::u16string>{u"USB\\VID_1"});
  // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
  // two macro arguments.
  EXPECT_EQ(Ask(), (std::vector<std::u16string>{u"USB\\VID_1", u"USB\\VID_3"}));
  EXPECT_EQ(LegacyCalls(), 2u);
}

TEST_F(ConnectorLegacyDevices, AFailedRefreshKeepsTheCacheAndIsTriedAgain) {
  AddDeviceControlProfile();
  devices = Create<ILegacyDeviceControlService>(kDevices);
  ASSERT_TRUE(devices);
  // Only the first request fails, and its legacy code 0x800000c5 comes out of the product as
  // eNotFound.
  service.failures().FailNth(1, 0x800000c5);
  bytes_t bytes;
  // A byte put in beforehand shows that a failed call leaves the caller's buffer alone: the size
  // is still 1 afterwards.
  bytes.push_back(7);
  EXPECT_EQ(devices->GetAllDevices(bytes), yzo::eNotFound);
  EXPECT_EQ(bytes.size(), 1u);
  EXPECT_TRUE(
      Traced(300,
             "product_connector_facade::LegacyDeviceControlServiceImpl::GetAllDevices::<lambda_e8c5317d4b2a12c3f6c64835"
             "df252b19>::operator () failed on GetAllDevices"));
  // No event is raised in between, so this request happens only if the failure left the list
  // marked stale. The count of 2 is the failed call plus this one.
  EXPECT_EQ(Ask(), std::vector<std::u16string>{u"USB\\VID_1"});
  EXPECT_EQ(LegacyCalls(), 2u);
}

TEST_F(ConnectorLegacyDevices, WithoutTheProfileEveryCallAsksTheLegacyService) {
  devices = Create<ILegacyDeviceControlService>(kDevices);
  ASSERT_TRUE(devices) << std::hex << lastResult;
  EXPECT_TRUE(Traced(500,
                     "product_connector_facade::LegacyDeviceControlServiceImpl::LegacyDeviceControlServiceImpl Bug "
                     "3685820 (tfs). Profile DeviceControl is not installed. GetAllDevices optimization is off."));
  // With no list kept there is nothing for an event to make stale, so the object does not
  // subscribe.
  EXPECT_EQ(events->DeviceSubscribers(), 0u);
  // Two asks with no event between them make two legacy calls, where the cached object would make
  // one.
  EXPECT_EQ(Ask(), std::vector<std::u16string>{u"USB\\VID_1"});
  EXPECT_EQ(Ask(), std::vector<std::u16string>{u"USB\\VID_1"});
  EXPECT_EQ(LegacyCalls(), 2u);
  EXPECT_TRUE(
      Traced(700, std::string(kGetAllDevices) + " Optimization is off. Request cDeviceControlService::GetAllDevices"));
  service.failures().FailAll(0x80000041);
  bytes_t bytes;
  EXPECT_EQ(devices->GetAllDevices(bytes), yzo::eOutOfMemory);
  EXPECT_TRUE(bytes.empty());
}

// Each step breaks a later stage of the construction than the profile check or the service lookup
// alone would reach, and lifts the earlier failure first so that it cannot hide the next one.
TEST_F(ConnectorLegacyDevices, CreationFailuresGiveTheirCodesAndLeaveNothingBehind) {
  const std::string noService = "failed to get cDeviceControlService. Maybe DeviceControl module is not installed.";
  host.legacy().taskManager().failures()[refhost::legacy::TaskManager::Operation::kGetService].FailAll(0x800000c5);
  EXPECT_FALSE(Create<ILegacyDeviceControlService>(kDevices));
  EXPECT_EQ(lastResult, yzo::eNotFound);
  EXPECT_TRUE(Traced(300, noService));
  host.legacy().taskManager().failures()[refhost::legacy::TaskManager::Operation::kGetService].Stop();

  // Needed from here on: without the profile the constructor does not subscribe, and the failures
  // set below would never be met.
  AddDeviceControlProfile();
  events->failures()[DeviceControlEventSources::Operation::kSubscribeWireless].FailAll(0x80000042);
  EXPECT_FALSE(Create<ILegacyDeviceControlService>(kDevices));
  EXPECT_EQ(lastResult, 0x80000042u);
  EXPECT_TRUE(Traced(300, " failed on IWirelessControlEventsSubscription::Subscribe."));
  // A refused wireless subscription must not leave a device subscription or a service in use,
  // although no object exists to release them later.
  EXPECT_EQ(events->DeviceSubscribers(), 0u);
  EXPECT_EQ(host.legacy().taskManager().ServicesInUse(), 0u);
  events->failures().Stop();

  events->failures()[DeviceControlEventSources::Operation::kSubscribeDevices].FailAll(0x80000042);
  EXPECT_FALSE(Create<ILegacyDeviceControlService>(kDevices));
  EXPECT_TRUE(Traced(300, " failed on IDeviceControlEventsSubscription::Subscribe."));
  events->failures().Stop();
  // Here the interface itself is gone, not just its Subscribe call, and the creation answers
  // eNotFound instead of the 0x80000042 that came through unchanged above.
  host.locator().Unregister(IWirelessControlEventsSubscription::iid);
  EXPECT_FALSE(Create<ILegacyDeviceControlService>(kDevices));
  EXPECT_EQ(lastResult, yzo::eNotFound);
  EXPECT_EQ(events->DeviceSubscribers(), 0u);
  EXPECT_EQ(host.legacy().taskManager().ServicesInUse(), 0u);
}

using ConnectorWithoutLegacyDevices = ModuleClassTest;

// Uses the base fixture directly, so no DeviceControlService is ever set up in the legacy runtime.
// The trace is the same as for a refused lookup.
TEST_F(ConnectorWithoutLegacyDevices, NoDeviceControlServiceMakesTheClassUnconstructible) {
  EXPECT_FALSE(Create<ILegacyDeviceControlService>(kDevices));
  // The reference runtime answers its not-found for a service it does not have.
  EXPECT_EQ(lastResult, yzo::eNotFound);
  EXPECT_TRUE(Traced(300, "failed to get cDeviceControlService. Maybe DeviceControl module is not installed."));
}

}  // namespace
