// The connector's report event mediator through the real DLL: its factory row, events sent,
// skipped, stored and replayed, a store that outlives the module, a corrupt store, failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "contracts/connector_reports.h"
#include "contracts/shutdown.h"
#include "fixtures/connector_fixture.h"
#include "host/module.h"

namespace {

using namespace connector_test;
using product::facade::IConnectorReportEventHandlerSetter;
using product::subsystem::reporting::IConnectorHandler;
using refhost::ConnectorReportHandler;
using refhost::Ref;

constexpr yzo::clsid_t kMediator = 0xa542c7ee;
// Upper limit for each wait on a replay, since Set returns before the stored events have reached
// the connector.
constexpr std::uint32_t kWait = 10000;

class ConnectorReports : public ConnectorFixture {
 protected:
  // Both references belong to the same object, so it stays alive until both are gone. The tests
  // end the scope or assign an empty Mediator before they expect CanUnload to give 0.
  struct Mediator {
    Ref<IConnectorHandler> handler;
    Ref<IConnectorReportEventHandlerSetter> setter;
  };

  // A factory failure is returned before the factory pointer is used, so callers see one code
  // whichever of the two steps failed.
  yzo::result_t Create(refhost::Module& from, yzo::iid_t iid, void** out) {
    auto answer = from.GetFactory(&host.locator(), kMediator);
    if (yzo::Failed(answer.result)) return answer.result;
    return answer.factory->CreateInstance(&host.locator(), iid, out);
  }
  // The checks are EXPECT because gtest's fatal asserts need a function that returns void. A
  // failure here is recorded, but the calling test goes on.
  Mediator Open(refhost::Module& from) {
    Mediator m;
    EXPECT_EQ(Create(from, IConnectorHandler::iid, m.handler.put_void()), 0u);
    m.setter = yzo::QueryAs<IConnectorReportEventHandlerSetter>(m.handler.get());
    EXPECT_TRUE(m.setter);
    return m;
  }
  // The ids keep the order of arrival, so comparing the whole vector checks order, gaps and
  // duplicates at once.
  static std::vector<std::int32_t> Delivered(const ConnectorReportHandler& connector) {
    std::vector<std::int32_t> ids;
    for (const auto& report : connector.Reports()) ids.push_back(TaskIdOf(report.event));
    return ids;
  }

  // The fixture owns the connector, so it outlives the modules that are local to a test and can
  // collect reports from two of them in turn.
  Ref<ConnectorReportHandler> connector = refhost::Make<ConnectorReportHandler>();
};

TEST_F(ConnectorReports, FactoryRowMakesTheMediatorWithItsThreeInterfaces) {
  refhost::Module module;
  for (yzo::iid_t iid :
       {yzo::iid_t{0}, IConnectorHandler::iid, IConnectorReportEventHandlerSetter::iid, yzo::IShutdown::iid}) {
    SCOPED_TRACE(iid);
    // Whatever interface is asked for, the pointer is read as yzo::IObject, so one loop body can
    // query and release all of them.
    yzo::IObject* object = nullptr;
    ASSERT_EQ(Create(module, iid, reinterpret_cast<void**>(&object)), 0u);
    void* again = nullptr;
    // Asking an object for the iid it was created with must give the same pointer. The query adds
    // a reference, which is released before the module is asked whether it can unload.
    ASSERT_EQ(object->QueryInterface(iid, &again), 0u);
    EXPECT_EQ(again, object);
    static_cast<yzo::IObject*>(again)->Release();
    EXPECT_EQ(module.CanUnload(), 1u);
    object->Release();
  }
  void* none = reinterpret_cast<void*>(1);
  // An unknown iid fails after the factory was found, and the attempt must leave no object and no
  // subscriber on the connection behind.
  EXPECT_EQ(Create(module, 0x12345678, &none), yzo::eNoInterface);
  EXPECT_EQ(module.CanUnload(), 0u);
  EXPECT_EQ(connection->Subscribers(), 0u);
}

TEST_F(ConnectorReports, EventsAreSentSkippedStoredAndReplayedInOrder) {
  refhost::Module module;
  {
    Mediator m = Open(module);
    ASSERT_EQ(m.setter->Set(connector.get()), 0u);
    ASSERT_EQ(m.handler->Handle(Event(1)), 0u);
    ASSERT_EQ(m.handler->Handle(Event(2, eNotify_Product_Started)), 0u);  // on the skip list
    // There is no wait here: a live event reaches the connector before Handle returns. Event 2 was
    // also answered with 0, so the result does not tell a skipped event from a sent one.
    EXPECT_EQ(Delivered(*connector), std::vector<std::int32_t>{1});
    // Losing the connection makes the mediator store events although a handler was set. The count
    // stays at 1 until Set is called again, which starts the replay.
    connection->OnStateChanged(product::facade::eConnectionConnected, product::facade::eConnectionAbnormalClosed);
    for (std::int32_t id : {3, 4, 5}) ASSERT_EQ(m.handler->Handle(Event(id)), 0u);
    EXPECT_EQ(connector->Count(), 1u);
    ASSERT_EQ(m.setter->Set(connector.get()), 0u);
    // One live event and three stored ones make 4.
    ASSERT_TRUE(connector->WaitForCount(4, kWait));
    EXPECT_EQ(Delivered(*connector), (std::vector<std::int32_t>{1, 3, 4, 5}));
    // Index 3 is event 5. Its description shows that the content went through the store intact,
    // not just the task id.
    EXPECT_EQ(static_cast<const DescriptionEventDetails*>(connector->Reports()[3].event.get())->description,
              u"event 5");
  }
  EXPECT_EQ(module.CanUnload(), 0u);
}

TEST_F(ConnectorReports, StoredEventsOutliveTheModule) {
  {
    refhost::Module module;
    Mediator m = Open(module);
    // No handler was set on this mediator, so both events go to the store.
    for (std::int32_t id : {7, 8}) ASSERT_EQ(m.handler->Handle(Event(id)), 0u);
    ASSERT_EQ(yzo::QueryAs<yzo::IShutdown>(m.handler.get())->Shutdown(), 0u);
    m = {};
    EXPECT_EQ(module.CanUnload(), 0u);
  }
  // If the DLL were still loaded, the second module could answer from memory and the test would
  // prove nothing about the file.
  ASSERT_EQ(::GetModuleHandleW(L"ovalune.dll"), nullptr) << "the module stayed loaded";
  refhost::Module module;
  {
    Mediator m = Open(module);
    ASSERT_EQ(m.setter->Set(connector.get()), 0u);
    ASSERT_TRUE(connector->WaitForCount(2, kWait));
  }
  EXPECT_EQ(Delivered(*connector), (std::vector<std::int32_t>{7, 8}));
  EXPECT_EQ(module.CanUnload(), 0u);
}

TEST_F(ConnectorReports, CorruptStoreIsReplacedByAnEmptyOne) {
  { std::ofstream(folder / L"report_offline.db", std::ios::binary) << std::string(10000, '#'); }
  refhost::Module module;
  {
    // Creation must succeed although the file holds no database. The trace shows that the store
    // was recreated, and the event below shows that the new one can be written and replayed.
    Mediator m = Open(module);
    EXPECT_TRUE(host.tracer().Contains("database corrupt, try recreate database"));
    ASSERT_EQ(m.handler->Handle(Event(1)), 0u);
    ASSERT_EQ(m.setter->Set(connector.get()), 0u);
    ASSERT_TRUE(connector->WaitForCount(1, kWait));
  }
  EXPECT_EQ(Delivered(*connector), std::vector<std::int32_t>{1});
  EXPECT_EQ(module.CanUnload(), 0u);
}

// A store whose later pages were overwritten while the module was away: with tracing off, the
// next module sees the damage, salvages the rows of the intact pages and replays them in order.
TEST_F(ConnectorReports, ADamagedStoreReplaysTheRowsOfItsIntactPages) {
  {
    refhost::Module module;
    Mediator m = Open(module);
    // The file has to be longer than the 3 * 4096 = 12288 bytes overwritten below, with enough
    // intact pages before them to keep at least 200 rows.
    for (std::int32_t id = 1; id <= 300; ++id) ASSERT_EQ(m.handler->Handle(Event(id)), 0u);
    m = {};
    EXPECT_EQ(module.CanUnload(), 0u);
  }
  const std::filesystem::path file = folder / L"report_offline.db";
  {
    const auto size = std::filesystem::file_size(file);
    // Opening with both in and out keeps the existing content, where out alone would truncate the
    // file. The block closes the stream before the next module opens the store.
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(size - 3 * 4096));
    out << std::string(3 * 4096, '\xff');
  }
  host.tracer().EnableLevel(yzo::eTraceInfo, false);
  host.tracer().EnableLevel(yzo::eTraceDebug, false);
  refhost::Module module;
  // Stays 0 when no salvage line is found, so the lower bound below also fails if the salvage did
  // not happen.
  std::size_t kept = 0;
  {
    Mediator m = Open(module);
    constexpr std::string_view kKept = "database salvaged, rows kept = ";
    for (const auto& line : host.tracer().Lines())
      if (const std::size_t at = line.text.find(kKept); line.level == 300 && at != std::string::npos)
        kept = std::stoul(line.text.substr(at + kKept.size()));
    // Fewer than 300 rows proves that the damage cost something, and at least 200 that the intact
    // pages were really read.
    ASSERT_GE(kept, 200u);
    ASSERT_LT(kept, 300u);
    ASSERT_EQ(m.setter->Set(connector.get()), 0u);
    ASSERT_TRUE(connector->WaitForCount(kept, kWait));
  }
  // The overwritten pages are the last of the file, so the lost rows must be the newest: with 250
  // kept, exactly 1 to 250 arrive.
  std::vector<std::int32_t> expected;
  for (std::int32_t id = 1; id <= static_cast<std::int32_t>(kept); ++id) expected.push_back(id);
  EXPECT_EQ(Delivered(*connector), expected);
  EXPECT_EQ(module.CanUnload(), 0u);
}

// A passing failure of the host's record reader keeps the rows: the next connection gets them all.
TEST_F(ConnectorReports, AReadFailureDuringTheReplayLosesNoEvent) {
  refhost::Module module;
  {
    Mediator m = Open(module);
    for (std::int32_t id : {1, 2}) ASSERT_EQ(m.handler->Handle(Event(id)), 0u);
    // The failure is used up by the first read, so the second replay below can succeed.
    host.records().failures()[refhost::RecordSerializationServices::Operation::kRead].FailNth(1, 0x80000045);
    ASSERT_EQ(m.setter->Set(connector.get()), 0u);
    // Set has already returned 0, so the failure shows in the trace alone. Waiting for it first
    // keeps the count check from passing merely because the replay had not started.
    ASSERT_TRUE(host.tracer().WaitFor("Replay: CheckResultFailedException - 0x80000045", kWait));
    EXPECT_EQ(connector->Count(), 0u);
    connection->OnStateChanged(product::facade::eConnectionConnected, product::facade::eConnectionAbnormalClosed);
    ASSERT_EQ(m.setter->Set(connector.get()), 0u);
    ASSERT_TRUE(connector->WaitForCount(2, kWait));
  }
  EXPECT_EQ(Delivered(*connector), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(module.CanUnload(), 0u);
}

TEST_F(ConnectorReports, FailuresGiveTheirCodesAndLeaveNothingAlive) {
  refhost::Module module;
  // Nothing in this test creates the folder "missing", so the store cannot be opened and the
  // creation fails as a whole.
  host.environment().Set(u"ConnectorReportOfflineDb", (folder / L"missing\\report.db").u16string());
  void* none = nullptr;
  EXPECT_EQ(Create(module, 0, &none), 0xA082000Eu);
  EXPECT_TRUE(host.tracer().Contains("Can't create object"));
  EXPECT_EQ(module.CanUnload(), 0u);
  EXPECT_EQ(connection->Subscribers(), 0u);

  // The same module succeeds once the path is good, so the variable must be read at each creation
  // and not once per module.
  host.environment().Set(u"ConnectorReportOfflineDb", StorePath());
  {
    Mediator m = Open(module);
    ASSERT_EQ(m.setter->Set(connector.get()), 0u);
    connector->failures().FailAll(0x80000045);
    // Live delivery happens inside Handle, so the connector's own code comes back to the sender
    // unchanged.
    EXPECT_EQ(m.handler->Handle(Event(1)), 0x80000045u);
    EXPECT_TRUE(host.tracer().Contains("ConnectorReportEventHandlerMediator::Handle: CheckResultFailedException"));
  }
  EXPECT_EQ(module.CanUnload(), 0u);
  // The one reference left is the fixture's: the mediator gave up its own even though the delivery
  // had failed.
  EXPECT_EQ(connector->RefCount(), 1u);
}

}  // namespace
