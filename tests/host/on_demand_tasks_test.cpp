// The host's on-demand tasks: tasks that start in a new session, run, report statistics and stop,
// each change raised to the task-state subscribers; the task objects and failure injection.
#include <gtest/gtest.h>

#include <vector>

#include "host/product/on_demand_task_manager.h"

namespace {

using namespace app_core::task_manager;
using refhost::OnDemandTaskManager;

// The defaulted comparison covers the five fields, so a test can compare a whole history of
// changes with one expected list.
struct Change {
  std::u16string name;
  std::uint32_t session;
  std::uint32_t previous;
  std::uint32_t current;
  std::uint32_t initiator;
  friend bool operator==(const Change&, const Change&) = default;
};

// Subscriber that keeps the changes in the order they arrive. The name is copied into an owned
// string, so an entry stays valid after the descriptor passed to the call is gone.
class Recorder final : public refhost::HostObject<app_core::facade::IOnDemandTaskStateEvents> {
 public:
  yzo::result_t OnTaskStateChanged(const TaskDescriptor& task, std::uint32_t previous, std::uint32_t current,
                                   std::uint32_t initiator) override {
    changes.push_back({std::u16string(task.name.view()), task.sessionId, previous, current, initiator});
    return 0;
  }
  std::vector<Change> changes;
};

class HostOnDemandTasks : public ::testing::Test {
 protected:
  void SetUp() override {
    services.tasks->AddTask(u"Scan_Full", u"ods");
    // The third argument makes this a task without statistics, which the first test checks through
    // IsSupported.
    services.tasks->AddTask(u"Update", u"updater", false);
    ASSERT_EQ(services.events->Subscribe(recorder.get()), 0u);
  }
  // A test's local references are gone by now, so a live task object here means a leaked
  // reference. A count of 1 after unsubscribing shows that the event service gave its reference
  // back.
  void TearDown() override {
    EXPECT_EQ(services.events->Unsubscribe(recorder.get()), 0u);
    EXPECT_EQ(recorder->RefCount(), 1u);
    EXPECT_EQ(services.tasks->LiveTaskObjects(), 0u);
  }
  refhost::TaskStatistics& statistics() { return services.statistics->taskStatistics(); }

  refhost::OnDemandTaskServices services;
  refhost::Ref<Recorder> recorder = refhost::Make<Recorder>();
};

TEST_F(HostOnDemandTasks, ARunStartsInANewSessionReportsStatisticsAndStopsWithItsResult) {
  yzo::types::vector_t<yzo::types::basic_string_t<char16_t>> names;
  ASSERT_EQ(services.tasks->GetTaskNames(names), 0u);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].view(), u"Scan_Full");
  const yzo::types::basic_string_t<char16_t> scan(u"Scan_Full");
  // Starting from 99 proves that the 0 checked below was written by the call.
  std::uint32_t session = 99;
  ASSERT_EQ(services.tasks->GetTaskSessionId(scan, session), 0u);
  EXPECT_EQ(session, 0u) << "a task that never ran";

  IOnDemandTask* raw = nullptr;
  ASSERT_EQ(services.tasks->GetTask(scan, &raw), 0u);
  // attach takes over the reference that GetTask handed out. Adding another one would keep the
  // object alive and fail the live-object check in TearDown.
  const auto task = refhost::Ref<IOnDemandTask>::attach(raw);
  ASSERT_EQ(task->Start(task_request_initiator::User, 42), 0u);
  EXPECT_EQ(task->Start(task_request_initiator::User, 43), 0x80000067u) << "a running task does not start again";
  services.tasks->Progress(u"Scan_Full", 10, 1);
  yzo::anyptr record;
  ASSERT_EQ(statistics().Get("Scan_Full", record), 0u);
  EXPECT_EQ(static_cast<const refhost::TaskStatisticsRecord*>(record.get())->processed, 10u);
  // The code given here is what GetExecutionResult must report once the task has stopped.
  services.tasks->StopTask(u"Scan_Full", 0x1234);

  std::uint32_t state = 0;
  ASSERT_EQ(task->GetState(state), 0u);
  EXPECT_EQ(state, 7u);
  TaskExecutionResult result;
  ASSERT_EQ(task->GetExecutionResult(result), 0u);
  EXPECT_EQ(result.code, 0x1234u);
  // Each entry's previous state is the current state of the one before: 7 to 1, 1 to 2, 2 to 6,
  // and 6 back to 7. The initiator changes from 1 to 6 when the stop begins, while the session
  // stays 101. The refused second start adds no entry.
  const std::vector<Change> expected = {{u"Scan_Full", 101, 7, 1, 1},
                                        {u"Scan_Full", 101, 1, 2, 1},
                                        {u"Scan_Full", 101, 2, 6, 6},
                                        {u"Scan_Full", 101, 6, 7, 6}};
  EXPECT_EQ(recorder->changes, expected);
  // Refused starts are recorded too, so both 42 and 43 appear, each paired with the initiator 1.
  EXPECT_EQ(services.tasks->StartRequests(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 42}, {1, 43}}));
  bool supported = true;
  ASSERT_EQ(statistics().IsSupported("Update", supported), 0u);
  EXPECT_FALSE(supported) << "a task without statistics";
}

TEST_F(HostOnDemandTasks, FailuresAndUnknownNames) {
  const yzo::types::basic_string_t<char16_t> unknown(u"Nope");
  IOnDemandTask* raw = nullptr;
  EXPECT_EQ(services.tasks->GetTask(unknown, &raw), 0x8000004cu);
  yzo::types::basic_string_t<char16_t> type;
  EXPECT_EQ(services.tasks->GetTaskType(unknown, type), 0x8000004cu);
  // The nth call is counted from here: the lookup of the unknown name above does not use up the
  // failure.
  services.tasks->failures()[OnDemandTaskManager::Operation::kGetTaskType].FailNth(1, 0x8000004b);
  EXPECT_EQ(services.tasks->GetTaskType(yzo::types::basic_string_t<char16_t>(u"Update"), type), 0x8000004bu);
  // An injected start failure must reach the caller and raise no state change, which the empty
  // recorder confirms.
  services.tasks->failures()[OnDemandTaskManager::Operation::kStart].FailAll(0x80000045);
  ASSERT_EQ(services.tasks->GetTask(yzo::types::basic_string_t<char16_t>(u"Update"), &raw), 0u);
  const auto task = refhost::Ref<IOnDemandTask>::attach(raw);
  EXPECT_EQ(task->Start(0, 0), 0x80000045u);
  EXPECT_TRUE(recorder->changes.empty());
  // The fixture has already subscribed this recorder. The duplicate is refused and not counted
  // twice, so the single Unsubscribe in TearDown still balances.
  EXPECT_EQ(services.events->Subscribe(recorder.get()), 0x80010105u);
  services.events->failures()[refhost::TaskStateEvents::Operation::kSubscribe].FailNth(1, 0x8000004b);
  auto other = refhost::Make<Recorder>();
  EXPECT_EQ(services.events->Subscribe(other.get()), 0x8000004bu);
  // A failed subscription leaves nothing behind, so removing it gives the same code as an unknown
  // task name.
  EXPECT_EQ(services.events->Unsubscribe(other.get()), 0x8000004cu);
}

}  // namespace
