// The device monitor events dispatcher built into the test program over a scripted device-control
// facade: bursts, the device cache and its diff, the three subscriptions, failing subscribers and
// failing device reads.
#include <gtest/gtest.h>

#include "facade_fixture.h"
#include "fixtures/device_monitor_fixture.h"
#include "ovalune_lib/device_monitor_events_dispatcher.h"

namespace {

using namespace device_monitor_test;
using namespace product::facade;
using product::facade::device_control::IDeviceStateEventsSubscription;

// Drives the device monitor through its blocking-event entry points and checks what its worker
// thread delivers to subscribed listeners. A fixture test scripts the facade's device list,
// creates the monitor through its factory and queries the three subscription interfaces from that
// one object. A posted change yields a postponed batch and a device read; the differences between
// that read and the cache feed the state and history events. Delivery is asynchronous, so tests
// wait on a listener's condition before asserting. The DeviceHistoryCache tests call the cache
// directly, with no host or worker.
class DeviceMonitorTest : public FacadeTest {
 protected:
  void SetUp() override {
    FacadeTest::SetUp();
    // The list is set before any monitor exists because creation itself reads the devices: USB\A
    // is already known to the cache when a test posts its first change.
    facade->SetDevices({Device(u"USB\\A")});
    host.locator().Register(product::facade::device_control::IDeviceControlFacade::iid, facade.get());
  }
  void TearDown() override {
    // The monitor goes first: its destructor joins the worker, so no cycle is still reading
    // devices when the facade leaves the locator.
    monitor.reset();
    host.locator().Unregister(product::facade::device_control::IDeviceControlFacade::iid);
  }

  // Kept out of SetUp so that a test can script the device list before the read that creation
  // makes.
  void Make() {
    monitor = Create<DeviceMonitorEventsDispatcher, IDeviceMonitorBlockingEvents>();
    ASSERT_TRUE(monitor) << std::hex << lastResult;
  }
  // The history subscription delivers the cached devices inside the Subscribe call itself, so with
  // a non-empty cache the listener already holds one history entry on return. A listener whose
  // callbacks fail cannot use this helper, since that first delivery's failure becomes Subscribe's
  // answer.
  void SubscribeAll(Listener* listener) {
    ASSERT_EQ(As<IDeviceMonitorPostponedEventsSubscription>(monitor.get())->Subscribe(listener), 0u);
    ASSERT_EQ(As<IDevicesHistoryEventsSubscription>(monitor.get())->Subscribe(listener), 0u);
    ASSERT_EQ(As<IDeviceStateEventsSubscription>(monitor.get())->Subscribe(listener), 0u);
  }
  void UnsubscribeAll(Listener* listener) {
    EXPECT_EQ(As<IDeviceMonitorPostponedEventsSubscription>(monitor.get())->Unsubscribe(listener), 0u);
    EXPECT_EQ(As<IDevicesHistoryEventsSubscription>(monitor.get())->Unsubscribe(listener), 0u);
    EXPECT_EQ(As<IDeviceStateEventsSubscription>(monitor.get())->Unsubscribe(listener), 0u);
  }
  // Waits for the cycle that gives listener its batch number n.
  static bool WaitForBatch(Listener& listener, std::size_t n) {
    // Batches are counted from 1, and "at least" lets the wait succeed when a later cycle has
    // already delivered.
    return listener.WaitUntil([n](Listener& l) { return l.batches.size() >= n; });
  }
  // A listener of the history events subscribed after the others: a cycle calls subscribers in
  // the order they subscribed, so once it has heard a cycle's history, the calls of that cycle to
  // every earlier subscriber have returned and their unsubscriptions find no call running.
  refhost::Ref<Listener> LastOfHistory() {
    // With a non-empty cache this listener gets its own initial delivery at once, so the first
    // cycle that finds a new device gives it entry 2. That is why the tests wait for a history
    // size of 2.
    auto last = refhost::Make<Listener>();
    EXPECT_EQ(As<IDevicesHistoryEventsSubscription>(monitor.get())->Subscribe(last.get()), 0u);
    return last;
  }
  refhost::Ref<Listener> LastOfPostponed() {
    // For cycles that find no new device and so raise no history event. Postponed events have no
    // initial delivery, so here batch n belongs to cycle n.
    auto last = refhost::Make<Listener>();
    EXPECT_EQ(As<IDeviceMonitorPostponedEventsSubscription>(monitor.get())->Subscribe(last.get()), 0u);
    return last;
  }

  refhost::Ref<ScriptedFacade> facade = refhost::Make<ScriptedFacade>();
  refhost::Ref<IDeviceMonitorBlockingEvents> monitor;
};

TEST(DeviceHistoryCache, KnownDevicesChangeOnlyWhenARecordFieldDiffers) {
  DeviceHistoryCache cache;
  // This is the stop flag of Update: false lets the walk run to its end.
  const std::atomic<bool> running{false};
  DeviceList changed, added;
  DeviceList first;
  first.push_back(Device(u"USB\\A"));
  first.push_back(Device(u"USB\\B"));
  cache.Update(first, changed, added, running);
  EXPECT_EQ(Ids(added), (std::vector<std::u16string>{u"USB\\A", u"USB\\B"}));
  // A device new to the cache is reported in both lists, so added is contained in changed.
  EXPECT_EQ(Ids(changed), Ids(added));

  struct Case {
    const char* what;
    DeviceInfo fresh;
    bool isChanged;
    bool isNew;
  };
  DeviceInfo renamed = Device(u"USB\\A", true, u"Renamed"), removed = Device(u"USB\\A", false),
             otherSerial = Device(u"USB\\A"), otherType = Device(u"USB\\A"), otherVid = Device(u"USB\\A");
  // Serial number and type belong to a device's identity, so changing either makes a new record;
  // vidPid does not, so changing it updates the known one.
  otherSerial.serialNumber = u"0002";
  otherType.deviceType = 14;
  otherVid.vidPid = u"VID_1111";
  const Case cases[] = {
      {"the same record", Device(u"USB\\A"), false, false},
      {"another friendly name", renamed, true, false},
      {"disconnected", removed, true, false},
      {"another vid and pid", otherVid, true, false},
      {"another serial number: another device", otherSerial, true, true},
      {"another type: another device", otherType, true, true},
  };
  // One cache runs through all the cases, so their order matters: each is compared with the record
  // the earlier ones left. The "disconnected" record, for example, is compared with the renamed
  // one, not with the original.
  for (const Case& c : cases) {
    DeviceList fresh, changedNow, addedNow;
    fresh.push_back(c.fresh);
    cache.Update(fresh, changedNow, addedNow, running);
    EXPECT_EQ(changedNow.size(), c.isChanged ? 1u : 0u) << c.what;
    EXPECT_EQ(addedNow.size(), c.isNew ? 1u : 0u) << c.what;
  }
  // Nothing leaves the cache; the last record of each device is kept.
  ASSERT_EQ(cache.Devices().size(), 4u);
  // Record 0 is USB\A, rewritten in place by three cases, the last being otherVid, which is
  // connected again. The other serial number and the other type were added as records of their
  // own: 2 first devices + 2 = 4.
  EXPECT_EQ(cache.Devices()[0].vidPid.view(), u"VID_1111");
  EXPECT_TRUE(cache.Devices()[0].isConnected);
}

TEST(DeviceHistoryCache, AStopSetBeforeAWalkComparesNothing) {
  DeviceHistoryCache cache;
  const std::atomic<bool> stopped{true};
  DeviceList fresh, changed, added;
  fresh.push_back(Device(u"USB\\A"));
  // The flag is tested before the first device is compared, so the device is neither stored nor
  // reported.
  cache.Update(fresh, changed, added, stopped);
  EXPECT_TRUE(cache.Devices().empty());
  EXPECT_TRUE(changed.empty());
}

TEST_F(DeviceMonitorTest, ABurstIsOneBatchInArrivalOrderAndOneDeviceRead) {
  Make();
  const auto listener = refhost::Make<Listener>();
  SubscribeAll(listener.get());
  EXPECT_EQ(listener->Read([](Listener& l) { return l.history; }),
            (std::vector<std::vector<std::u16string>>{{u"USB\\A"}}))
      << "a new history subscriber hears every device seen so far";
  const auto last = LastOfHistory();
  // Taken after Make, whose own read is already counted, so the later difference is the burst's
  // reads alone.
  const std::size_t readsBefore = facade->failures().Calls();

  // One known device changes and one appears, so the two kinds of event must differ: states carry
  // both devices, history only USB\B.
  facade->SetDevices({Device(u"USB\\A", false), Device(u"USB\\B")});
  ASSERT_EQ(monitor->OnDeviceChanged(Change(eDeviceActionRemoved, u"first")), 0u);
  // Two different entry points feed the same pending batch; both calls only queue the change, and
  // the worker gathers them in one burst window.
  ASSERT_EQ(monitor->OnDeviceInterfaceChanged(Change(eDeviceActionConnected, u"second")), 0u);
  // Entry 1 was the initial delivery and entry 2 is this cycle's. Once it is here, the batch and
  // states of the cycle have reached listener too and can be read without waiting.
  ASSERT_TRUE(last->WaitUntil([](Listener& l) { return l.history.size() == 2; }));

  const auto batches = listener->Read([](Listener& l) { return l.batches; });
  ASSERT_EQ(batches.size(), 1u);
  ASSERT_EQ(batches[0].size(), 2u);
  EXPECT_EQ(batches[0][0].rawName.view(), u"first");
  EXPECT_EQ(batches[0][1].rawName.view(), u"second");
  EXPECT_EQ(facade->failures().Calls(), readsBefore + 1);
  EXPECT_EQ(facade->kinds.back(), 0u) << "every device the facade knows";
  EXPECT_EQ(listener->Read([](Listener& l) { return l.states; }),
            (std::vector<std::vector<std::u16string>>{{u"USB\\A", u"USB\\B"}}));
  EXPECT_EQ(listener->Read([](Listener& l) { return l.history.back(); }), (std::vector<std::u16string>{u"USB\\B"}));
  EXPECT_TRUE(Traced(700,
                     "product::facade::DeviceMonitorEventsDispatcher::OnDeviceChanged classGuid = "
                     "{67E9364D-25E3-CE11-BFC1-08002BE10318} rawName = first action = Removed"));
  // Traced looks for a part of a line, so the text may stop after the first of the two entries.
  EXPECT_TRUE(Traced(700,
                     "product::facade::DeviceMonitorEventsDispatcher::RaiseDeviceMonitorPostponedEvents call "
                     "IDeviceMonitorPostponedEvents::OnChanged. Changed devices: [size=2: \n(classGuid="
                     "{67E9364D-25E3-CE11-BFC1-08002BE10318} action=Removed rawName=first),\n"));
  UnsubscribeAll(listener.get());
}

TEST_F(DeviceMonitorTest, AKnownDeviceUnchangedGivesOnlyThePostponedEvent) {
  Make();
  const auto listener = refhost::Make<Listener>();
  SubscribeAll(listener.get());
  // The device list stays as creation read it, so no history event will come and the end of a
  // cycle has to be seen through the postponed events.
  const auto last = LastOfPostponed();
  ASSERT_EQ(monitor->OnDeviceChanged(Change(eDeviceActionConnected)), 0u);
  ASSERT_TRUE(WaitForBatch(*listener, 1));
  // A second burst proves that the first cycle has ended: the worker takes one at a time.
  ASSERT_EQ(monitor->OnDeviceChanged(Change(7)), 0u);
  // The wait is on last, not on listener: when last has batch 2, listener's call for that batch
  // has returned and it can be unsubscribed.
  ASSERT_TRUE(WaitForBatch(*last, 2));
  EXPECT_TRUE(listener->Read([](Listener& l) { return l.states.empty(); }));
  EXPECT_EQ(listener->Read([](Listener& l) { return l.history.size(); }), 1u) << "only the initial delivery";
  // The action 7 of the second change has no name of its own and is written as the flags it
  // contains.
  EXPECT_TRUE(Traced(700, "rawName = \\\\?\\USBSTOR#DISK action = Unknown|Connected|Removed"));
  UnsubscribeAll(listener.get());
}

TEST_F(DeviceMonitorTest, NewDevicesReachHistoryWhateverTheBatchsActions) {
  Make();
  const auto listener = refhost::Make<Listener>();
  SubscribeAll(listener.get());
  const auto last = LastOfHistory();
  facade->SetDevices({Device(u"USB\\A"), Device(u"USB\\C")});
  // The batch speaks only of a removal, yet USB\C must be reported: what is new is decided by
  // comparing the read with the cache, not by the actions.
  ASSERT_EQ(monitor->OnDeviceChanged(Change(eDeviceActionRemoved)), 0u);
  ASSERT_TRUE(last->WaitUntil([](Listener& l) { return l.history.size() == 2; }));
  EXPECT_EQ(listener->Read([](Listener& l) { return l.history.back(); }), (std::vector<std::u16string>{u"USB\\C"}));
  UnsubscribeAll(listener.get());
}

TEST_F(DeviceMonitorTest, AFailingSubscriberIsTracedAndTheOthersStillGetTheCycle) {
  Make();
  const auto failing = refhost::Make<Listener>(0x80000046);
  const auto healthy = refhost::Make<Listener>();
  // Subscribed one by one, since SubscribeAll would stop at the history answer below. It goes
  // before healthy in each list, so healthy is reached only if the walk continues after a failure.
  ASSERT_EQ(As<IDeviceMonitorPostponedEventsSubscription>(monitor.get())->Subscribe(failing.get()), 0u);
  ASSERT_EQ(As<IDeviceStateEventsSubscription>(monitor.get())->Subscribe(failing.get()), 0u);
  // Its first delivery fails: the failure is the answer, and the subscription stays.
  EXPECT_EQ(As<IDevicesHistoryEventsSubscription>(monitor.get())->Subscribe(failing.get()), 0x80000046u);
  EXPECT_TRUE(Traced(300, "product::facade::DeviceMonitorEventsDispatcher::Subscribe failed on OnChanged"));
  SubscribeAll(healthy.get());
  const auto last = LastOfHistory();

  facade->SetDevices({Device(u"USB\\A"), Device(u"USB\\D")});
  ASSERT_EQ(monitor->OnDeviceChanged(Change(eDeviceActionConnected)), 0u);
  ASSERT_TRUE(last->WaitUntil([](Listener& l) { return l.history.size() == 2; }));
  EXPECT_EQ(healthy->Read([](Listener& l) { return l.batches.size(); }), 1u);
  EXPECT_EQ(healthy->Read([](Listener& l) { return l.states; }),
            (std::vector<std::vector<std::u16string>>{{u"USB\\D"}}));
  // The failed initial delivery and the cycle's one: the second shows that the subscription
  // outlived the first failure.
  EXPECT_EQ(failing->Read([](Listener& l) { return l.history.size(); }), 2u);
  // The expected text ends at 0x because the address that follows differs from run to run.
  EXPECT_TRUE(Traced(300,
                     "product::facade::DeviceMonitorEventsDispatcher::RaiseDeviceMonitorPostponedEvents failed "
                     "OnChanged: subscriber = 0x"));
  EXPECT_TRUE(Traced(300,
                     "product::facade::DeviceMonitorEventsDispatcher::RaiseDeviceStateEvents failed "
                     "OnDevicesStatesChanged: subscriber = 0x"));
  EXPECT_TRUE(Traced(300, "RaiseDevicesHistoryEvents failed on OnChanged: subscriber = 0x"));
  UnsubscribeAll(failing.get());
  UnsubscribeAll(healthy.get());
}

TEST_F(DeviceMonitorTest, AFailedDeviceReadSkipsTheCycleAndTheNextReportsTheDifferences) {
  Make();
  const auto listener = refhost::Make<Listener>();
  SubscribeAll(listener.get());
  const auto last = LastOfHistory();
  facade->SetDevices({Device(u"USB\\A"), Device(u"USB\\E")});
  // The count starts here: creation's read has already succeeded, so the first one to fail is that
  // of the next burst.
  facade->failures().FailNth(1, 0x80010102);
  ASSERT_EQ(monitor->OnDeviceChanged(Change(eDeviceActionConnected)), 0u);
  // Waiting keeps the two changes in separate cycles; posted together they could merge into one
  // batch. It also shows that the batch is delivered although its read fails.
  ASSERT_TRUE(WaitForBatch(*listener, 1));
  ASSERT_EQ(monitor->OnDeviceChanged(Change(eDeviceActionConnected)), 0u);
  ASSERT_TRUE(last->WaitUntil([](Listener& l) { return l.history.size() == 2; }));
  // USB\E appears once, from the second cycle: the failed read left the cache untouched, so the
  // difference was still there to find.
  EXPECT_EQ(listener->Read([](Listener& l) { return l.states; }),
            (std::vector<std::vector<std::u16string>>{{u"USB\\E"}}));
  EXPECT_EQ(listener->Read([](Listener& l) { return l.batches.size(); }), 2u);
  EXPECT_TRUE(Traced(300, "UpdateCachedHistoryAndGetDiffs failed on GetDevices"));
  UnsubscribeAll(listener.get());
}

TEST_F(DeviceMonitorTest, SubscriptionsAnswerAsTheirLists) {
  // Must precede Make, so that the creation read leaves the cache empty.
  facade->SetDevices({});
  Make();
  const auto listener = refhost::Make<Listener>();
  SubscribeAll(listener.get());
  EXPECT_TRUE(listener->Read([](Listener& l) { return l.history.empty(); })) << "an empty cache gives no first call";
  UnsubscribeAll(listener.get());
  // The entries are already gone, so a second removal answers "not found" with its own code,
  // unlike the null subscriber below.
  EXPECT_EQ(As<IDeviceMonitorPostponedEventsSubscription>(monitor.get())->Unsubscribe(listener.get()), 0x8000004cu);
  EXPECT_EQ(As<IDevicesHistoryEventsSubscription>(monitor.get())->Unsubscribe(listener.get()), 0x8000004cu);
  EXPECT_EQ(As<IDeviceStateEventsSubscription>(monitor.get())->Unsubscribe(listener.get()), 0x8000004cu);
  EXPECT_EQ(As<IDeviceStateEventsSubscription>(monitor.get())->Subscribe(nullptr), 0x80000046u);
  EXPECT_TRUE(Traced(700,
                     "product::facade::DeviceMonitorEventsDispatcher::Unsubscribe(IDevicesHistoryEvents) "
                     "subscriber = 0x"));
  // Only the test's reference is left: each subscription gave its own back when it was removed.
  EXPECT_EQ(listener->RefCount(), 1u);
}

TEST_F(DeviceMonitorTest, DestructionInTheBurstWindowDropsThePendingBatch) {
  Make();
  const auto listener = refhost::Make<Listener>();
  ASSERT_EQ(As<IDeviceMonitorPostponedEventsSubscription>(monitor.get())->Subscribe(listener.get()), 0u);
  ASSERT_EQ(monitor->OnDeviceChanged(Change(eDeviceActionConnected)), 0u);
  // The destructor joins the worker, so nothing can be delivered after it returned.
  monitor.reset();
  EXPECT_TRUE(listener->Read([](Listener& l) { return l.batches.empty(); }));
  // The listener was never unsubscribed, so it is the monitor's destruction that released the
  // subscription's reference.
  EXPECT_EQ(listener->RefCount(), 1u);
  EXPECT_TRUE(Traced(700, "product::facade::DeviceMonitorEventsDispatcher::Monitor end."));
  EXPECT_TRUE(Traced(700, "product::facade::DeviceMonitorEventsDispatcher::~DeviceMonitorEventsDispatcher end."));
}

TEST_F(DeviceMonitorTest, CreationFailsWithTheFirstReadsResultAndLeavesNoWorker) {
  // Scripted before Create, because the read to fail is the one made during creation.
  facade->failures().FailNth(1, 0x80010103);
  EXPECT_FALSE((Create<DeviceMonitorEventsDispatcher, IDeviceMonitorBlockingEvents>()));
  EXPECT_EQ(lastResult, 0x80010103u);
  // The worker was already started when the read failed; this line shows that it had ended before
  // Create returned.
  EXPECT_TRUE(Traced(700, "product::facade::DeviceMonitorEventsDispatcher::Monitor end."));
  EXPECT_EQ(facade->RefCount(), 2u) << "the test's and the locator's";

  // Without a registered facade the lookup fails before any read, which gives a different result
  // from the read failure above.
  host.locator().Unregister(product::facade::device_control::IDeviceControlFacade::iid);
  EXPECT_FALSE((Create<DeviceMonitorEventsDispatcher, IDeviceMonitorBlockingEvents>()));
  EXPECT_EQ(lastResult, 0x8000004cu);
}

}  // namespace
