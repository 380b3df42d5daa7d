// The report event mediator made by the connector's factory in the reference host: skipped,
// stored, sent and replayed events, the connection's states, and the calls that a connector makes
// back from inside OnReport.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "contracts/connector_reports.h"
#include "contracts/offline_report_record.h"
#include "contracts/shutdown.h"
#include "contracts/trace_category_filter.h"
#include "fixtures/connector_fixture.h"
#include "fixtures/wait_probe.h"
#include "product_connector_facade/connector_factory.h"
#include "product_connector_facade/reporting/record_text_serializer.h"
#include "product_connector_facade/reporting/sqlite_repository.h"

namespace {

using namespace connector_test;
using product::facade::IConnectorReportEventHandler;
using product::facade::IConnectorReportEventHandlerSetter;
using product::subsystem::reporting::IConnectorHandler;
using product_connector_facade::connector_reportdb::CreateSqlRepositoryConnection;
using product_connector_facade::connector_reportdb::OfflineItem;
using refhost::ConnectorReportHandler;
using refhost::Ref;
using text_t = yzo::types::basic_string_t<char16_t>;

constexpr std::uint32_t kWait = 10000;
// Traced when a pass ends, with both blanks after the colon being part of the text. An earlier
// pass leaves the same line, so a test that waits for a later one clears the tracer first.
constexpr char kReplayEnd[] = "product_connector_facade::OfflineConnectorReportEventHandler::Replay:  end";

// Open makes the mediator and asks the same object for its setter interface. Tests push events
// through Handle, switch between offline and connected through the setter or the connection's
// states, and compare what the connector received with what is left in the store file.
class MediatorTest : public ConnectorFixture {
 protected:
  // Both references lead to one object, so its subscription ends only when the second is gone.
  // Doing this in the destructor's body puts it before the members and the base with its host are
  // destroyed.
  ~MediatorTest() override {
    mediator.reset();
    setter.reset();
    EXPECT_EQ(connection->Subscribers(), 0u);
    EXPECT_EQ(g_moduleLockCount.load(), 0u);
  }

  yzo::result_t Create(Ref<IConnectorHandler>& out) {
    Ref<yzo::IObjectFactory> factory;
    const yzo::result_t r = product_connector_facade::GetObjectFactory(
        &host.locator(), product_connector_facade::kConnectorReportEventHandlerMediatorClsid, factory.put());
    if (yzo::Failed(r)) return r;
    return factory->CreateInstance(&host.locator(), IConnectorHandler::iid, out.put_void());
  }
  void Open() {
    ASSERT_EQ(Create(mediator), 0u);
    setter = yzo::QueryAs<IConnectorReportEventHandlerSetter>(mediator.get());
    ASSERT_TRUE(setter);
  }
  // The default id is one that the mediator does not skip, so an event handled this way is either
  // delivered or stored.
  void Handle(std::int32_t taskId, enNotifyIds eventId = eNotify_Product_IntegrityCheckWarning) {
    ASSERT_EQ(mediator->Handle(Event(taskId, eventId)), 0u);
  }
  // Reads the store file over a connection of its own, so the answer is what the file holds,
  // whether a mediator is alive or not. Ids come in the order in which Select hands out the rows.
  std::vector<std::int32_t> StoredIds() {
    std::vector<std::int32_t> ids;
    auto store = CreateSqlRepositoryConnection(nullptr, nullptr, text_t(StorePath().c_str()));
    // Select can be ended early through this flag; it stays false so that the whole store is read.
    std::atomic<bool> stop{false};
    store->Select(
        [&](std::uint64_t&, OfflineItem& item) {
          // A row holds the text of a whole record, so the event has to be rebuilt through the
          // host's services before its task id can be read.
          const auto record =
              product_connector_facade::DeserializeRecord<product_connector_facade::OfflineReportRecord>(
                  &host.locator(), item.event);
          ids.push_back(TaskIdOf(record.event));
        },
        stop);
    return ids;
  }
  static std::vector<std::int32_t> Delivered(const ConnectorReportHandler& connector) {
    std::vector<std::int32_t> ids;
    for (const auto& report : connector.Reports()) ids.push_back(TaskIdOf(report.event));
    return ids;
  }

  Ref<IConnectorHandler> mediator;
  Ref<IConnectorReportEventHandlerSetter> setter;
  Ref<ConnectorReportHandler> connector = refhost::Make<ConnectorReportHandler>();
};

TEST_F(MediatorTest, AnswersItsThreeInterfacesOnOneObject) {
  Open();
  void* out = nullptr;
  for (yzo::iid_t iid :
       {yzo::iid_t{0}, IConnectorHandler::iid, IConnectorReportEventHandlerSetter::iid, yzo::IShutdown::iid}) {
    ASSERT_EQ(mediator->QueryInterface(iid, &out), 0u) << std::hex << iid;
    // Each successful query adds a reference. One left over would keep the mediator alive and show
    // up in the destructor's counts.
    static_cast<yzo::IObject*>(out)->Release();
  }
  // A simple object's miss leaves out as it was.
  void* const sentinel = reinterpret_cast<void*>(0x1234);
  out = sentinel;
  EXPECT_EQ(mediator->QueryInterface(IConnectorReportEventHandler::iid, &out), yzo::eNoInterface);
  EXPECT_EQ(out, sentinel);
}

TEST_F(MediatorTest, ConstructionFailuresAreReportedAndLeaveNothingBehind) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    yzo::result_t result;
  };
  // Each case breaks one thing that construction needs and names the code expected. Most codes
  // arrive as they were raised, while the undefined variable ends as the general
  // eUnknownException.
  const Case cases[] = {
      {"failing category filter",
       [&] { host.locator().failures()[yzo::ITracerCategoryFilter::iid].FailAll(0x80000045); }, 0x80000045},
      {"undefined store variable", [&] { host.environment().Remove(u"ConnectorReportOfflineDb"); },
       yzo::eUnknownException},
      {"store in a missing folder",
       [&] { host.environment().Set(u"ConnectorReportOfflineDb", (folder / L"none\\r.db").u16string()); }, 0xA082000E},
      {"no connection events", [&] { host.locator().Absent(product::facade::IConnectionEventsSubscription::iid); },
       refhost::ServiceLocator::kNotRegistered},
      {"refused subscription",
       [&] { connection->failures()[refhost::ConnectionEvents::Operation::kSubscribe].FailAll(0x8000006a); },
       0x8000006a},
      {"no localization source", [&] { host.locator().Absent(ILocalizationSource::iid); },
       refhost::ServiceLocator::kNotRegistered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    host.tracer().Clear();
    Ref<IConnectorHandler> made;
    EXPECT_EQ(Create(made), c.result);
    EXPECT_FALSE(made);
    EXPECT_TRUE(host.tracer().Contains("Can't create object"));
    // Whichever step failed, a subscription already made must be undone, as the connection would
    // otherwise call an object that was never finished.
    EXPECT_EQ(connection->Subscribers(), 0u);
    EXPECT_EQ(g_moduleLockCount.load(), 0u);
    // The cases share one host, so everything that a case can break is put back here; otherwise
    // the next case could fail for the reason of the one before.
    host.locator().failures().Stop();
    host.locator().Normal(product::facade::IConnectionEventsSubscription::iid);
    host.locator().Normal(ILocalizationSource::iid);
    // The filter goes back to answering eNoInterface, not to working. The later cases still end
    // with their own codes, so construction gets past this answer, unlike the 0x80000045 of the
    // first case.
    host.locator().failures()[yzo::ITracerCategoryFilter::iid].FailAll(yzo::eNoInterface);
    connection->failures().Stop();
    host.environment().Set(u"ConnectorReportOfflineDb", StorePath());
  }
}

// The skip list is by event id alone: neighbouring ids are sent, whatever the severity.
TEST_F(MediatorTest, SkipsTheListedIdsAndSendsEveryOther) {
  Open();
  ASSERT_EQ(setter->Set(connector.get()), 0u);
  const std::uint32_t skipped[] = {0,    235,  236,  237,  301,  315,  318,  319,  330,  361,  456,  751,
                                   903,  905,  910,  911,  913,  914,  950,  952,  1001, 1005, 1010, 1013,
                                   1015, 1301, 1304, 1307, 1309, 2150, 2151, 2152, 2154, 2155};
  // Chosen close to the skipped ids: 302 follows 301, 1014 lies between 1013 and 1015, and 2153
  // between 2152 and 2154. A skip list widened to ranges would fail here.
  const std::uint32_t sent[] = {101, 302, 1011, 1012, 1014, 1016, 1305, 1306, 2153, 12345};
  std::int32_t taskId = 0;
  for (const std::uint32_t id : skipped) {
    SCOPED_TRACE(id);
    // Skipped events get the critical severity and sent ones none, the reverse of what a filter by
    // severity would let through.
    ASSERT_EQ(mediator->Handle(Event(++taskId, static_cast<enNotifyIds>(id), eNotifySeverityCritical)), 0u);
  }
  EXPECT_EQ(connector->Count(), 0u);
  EXPECT_TRUE(
      host.tracer().Contains("ConnectorReportEventHandlerMediator::Handle: taskId:2, severity:eNotifySeverityCritical, "
                             "eventId:eNotify_Product_Started, skip"));
  for (const std::uint32_t id : sent) {
    SCOPED_TRACE(id);
    ASSERT_EQ(mediator->Handle(Event(++taskId, static_cast<enNotifyIds>(id), eNotifySeverityNone)), 0u);
  }
  // The 34 skipped events used up task ids 1 to 34, so the sent ones start at 35, and task 36 in
  // the trace below is the second of them, id 302.
  EXPECT_EQ(connector->Count(), std::size(sent));
  EXPECT_TRUE(host.tracer().Contains(
      "Handle: taskId:36, severity:eNotifySeverityNone, eventId:eNotify_AV_MalwareDetected, send"));
  EXPECT_TRUE(StoredIds().empty());
}

TEST_F(MediatorTest, StoresWhileOfflineAndReplaysInOrderWhenTheConnectorComes) {
  Open();
  // No connector has been set yet, so these events go to the store.
  for (std::int32_t id : {1, 2, 3}) Handle(id);
  EXPECT_EQ(StoredIds(), (std::vector<std::int32_t>{1, 2, 3}));
  ASSERT_EQ(setter->Set(connector.get()), 0u);
  ASSERT_TRUE(connector->WaitForCount(3, kWait));
  // Handled only after the three stored events arrived, which makes the order 1, 2, 3, 4 certain:
  // the live event does not go through the replay thread.
  Handle(4);
  ASSERT_TRUE(connector->WaitForCount(4, kWait));
  // A replayed row is deleted after the connector took it: the store is empty once the pass ended.
  ASSERT_TRUE(host.tracer().WaitFor(kReplayEnd, kWait));
  EXPECT_EQ(Delivered(*connector), (std::vector<std::int32_t>{1, 2, 3, 4}));
  const auto reports = connector->Reports();
  EXPECT_NE(reports[0].description.find(u"event 1"), std::u16string::npos);
  // A live event is delivered on the thread that called Handle, here the test's own.
  EXPECT_EQ(reports[3].threadId, ::GetCurrentThreadId());
  EXPECT_TRUE(host.tracer().Contains("ConnectorReportEventHandlerMediator::Set: set connector handler"));
  EXPECT_TRUE(StoredIds().empty());
}

TEST_F(MediatorTest, ClosedAndBrokenConnectionsTakeEventsOfflineAgain) {
  Open();
  ASSERT_EQ(setter->Set(connector.get()), 0u);
  std::int32_t taskId = 0;
  // None of these states takes the connector away, so the four events arrive directly as tasks 1
  // to 4.
  for (std::uint32_t state : {0u, 1u, 2u, 7u}) {
    connection->OnStateChanged(1, state);
    Handle(++taskId);
  }
  EXPECT_EQ(connector->Count(), 4u);
  for (std::uint32_t state : {3u, 4u}) {
    SCOPED_TRACE(state);
    // The round before may have ended offline or with a replay, so each round first puts the
    // connector back and then closes the connection.
    ASSERT_EQ(setter->Set(connector.get()), 0u);
    connection->OnStateChanged(1, state);
    Handle(++taskId);
    // Only this round's event may be stored, task 5 and then task 6. An older id here would mean
    // that a delivered row had stayed.
    EXPECT_EQ(StoredIds(), std::vector<std::int32_t>{taskId});
    ASSERT_EQ(setter->Set(connector.get()), 0u);
    // Task ids count up from 1 and every earlier event was delivered, so the id is also the total
    // number of reports expected.
    ASSERT_TRUE(connector->WaitForCount(static_cast<std::size_t>(taskId), kWait));
  }
  EXPECT_TRUE(host.tracer().Contains(
      "ConnectionClosedHandler::OnStateChanged:  currentState: Connected newState: AbnormalClosed"));
  EXPECT_TRUE(host.tracer().Contains("ConnectorReportEventHandlerMediator::Set: set offline handler"));
}

TEST_F(MediatorTest, RefusedEventFailsHandleAndIsNotStored) {
  Open();
  ASSERT_EQ(setter->Set(connector.get()), 0u);
  // The connector refuses while the connection still stands. That is an answer to the caller of
  // Handle and no reason to go offline, so the event must not turn up in the store.
  connector->failures().FailAll(0x80000045);
  EXPECT_EQ(mediator->Handle(Event(1)), 0x80000045u);
  EXPECT_TRUE(StoredIds().empty());
  EXPECT_EQ(mediator->Handle(yzo::anyptr()), yzo::eInvalidArgument);
}

// A connector that learns of the broken connection while it sends reports it from inside
// OnReport, on the thread that called it: on Handle's thread and on the replay's.
TEST_F(MediatorTest, ClosedReportedFromInsideOnReportTakesEffectWithoutDeadlock) {
  Open();
  ASSERT_EQ(setter->Set(connector.get()), 0u);
  connector->ReportClosedOnCall(connection, 1);
  // A lock held across OnReport and needed by the state change would hang the test; the watchdog
  // puts a limit on that.
  WithWatchdog([&] {
    Handle(1);
    Handle(2);
  });
  // Event 1 was already being delivered when the connection closed and still counts as delivered;
  // the change applies from event 2 on.
  EXPECT_EQ(Delivered(*connector), std::vector<std::int32_t>{1});
  EXPECT_EQ(StoredIds(), std::vector<std::int32_t>{2});

  for (std::int32_t id : {3, 4}) Handle(id);
  // The first Set already ran a pass over the empty store, and its end line would satisfy the wait
  // below too early.
  host.tracer().Clear();
  // Calls are counted anew from here: row 2 is the first and row 3 the second. The closing is
  // reported inside row 3, which still completes, so row 4 stays and event 5 joins it offline.
  connector->ReportClosedOnCall(connection, 2);
  WithWatchdog([&] {
    ASSERT_EQ(setter->Set(connector.get()), 0u);
    ASSERT_TRUE(host.tracer().WaitFor(kReplayEnd, kWait));
    Handle(5);
  });
  // The replay finished the row under way and left the rest to the next connection.
  EXPECT_EQ(Delivered(*connector), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(StoredIds(), (std::vector<std::int32_t>{4, 5}));
}

// A connector handler set from inside OnReport would have to wait for the delivery it is in.
TEST_F(MediatorTest, HandlerSetFromInsideOnReportIsRefused) {
  class Resetting final : public refhost::HostObject<IConnectorReportEventHandler> {
   public:
    // A plain pointer, because the mediator holds this handler while it is set; a counted
    // reference back would keep both alive.
    IConnectorReportEventHandlerSetter* setter = nullptr;
    yzo::result_t answer = 0;
    yzo::result_t OnReport(const yzo::anyptr&, const text_t&) override {
      // The inner result is kept for the test, while OnReport itself succeeds, so that a refused
      // Set does not make Handle fail.
      answer = setter->Set(this);
      return yzo::eOk;
    }
  };
  Open();
  auto resetting = refhost::Make<Resetting>();
  resetting->setter = setter.get();
  ASSERT_EQ(setter->Set(resetting.get()), 0u);
  WithWatchdog([&] { Handle(1); });
  EXPECT_EQ(resetting->answer, yzo::eInvalidState);
  EXPECT_TRUE(host.tracer().Contains("a connector handler cannot be set from inside a delivery"));
  // Outside a delivery Set is accepted again; null takes the handler out.
  ASSERT_EQ(setter->Set(nullptr), 0u);
}

// Sets racing on two threads stop and start one replay at a time: every stored event reaches one
// of the handlers once, each handler's share in store order.
TEST_F(MediatorTest, SetsOnTwoThreadsReplayEveryEventOnce) {
  Open();
  for (std::int32_t id = 1; id <= 40; ++id) Handle(id);
  Ref<ConnectorReportHandler> other = refhost::Make<ConnectorReportHandler>();
  WithWatchdog([&] {
    std::atomic<int> ready{0};
    auto setMany = [&](IConnectorReportEventHandler* handler) {
      // Each thread reports in and spins until both have, so that the calls of Set really overlap.
      ++ready;
      while (ready.load() < 2) std::this_thread::yield();
      for (int i = 0; i < 10; ++i) EXPECT_EQ(setter->Set(handler), 0u);
    };
    std::thread a(setMany, connector.get());
    std::thread b(setMany, other.get());
    a.join();
    b.join();
    // Destroying the mediator waits for the last replay.
    setter.reset();
    // Released inside the watchdog as well, since this waits for the replay thread. Only
    // afterwards are the handlers' reports final.
    mediator.reset();
  });
  std::set<std::int32_t> seen;
  for (const auto* handler : {connector.get(), other.get()}) {
    const std::vector<std::int32_t> ids = Delivered(*handler);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      // The set is shared by both handlers, so insert fails if either of them already received the
      // event.
      EXPECT_TRUE(seen.insert(ids[i]).second) << "sent twice: " << ids[i];
      if (i > 0) {
        EXPECT_LT(ids[i - 1], ids[i]);
      }
    }
  }
  // Delivered and stored events together must make 40. The release may stop the last pass early,
  // so rows can remain, but none may be lost: 37 delivered would need 3 still stored.
  EXPECT_EQ(seen.size() + StoredIds().size(), 40u);
}

TEST_F(MediatorTest, ShutdownKeepsTheStoredEventsForTheNextRun) {
  Open();
  Handle(1);
  Handle(2);
  auto shutdown = yzo::QueryAs<yzo::IShutdown>(mediator.get());
  ASSERT_EQ(shutdown->Shutdown(), 0u);
  EXPECT_TRUE(host.tracer().Contains("ConnectorReportEventHandlerMediator::Shutdown: offline report kept"));
  // A third reference to the same object; all three must go before the old mediator is destroyed
  // and a new one opens the same store.
  shutdown.reset();
  setter.reset();
  mediator.reset();

  Open();
  ASSERT_EQ(setter->Set(connector.get()), 0u);
  ASSERT_TRUE(connector->WaitForCount(2, kWait));
  // The first Shutdown wrote the line that must be absent below, so it has to be cleared first.
  host.tracer().Clear();
  ASSERT_EQ(yzo::QueryAs<yzo::IShutdown>(mediator.get())->Shutdown(), 0u);
  EXPECT_FALSE(host.tracer().Contains("offline report kept"));
  EXPECT_EQ(Delivered(*connector), (std::vector<std::int32_t>{1, 2}));
}

// The replay holds the offline handler; the mediator's release still ends it after the row under
// way, before the connector's handler goes.
TEST_F(MediatorTest, ReleaseEndsTheReplayAfterTheRowUnderWay) {
  Open();
  for (std::int32_t id : {1, 2, 3}) Handle(id);
  // Holds the replay inside its first row, so that the release certainly begins while a row is
  // under way.
  connector->HoldCall(1);
  ASSERT_EQ(setter->Set(connector.get()), 0u);
  ASSERT_TRUE(connector->WaitUntilHeld(kWait));
  fixtures::WaitProbe probe;
  ASSERT_TRUE(probe.Applied());
  std::thread releasing;
  // Returns once the release waits for the replay thread, its stop asked.
  ASSERT_TRUE(probe.StartWaiting(releasing, [&] {
    setter.reset();
    mediator.reset();
  }));
  // Resumed only once the release is waiting. Any earlier, the replay could go on to rows 2 and 3
  // before it was asked to stop.
  connector->Resume();
  releasing.join();
  EXPECT_EQ(Delivered(*connector), std::vector<std::int32_t>{1});
  EXPECT_EQ(StoredIds(), (std::vector<std::int32_t>{2, 3}));
  // Only the test's own reference is left, so neither the replay nor the mediator kept the
  // connector.
  EXPECT_EQ(connector->RefCount(), 1u);
}

// "Closed" delivered while the host releases the mediator never reaches a destroyed mediator.
TEST_F(MediatorTest, ClosedRacingTheLastReleaseIsHarmless) {
  // The race depends on timing, so it is tried many times, each round with a new mediator.
  for (int round = 0; round < 20; ++round) {
    Open();
    ASSERT_EQ(setter->Set(connector.get()), 0u);
    std::atomic<bool> done{false};
    std::thread closing([&] {
      while (!done) connection->OnStateChanged(1, 3);
    });
    setter.reset();
    mediator.reset();
    // Set only after the last reference went, so that state changes keep arriving during the whole
    // release. The join must follow within the round, because the thread uses this round's flag by
    // reference.
    done = true;
    closing.join();
    EXPECT_EQ(connection->Subscribers(), 0u);
  }
}

}  // namespace
