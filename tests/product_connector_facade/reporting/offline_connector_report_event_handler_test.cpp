// The offline report handler over a real store: events kept with their descriptions and replayed
// in store order to a connector handler on the replay thread.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <string>
#include <vector>

#include "contracts/offline_report_record.h"
#include "fixtures/connector_fixture.h"
#include "fixtures/poll.h"
#include "fixtures/wait_probe.h"
#include "product_connector_facade/reporting/offline_connector_report_event_handler.h"
#include "product_connector_facade/reporting/sqlite_repository.h"

namespace {

using namespace connector_test;
using product_connector_facade::OfflineConnectorReportEventHandler;
using product_connector_facade::connector_reportdb::CreateSqlRepositoryConnection;
using product_connector_facade::connector_reportdb::OfflineItem;
using Operation = refhost::RecordSerializationServices::Operation;
using text_t = yzo::types::basic_string_t<char16_t>;

constexpr std::uint32_t kWait = 10000;

class OfflineHandlerTest : public ConnectorFixture {
 protected:
  ~OfflineHandlerTest() override {
    // A replay holds the handler: its owner ends the replay before letting go, as the mediator does.
    if (handler) {
      EXPECT_EQ(handler->Stop(), 0u);
    }
    handler.reset();
    store.reset();
    EXPECT_EQ(g_moduleLockCount.load(), 0u);
  }

  void Store(std::int32_t taskId) {
    const text_t description(u"description " + std::u16string(1, static_cast<char16_t>(u'0' + taskId % 10)));
    ASSERT_EQ(handler->OnReport(Event(taskId), description), 0u);
  }
  std::size_t StoredRows() {
    std::size_t rows = 0;
    std::atomic<bool> stop{false};
    store->Select([&](std::uint64_t&, OfflineItem&) { ++rows; }, stop);
    return rows;
  }
  std::vector<std::int32_t> Delivered(const refhost::ConnectorReportHandler& connector) const {
    std::vector<std::int32_t> ids;
    for (const auto& report : connector.Reports()) ids.push_back(TaskIdOf(report.event));
    return ids;
  }
  // Waits for the end of the running pass, whatever ended it.
  bool PassEnded() {
    return host.tracer().WaitFor("product_connector_facade::OfflineConnectorReportEventHandler::Replay:  end", kWait);
  }

  std::shared_ptr<product_connector_facade::connector_reportdb::OfflineRepository> store =
      CreateSqlRepositoryConnection(&host.tracer(), nullptr, text_t(StorePath().c_str()));
  yzo::intrusive_ptr<OfflineConnectorReportEventHandler> handler =
      yzo::MakeSimpleObject<OfflineConnectorReportEventHandler>(&host.locator(), store);
  refhost::Ref<refhost::ConnectorReportHandler> connector = refhost::Make<refhost::ConnectorReportHandler>();
};

TEST_F(OfflineHandlerTest, ReplaySendsEveryRowInOrderWithItsDescriptionAndEmptiesTheStore) {
  for (std::int32_t id : {1, 2, 3}) Store(id);
  ASSERT_EQ(StoredRows(), 3u);
  ASSERT_EQ(handler->SendEventsAsync(connector.get()), 0u);
  ASSERT_TRUE(connector->WaitForCount(3, kWait));
  ASSERT_EQ(handler->Stop(), 0u);
  const auto reports = connector->Reports();
  EXPECT_EQ(Delivered(*connector), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(reports[1].description, u"description 2");
  EXPECT_EQ(static_cast<const DescriptionEventDetails*>(reports[1].event.get())->description, u"event 2");
  EXPECT_NE(reports[0].threadId, ::GetCurrentThreadId());
  EXPECT_EQ(StoredRows(), 0u);
  EXPECT_EQ(connector->RefCount(), 1u);  // the replay gave its reference back
}

TEST_F(OfflineHandlerTest, EmptyStoreIsReplayedWithoutSending) {
  ASSERT_EQ(handler->SendEventsAsync(connector.get()), 0u);
  ASSERT_TRUE(PassEnded());
  ASSERT_EQ(handler->Stop(), 0u);
  EXPECT_EQ(connector->Count(), 0u);
}

TEST_F(OfflineHandlerTest, RefusedEventEndsThePassAndWaitsForTheNextOne) {
  for (std::int32_t id : {1, 2, 3}) Store(id);
  connector->failures().FailNth(2, 0x80000045);
  ASSERT_EQ(handler->SendEventsAsync(connector.get()), 0u);
  // The refusal's line is the pass's last.
  ASSERT_TRUE(host.tracer().WaitFor("Replay: CheckResultFailedException - 0x80000045", kWait));
  EXPECT_EQ(Delivered(*connector), std::vector<std::int32_t>{1});
  EXPECT_EQ(StoredRows(), 2u);

  host.tracer().Clear();
  ASSERT_EQ(handler->SendEventsAsync(connector.get()), 0u);
  ASSERT_TRUE(connector->WaitForCount(3, kWait));
  EXPECT_EQ(Delivered(*connector), (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(OfflineHandlerTest, StopFinishesTheRowUnderWayAndKeepsTheRest) {
  for (std::int32_t id : {1, 2, 3, 4, 5}) Store(id);
  connector->HoldCall(2);
  ASSERT_EQ(handler->SendEventsAsync(connector.get()), 0u);
  ASSERT_TRUE(connector->WaitUntilHeld(kWait));
  ASSERT_EQ(handler->StopAsync(), 0u);
  connector->Resume();
  ASSERT_EQ(handler->Stop(), 0u);
  EXPECT_EQ(Delivered(*connector), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(StoredRows(), 3u);
}

// Each start stops and joins the pass before it, so that no row goes twice and none out of order.
TEST_F(OfflineHandlerTest, RestartedReplaysSendEachRowOnce) {
  for (std::int32_t id = 1; id <= 30; ++id) Store(id);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(handler->SendEventsAsync(connector.get()), 0u);
  ASSERT_TRUE(connector->WaitForCount(30, kWait));
  ASSERT_EQ(handler->Stop(), 0u);
  std::vector<std::int32_t> expected;
  for (std::int32_t id = 1; id <= 30; ++id) expected.push_back(id);
  EXPECT_EQ(Delivered(*connector), expected);
}

TEST_F(OfflineHandlerTest, RowThatCannotBeReadBackIsRemovedAndTheReplayGoesOn) {
  Store(1);
  OfflineItem garbage{"<?xml version=\"1.0\"?><OfflineReportRecord><event>"};
  store->Insert(garbage);
  Store(3);
  ASSERT_EQ(handler->SendEventsAsync(connector.get()), 0u);
  ASSERT_TRUE(connector->WaitForCount(2, kWait));
  ASSERT_EQ(handler->Stop(), 0u);
  EXPECT_EQ(Delivered(*connector), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(StoredRows(), 0u);
  std::size_t lines = 0;
  for (const auto& line : host.tracer().Lines())
    if (line.level == 300 && line.text.find("stored event cannot be read back, removed: id = 2: ") != std::string::npos)
      ++lines;
  EXPECT_EQ(lines, 1u);
}

// Without the record services nothing can be judged unreadable: the pass ends and keeps every row.
TEST_F(OfflineHandlerTest, MissingRecordServicesEndThePassWithoutLosingRows) {
  Store(1);
  Store(2);
  host.records().Unregister(product_connector_facade::OfflineReportRecord::kTypeId);
  ASSERT_EQ(handler->SendEventsAsync(connector.get()), 0u);
  ASSERT_TRUE(PassEnded());
  EXPECT_EQ(connector->Count(), 0u);
  EXPECT_EQ(StoredRows(), 2u);

  host.records().Register(&product_connector_facade::kOfflineReportRecordDescriptor);
  host.records().failures()[Operation::kRead].FailAll(yzo::eOutOfMemory);
  host.tracer().Clear();
  ASSERT_EQ(handler->SendEventsAsync(connector.get()), 0u);
  ASSERT_TRUE(PassEnded());
  EXPECT_EQ(StoredRows(), 2u);
}

TEST_F(OfflineHandlerTest, FailedSerializationStoresNothing) {
  host.records().failures()[Operation::kWrite].FailAll(0x8000005d);
  EXPECT_EQ(handler->OnReport(Event(1), text_t(u"d")), 0x8000005du);
  host.records().failures()[Operation::kWrite].Stop();
  host.locator().Absent(yzo::serialization::IStorageService::iid);
  EXPECT_EQ(handler->OnReport(Event(2), text_t(u"d")), refhost::ServiceLocator::kNotRegistered);
  EXPECT_EQ(StoredRows(), 0u);
  EXPECT_TRUE(host.tracer().Contains("OfflineConnectorReportEventHandler::OnReport: GetInterfaceException"));
}

// A target that drops the last reference to the handler from inside a replayed event: the pass
// goes on over a living handler to its end, and the handler then goes on the replay thread.
TEST_F(OfflineHandlerTest, LastReferenceDroppedFromInsideTheReplay) {
  class Releasing final : public refhost::HostObject<product::facade::IConnectorReportEventHandler> {
   public:
    yzo::intrusive_ptr<OfflineConnectorReportEventHandler> handler;
    fixtures::Event go;
    std::vector<std::int32_t> ids;  // the replay thread's until the handler went
    yzo::result_t OnReport(const yzo::anyptr& event, const text_t&) override {
      if (handler) {
        if (!go.Wait()) return 0x80000045;
        handler.reset();
      }
      ids.push_back(TaskIdOf(event));
      return yzo::eOk;
    }
  };
  for (std::int32_t id : {1, 2, 3}) Store(id);
  auto releasing = refhost::Make<Releasing>();
  releasing->handler = handler;
  ASSERT_EQ(handler->SendEventsAsync(releasing.get()), 0u);
  handler.reset();
  releasing->go.Set();
  ASSERT_TRUE(fixtures::PollUntil([] { return g_moduleLockCount.load() == 0; }));
  EXPECT_EQ(releasing->ids, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(StoredRows(), 0u);
  EXPECT_EQ(releasing->RefCount(), 1u);
}

TEST_F(OfflineHandlerTest, ClearEmptiesTheStore) {
  Store(1);
  Store(2);
  ASSERT_EQ(handler->Clear(), 0u);
  EXPECT_EQ(StoredRows(), 0u);
  ASSERT_EQ(handler->SendEventsAsync(connector.get()), 0u);
  ASSERT_TRUE(PassEnded());
  EXPECT_EQ(connector->Count(), 0u);
}

// Only a text that the host's reader refuses itself is removed; any other failure of reading a row
// back ends the pass and keeps the row for the next one, which delivers every row in order.
TEST_F(OfflineHandlerTest, APassingReadFailureKeepsTheRowAndOnlyAMalformedTextIsRemoved) {
  struct Case {
    const char* name;
    yzo::result_t code;
    bool removed;
  };
  const Case cases[] = {{"access denied", 0x80000045, false},
                        {"out of memory", 0x80000041, false},
                        {"not ready", 0x80000063, false},
                        {"invalid argument", 0x80000046, true},
                        {"another record type", 0x8000005d, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(handler->Clear(), 0u);
    Store(1);
    Store(2);
    const auto target = refhost::Make<refhost::ConnectorReportHandler>();
    host.records().failures()[Operation::kRead].FailNth(1, c.code);
    host.tracer().Clear();
    ASSERT_EQ(handler->SendEventsAsync(target.get()), 0u);
    ASSERT_TRUE(PassEnded());
    ASSERT_EQ(handler->Stop(), 0u);
    if (c.removed) {
      EXPECT_EQ(Delivered(*target), std::vector<std::int32_t>{2});
      EXPECT_EQ(StoredRows(), 0u);
      continue;
    }
    EXPECT_EQ(target->Count(), 0u);
    EXPECT_EQ(StoredRows(), 2u);
    EXPECT_FALSE(host.tracer().Contains("cannot be read back"));
    ASSERT_EQ(handler->SendEventsAsync(target.get()), 0u);
    ASSERT_TRUE(target->WaitForCount(2, kWait));
    ASSERT_EQ(handler->Stop(), 0u);
    EXPECT_EQ(Delivered(*target), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(StoredRows(), 0u);
  }
}

// Delivery is at least once: a row whose delete failed after its delivery (the store locked by
// another connection) is delivered again by the next pass, and only then.
TEST_F(OfflineHandlerTest, ARowWhoseDeleteFailedIsDeliveredAgainByTheNextPass) {
  Store(1);
  Store(2);
  connector->HoldCall(1);
  ASSERT_EQ(handler->SendEventsAsync(connector.get()), 0u);
  ASSERT_TRUE(connector->WaitUntilHeld(kWait));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open16(StorePath().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
  connector->Resume();
  ASSERT_TRUE(PassEnded());
  ASSERT_EQ(handler->Stop(), 0u);
  EXPECT_TRUE(host.tracer().Contains("Replay: SqliteErrorException"));
  EXPECT_EQ(Delivered(*connector), std::vector<std::int32_t>{1});
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);

  ASSERT_EQ(handler->SendEventsAsync(connector.get()), 0u);
  ASSERT_TRUE(connector->WaitForCount(3, kWait));
  ASSERT_EQ(handler->Stop(), 0u);
  EXPECT_EQ(Delivered(*connector), (std::vector<std::int32_t>{1, 1, 2}));
  EXPECT_EQ(StoredRows(), 0u);
  // Deleted this time: a third pass delivers nothing.
  host.tracer().Clear();
  ASSERT_EQ(handler->SendEventsAsync(connector.get()), 0u);
  ASSERT_TRUE(PassEnded());
  ASSERT_EQ(handler->Stop(), 0u);
  EXPECT_EQ(connector->Count(), 3u);
}

}  // namespace
