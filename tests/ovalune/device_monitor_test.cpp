// The device monitor events dispatcher through the real DLL, over the module's own device control
// facade and the host's device control: devices plugged and unplugged reach the subscribers of
// the three events in one batch per burst.
#include <gtest/gtest.h>

#include "fixtures/device_monitor_fixture.h"
#include "fixtures/wait_probe.h"
#include "module_fixture.h"

namespace {

using namespace device_monitor_test;
using namespace product::facade;
using product::facade::device_control::IDeviceStateEventsSubscription;
using refhost::MakeDeviceRecord;

// The tests plug and unplug devices in the host's device history, which reports changes to the
// dispatcher; the dispatcher gathers them and calls its subscribers later from a worker thread. It
// finds the device control facade through the host's locator, so SetUp registers one before a test
// creates the dispatcher. Because delivery is asynchronous, the tests wait for a listener to hear
// something before they read what it recorded. The last test ends the dispatcher from inside such
// a delivery.
constexpr yzo::clsid_t kDispatcher = 0xa6b97d6b;
constexpr yzo::clsid_t kFacade = 0x9638b2d2;

class DeviceMonitorRoad : public ModuleClassTest {
 protected:
  // The stick is known and connected from the start, so it belongs to the first history a
  // subscriber hears and not to the later changes.
  void SetUp() override {
    history().SetDevices({stick}, {stick});
    facade = Create<product::facade::device_control::IDeviceControlFacade>(kFacade);
    ASSERT_TRUE(facade) << std::hex << lastResult;
    host.locator().Register(product::facade::device_control::IDeviceControlFacade::iid, facade.get());
  }
  // The history stops reporting before the dispatcher is dropped, and the facade goes last because
  // the dispatcher uses it. A test that has already given up some of these can still come through
  // here.
  void Release() override {
    history().SetChangeReceiver(nullptr);
    dispatcher.reset();
    host.locator().Unregister(product::facade::device_control::IDeviceControlFacade::iid);
    facade.reset();
  }
  refhost::DeviceHistory& history() const { return host.devices().deviceControl->history(); }

  // The members below are plain records; a device enters the history only by SetDevices or Plug.
  const ::device_control::PlatformDeviceRecord stick =
      MakeDeviceRecord(13, u"USBSTOR\\DISK&VEN_DEMO&PROD_STICK\\0001", u"0001", u"Demo stick");
  const ::device_control::PlatformDeviceRecord camera =
      MakeDeviceRecord(5, u"USB\\VID_046D&PID_0825\\CAM", u"CAM1", u"Web camera");
  const ::device_control::PlatformDeviceRecord phone =
      MakeDeviceRecord(9, u"USB\\VID_18D1&PID_4EE7\\PHONE", u"P1", u"Phone");
  refhost::Ref<product::facade::device_control::IDeviceControlFacade> facade;
  // Empty after SetUp: each test creates its own, since creation is itself under test.
  refhost::Ref<IDeviceMonitorBlockingEvents> dispatcher;
};

TEST_F(DeviceMonitorRoad, PluggedDevicesReachTheThreeEventsInOneBatch) {
  dispatcher = Create<IDeviceMonitorBlockingEvents>(kDispatcher);
  ASSERT_TRUE(dispatcher) << std::hex << lastResult;
  history().SetChangeReceiver(dispatcher.get());
  // One listener takes all three events, so what it recorded for one can be compared with the
  // others.
  const auto listener = refhost::Make<Listener>();
  ASSERT_EQ(As<IDeviceMonitorPostponedEventsSubscription>(dispatcher.get())->Subscribe(listener.get()), 0u);
  ASSERT_EQ(As<IDevicesHistoryEventsSubscription>(dispatcher.get())->Subscribe(listener.get()), 0u);
  ASSERT_EQ(As<IDeviceStateEventsSubscription>(dispatcher.get())->Subscribe(listener.get()), 0u);
  // Subscribed last: once it has heard a cycle's states, that cycle's calls to listener have returned.
  const auto last = refhost::Make<Listener>();
  ASSERT_EQ(As<IDeviceStateEventsSubscription>(dispatcher.get())->Subscribe(last.get()), 0u);
  // Read without waiting and before a device is plugged: subscribing to the history alone has to
  // deliver the devices known so far.
  EXPECT_EQ(listener->Read([](Listener& l) { return l.history; }),
            (std::vector<std::vector<std::u16string>>{{u"USBSTOR\\DISK&VEN_DEMO&PROD_STICK\\0001"}}));

  // Two changes in quick succession must be gathered into one batch. A dispatcher that sent each
  // change by itself would give two batches of one.
  ASSERT_EQ(history().Plug(camera), 0u);
  ASSERT_EQ(history().Plug(phone), 0u);
  ASSERT_TRUE(listener->WaitUntil([](Listener& l) { return l.history.size() == 2; }));
  const auto batches = listener->Read([](Listener& l) { return l.batches; });
  ASSERT_EQ(batches.size(), 1u);
  ASSERT_EQ(batches[0].size(), 2u);
  EXPECT_EQ(batches[0][0].action, eDeviceActionConnected);
  // The raw name is the hardware id with the device path prefix in front. Being second in the
  // batch, the phone also shows that the order of plugging is kept.
  EXPECT_EQ(batches[0][1].rawName.view(), u"\\\\?\\USB\\VID_18D1&PID_4EE7\\PHONE");
  const std::vector<std::u16string> plugged{u"USB\\VID_046D&PID_0825\\CAM", u"USB\\VID_18D1&PID_4EE7\\PHONE"};
  EXPECT_EQ(listener->Read([](Listener& l) { return l.states; }), std::vector<std::vector<std::u16string>>{plugged});
  // The history event carries only the newly known devices; the stick, announced at subscription,
  // isn't repeated.
  EXPECT_EQ(listener->Read([](Listener& l) { return l.history.back(); }), plugged);

  // Unplugged: its state changed, and history has known it since it was plugged.
  ASSERT_EQ(history().Unplug(camera), 0u);
  // Waits on states, because an unplugged device brings no new history call to wait for. The
  // second entry is this cycle's, the first having come from plugging.
  ASSERT_TRUE(last->WaitUntil([](Listener& l) { return l.states.size() == 2; }));
  EXPECT_EQ(listener->Read([](Listener& l) { return l.states.back(); }),
            (std::vector<std::u16string>{u"USB\\VID_046D&PID_0825\\CAM"}));
  // The unplugging came as a postponed batch of its own, while the history stayed at its two
  // calls.
  EXPECT_EQ(listener->Read([](Listener& l) { return l.batches.size(); }), 2u);
  EXPECT_EQ(listener->Read([](Listener& l) { return l.history.size(); }), 2u);
  EXPECT_TRUE(Traced(700,
                     "product::facade::DeviceMonitorEventsDispatcher::RaiseDeviceStateEvents call "
                     "IDeviceStateEvents::OnDevicesStatesChanged. Changed devices: [size=1: \n"));

  ASSERT_EQ(As<IDeviceMonitorPostponedEventsSubscription>(dispatcher.get())->Unsubscribe(listener.get()), 0u);
  ASSERT_EQ(As<IDevicesHistoryEventsSubscription>(dispatcher.get())->Unsubscribe(listener.get()), 0u);
  ASSERT_EQ(As<IDeviceStateEventsSubscription>(dispatcher.get())->Unsubscribe(listener.get()), 0u);
  // Only the test's own reference is left, so the dispatcher gave back those it held for the three
  // subscriptions.
  EXPECT_EQ(listener->RefCount(), 1u);
}

// Creation needs the full device list and the facade. The list fails only once, so the second
// refusal, with its different code, can only come from the absent facade.
TEST_F(DeviceMonitorRoad, AFailingDeviceControlFailsTheCreation) {
  history().failures()[refhost::DeviceHistory::Operation::kListAll].FailNth(1, 0x80010102);
  EXPECT_FALSE(Create<IDeviceMonitorBlockingEvents>(kDispatcher));
  EXPECT_EQ(lastResult, 0x80010102u);
  host.locator().Absent(product::facade::device_control::IDeviceControlFacade::iid);
  EXPECT_FALSE(Create<IDeviceMonitorBlockingEvents>(kDispatcher));
  EXPECT_EQ(lastResult, 0x8000004cu);
}

// A listener that drops the dispatcher's last reference from inside its first postponed batch,
// on the dispatcher's own worker.
class ReleasingListener final : public refhost::HostObject<IDeviceMonitorPostponedEvents> {
 public:
  yzo::result_t OnChanged(const DeviceChangeEvents&) override {
    dispatcher.Drop();
    return 0;
  }
  // The test fills held before subscribing. Drop gives that reference up on the worker thread, and
  // the test waits on dropped to learn that the release has returned.
  LastReference<IDeviceMonitorBlockingEvents> dispatcher;
};

TEST_F(DeviceMonitorRoad, TheLastReleaseInsideADeliveryLetsTheWorkerLeave) {
  const auto listener = refhost::Make<ReleasingListener>();
  // The listener owns the only reference to the dispatcher, which in turn holds the listener while
  // it is subscribed. Drop is what breaks this circle.
  listener->dispatcher.held = Create<IDeviceMonitorBlockingEvents>(kDispatcher);
  ASSERT_TRUE(listener->dispatcher.held) << std::hex << lastResult;
  // From here on only the dispatcher holds the module's device control facade.
  host.locator().Unregister(product::facade::device_control::IDeviceControlFacade::iid);
  // The last release of the dispatcher therefore also releases the facade on the worker thread.
  facade.reset();
  ASSERT_EQ(As<IDeviceMonitorPostponedEventsSubscription>(listener->dispatcher.held.get())->Subscribe(listener.get()),
            0u);
  history().SetChangeReceiver(listener->dispatcher.held.get());
  ASSERT_EQ(history().Plug(camera), 0u);
  // The batch goes out a second after the change: the history reports nothing more by then.
  history().SetChangeReceiver(nullptr);
  // A destructor that joined the worker would wait for itself here, and the wait would run out.
  ASSERT_TRUE(listener->dispatcher.dropped.Wait()) << "the release waits for its own thread";
  // The release can return before the thread has ended, so its exit is checked separately.
  EXPECT_TRUE(ModuleThreadsGone());
  EXPECT_EQ(listener->RefCount(), 1u);
}

}  // namespace
