/*
 * Checks how TasksStatisticsImpl turns the profiles of the simulated task manager into a list of
 * visible tasks and a pair of counts, running and scheduled. A test changes a task, a policy or a
 * setting, or sends a profile message by hand, then compares what the subscribed listener recorded
 * or what the provider interface hands out. List and counts are separate events, and TakeLists and
 * TakeStates drain them, so a test interested in later events drains first. The failure point on
 * reads of "Product" both makes recomputations fail and, through its call counter, shows whether
 * one took place.
 */
#include "product_tray_facade_lib/tasks_statistics_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/product_settings_records.h"
#include "tasks_fixture.h"

namespace {

using namespace product::facade::tray;
using Names = std::vector<std::u16string>;
namespace off = refhost::legacy::profile_offset;

// The order counts: lists are compared as whole vectors, and the first test reads entries 0, 1 and
// 6 by index.
const Names kDefaultVisible = {u"Updater",      u"Scan_My_Computer", u"Scan_Objects",       u"Rollback",
                               u"Scan_Startup", u"IntegrityCheck",   u"Scan_Critical_Areas"};
// Running first, then scheduled: with the fixture's tasks untouched nothing runs and two tasks
// have a schedule.
constexpr TasksStates kDefaultStates{0, 2};

class TasksStatistics : public TasksTest {
 protected:
  void SetUp() override {
    TasksTest::SetUp();
    statistics = Create<TasksStatisticsImpl, ITasksStatisticsController>();
    ASSERT_TRUE(statistics) << std::hex << lastResult;
    ASSERT_EQ(As<ITasksStatisticsEventsSubscription>(statistics.get())->Subscribe(listener), 0u);
  }
  void TearDown() override {
    statistics.reset();
    // With the statistics gone, the reference taken when the listener was made must be the last
    // one, so Release has to answer 0.
    EXPECT_EQ(listener->Release(), 0u) << "the statistics still hold their subscriber";
    TasksTest::TearDown();
  }

  TasksList List() {
    TasksList tasks;
    EXPECT_EQ(As<ITasksStatisticsProvider>(statistics.get())->GetTasksList(tasks), 0u);
    return tasks;
  }
  // Drops the states recorded so far, asks for a refresh and returns the last one heard. A test
  // that still needs earlier events must take them before calling this.
  TasksStates States() {
    listener->TakeStates();
    EXPECT_EQ(statistics->RefreshStates(), 0u);
    const auto states = listener->TakeStates();
    // If no event came, the pair of ~0u matches no expected value, so the comparison in the test
    // fails instead of back() being called on an empty vector.
    return states.empty() ? TasksStates{~0u, ~0u} : states.back();
  }
  void SetSettings(std::uint32_t showKind4, std::uint32_t showNamed, std::uint32_t showScanTask) {
    cBLSettings settings;
    settings.m_bShowKind4Tasks = showKind4;
    settings.m_bShowNamedTasks = showNamed;
    settings.m_removableDrivesScan.m_bShowScanTask = showScanTask;
    ASSERT_TRUE(taskManager().SetHeldRecord("Product", off::kCfgData, &settings, true));
    // Lets the task manager finish announcing the new record, so that a following List() sees the
    // settings applied.
    taskManager().WaitIdle();
  }

  // A plain pointer with one counted reference, so that TearDown can look at what the final
  // Release returns.
  StatisticsListener* listener = [] {
    auto* l = new StatisticsListener;
    l->AddRef();
    return l;
  }();
  yzo::intrusive_ptr<ITasksStatisticsController> statistics;
};

TEST_F(TasksStatistics, TheVisibleTasksOfProductAndTheirCounts) {
  const TasksList tasks = List();
  EXPECT_EQ(NamesOf(tasks), kDefaultVisible);
  ASSERT_EQ(tasks.size(), kDefaultVisible.size());
  EXPECT_EQ(tasks[0].type.view(), u"updater");
  EXPECT_EQ(tasks[0].title.view(), u"Update");
  EXPECT_TRUE(tasks[0].isKind4);
  // A task without a title is listed all the same.
  EXPECT_TRUE(tasks[1].title.empty());
  EXPECT_FALSE(tasks[1].isKind4 || tasks[1].isKind5);
  EXPECT_EQ(tasks[6].title.view(), u"Critical areas scan");
  EXPECT_EQ(States(), kDefaultStates);
  EXPECT_TRUE(Traced(700,
                     "product::facade::tray::TasksStatisticsImpl::OnStatesChanged: , states = { running: 0, "
                     "scheduled: 2 }"));
  // An asked-for refresh raises the list event although the list is the same as before.
  ASSERT_EQ(statistics->RefreshTasksList(), 0u);
  EXPECT_EQ(listener->TakeLists(), std::vector<Names>{kDefaultVisible});
  EXPECT_TRUE(Traced(700,
                     "product::facade::tray::TasksStatisticsImpl::OnTasksListChanged: tasks = {Updater, "
                     "Scan_My_Computer, Scan_Objects, Rollback, Scan_Startup, IntegrityCheck, "
                     "Scan_Critical_Areas}"));
}

TEST_F(TasksStatistics, ListAndCountsFollowTaskStateChanges) {
  Request("Scan_My_Computer", TASK_REQUEST_RUN);  // starting, then running: one change of the counts
  // Two messages but one event: starting already counts as running, so the first recomputation
  // goes from {0, 2} to {1, 2} and the second finds nothing new.
  EXPECT_EQ(listener->TakeStates(), (std::vector<TasksStates>{{1, 2}}));
  EXPECT_TRUE(listener->TakeLists().empty());

  Request("Scan_Custom_1", TASK_REQUEST_RUN);  // a kind-5 scan is listed while it runs
  EXPECT_EQ(listener->TakeStates(), (std::vector<TasksStates>{{2, 2}}));
  Names withCustom = kDefaultVisible;
  withCustom.push_back(u"Scan_Custom_1");
  EXPECT_EQ(listener->TakeLists(), std::vector<Names>{withCustom});

  Request("Scan_My_Computer", TASK_REQUEST_PAUSE);  // pausing and paused are not running
  Request("Scan_Custom_1", TASK_REQUEST_STOP);      // stopping is not running; stopped is not listed
  // Two tasks were running. Pausing the first gives {1, 2}, stopping the second gives {0, 2}, and
  // the later paused and stopped messages change no count.
  EXPECT_EQ(listener->TakeStates(), (std::vector<TasksStates>{{1, 2}, {0, 2}}));
  // One list event only: the paused Scan_My_Computer stays listed, while Scan_Custom_1 leaves.
  EXPECT_EQ(listener->TakeLists(), std::vector<Names>{kDefaultVisible});
}

TEST_F(TasksStatistics, ADeletedTaskLeavesTheListAndTheCounts) {
  Request("Scan_Custom_1", TASK_REQUEST_RUN);
  Request("Updater", TASK_REQUEST_RUN);
  EXPECT_EQ(States(), (TasksStates{2, 2}));
  listener->TakeLists();
  ASSERT_TRUE(taskManager().RemoveProfile("Scan_Custom_1"));
  taskManager().WaitIdle();
  EXPECT_EQ(States(), (TasksStates{1, 2}));
  EXPECT_EQ(NamesOf(List()), kDefaultVisible);

  // A deletion that arrives while the task manager still lists the task: it goes all the same,
  // with its running and scheduled counts.
  ASSERT_EQ(SendProfileMessage(0x1003, u"Updater", varnel::kSerializableSize), 0u);
  // Updater was the one task still running and one of the two scheduled, so {1, 2} becomes {0, 1}.
  EXPECT_EQ(States(), (TasksStates{0, 1}));
  // Updater is the first default entry, so skipping one element gives the expected list.
  Names withoutUpdater(kDefaultVisible.begin() + 1, kDefaultVisible.end());
  EXPECT_EQ(NamesOf(List()), withoutUpdater);
  listener->TakeLists();
  // A deletion of a name the list does not hold changes nothing.
  ASSERT_EQ(SendProfileMessage(0x1003, u"Updater", varnel::kSerializableSize), 0u);
  EXPECT_TRUE(listener->TakeLists().empty());
}

// The removal needs no read of "Product": with every read failing the task still leaves the list
// (one list event) and the message answers 0; the failed recount is traced. An unknown name
// raises nothing.
TEST_F(TasksStatistics, ADeletionWhileProductCannotBeReadStillRemovesTheTask) {
  Request("Scan_Custom_1", TASK_REQUEST_RUN);
  listener->TakeLists();
  listener->TakeStates();
  // The reference is kept because the same object is used again below, as a counter of reads.
  refhost::FailurePoint& reads = taskManager().profileInfoFailures()["Product"];
  reads.FailAll(0x800000c2);
  ASSERT_EQ(SendProfileMessage(0x1003, u"Scan_Custom_1", varnel::kSerializableSize), 0u);
  reads.Stop();
  EXPECT_EQ(listener->TakeLists(), std::vector<Names>{kDefaultVisible});
  EXPECT_TRUE(listener->TakeStates().empty()) << "the failed recount keeps the counts";
  EXPECT_TRUE(TracedPart(300, "product::facade::tray::TasksStatisticsImpl::UpdateData: "));
  // The failure ends inside the recount, which traces it. Nothing reaches the message handler, and
  // that is why the message is still answered with 0.
  EXPECT_FALSE(TracedPart(300, "product::facade::tray::TasksStatisticsImpl::ProfileMsgReceive: "));
  EXPECT_EQ(NamesOf(List()), kDefaultVisible);

  const std::uint32_t readsBefore = reads.Calls();
  ASSERT_EQ(SendProfileMessage(0x1003, u"Nothing", varnel::kSerializableSize), 0u);
  EXPECT_TRUE(listener->TakeLists().empty());
  EXPECT_TRUE(listener->TakeStates().empty());
  EXPECT_EQ(reads.Calls(), readsBefore) << "nothing was recounted";
}

TEST_F(TasksStatistics, VisibilityFollowsThePolicyAndTheSettingsOfProduct) {
  // With the policy off, the kind 4 row is visible with both flags at 0. With it on, showKind4
  // lets the updater type through but not the backup type, and showNamed brings back Scan_Startup
  // but not Custom_Update. Kind 5 tasks of type ods show while running or paused, not once
  // completed; a removable drive scan needs showScanTask as well. A kind 5 backup stays hidden
  // even while running.
  const struct {
    bool policy;
    std::uint32_t showKind4, showNamed, showScanTask;
    const char* name;
    const char16_t* type;
    std::uint32_t kind, state;
    bool visible;
  } cases[] = {
      {false, 0, 0, 1, "Custom_Update", u"ods", 4, PROFILE_STATE_STOPPED, true},
      {true, 0, 1, 1, "Custom_Update", u"ods", 4, PROFILE_STATE_STOPPED, false},
      {true, 1, 0, 1, "Custom_Update", u"updater", 4, PROFILE_STATE_STOPPED, true},
      {true, 1, 0, 1, "Custom_Backup", u"backup", 4, PROFILE_STATE_STOPPED, false},
      {true, 0, 1, 1, "Scan_Startup", u"ods", 4, PROFILE_STATE_STOPPED, true},
      {true, 0, 0, 1, "Scan_Startup", u"ods", 4, PROFILE_STATE_STOPPED, false},
      {false, 1, 1, 1, "Scan_Removable_Drive_F", u"ods", 5, PROFILE_STATE_RUNNING, true},
      {false, 1, 1, 0, "Scan_Removable_Drive_F", u"ods", 5, PROFILE_STATE_RUNNING, false},
      {false, 1, 1, 1, "Scan_Removable_Drive_F", u"ods", 5, PROFILE_STATE_COMPLETED, false},
      {false, 1, 1, 1, "Scan_Custom_2", u"ods", 5, PROFILE_STATE_PAUSED, true},
      {false, 1, 1, 1, "Backup_Task", u"backup", 5, PROFILE_STATE_RUNNING, false},
      {false, 1, 1, 1, "Scan_My_Computer", u"ods", 0xFFFFFFFF, PROFILE_STATE_STOPPED, true},
  };
  for (const auto& c : cases) {
    // Policy and settings are in place before the task is added. Tasks of earlier rows may remain,
    // which does not matter, as each row looks only for its own name.
    ASSERT_TRUE(taskManager().SetPolicy("Product", c.policy));
    SetSettings(c.showKind4, c.showNamed, c.showScanTask);
    AddTask(c.name, c.type, c.kind, c.state);
    const Names names = NamesOf(List());
    EXPECT_EQ(
        std::find(names.begin(), names.end(), std::u16string(c.name, c.name + std::strlen(c.name))) != names.end(),
        c.visible)
        << c.name << " policy " << c.policy << " kind4 " << c.showKind4 << " named " << c.showNamed << " scan "
        << c.showScanTask;
  }
}

TEST_F(TasksStatistics, RunningAndScheduledAreCountedSeparately) {
  // The expected pairs build on the default {0, 2}. Running with mode 2 adds one to each and gives
  // {1, 3}; starting with mode 0 adds only to the running count and gives {1, 2}. In these rows
  // modes 1 and 2 count as scheduled, 0 and 3 do not.
  const struct {
    std::uint32_t state, scheduleMode;
    TasksStates counted;
  } cases[] = {
      {PROFILE_STATE_RUNNING, 2, {1, 3}}, {PROFILE_STATE_STARTING, 0, {1, 2}}, {PROFILE_STATE_RESUMING, 1, {1, 3}},
      {PROFILE_STATE_PAUSED, 0, {0, 2}},  {PROFILE_STATE_STOPPING, 0, {0, 2}}, {PROFILE_STATE_PAUSING, 3, {0, 2}},
  };
  for (const auto& c : cases) {
    // The same name each time, so a row replaces the task of the row before and the counts do not
    // add up.
    AddTask("Custom_Update", u"ods", 4, c.state, c.scheduleMode);
    EXPECT_EQ(States(), c.counted) << std::hex << c.state << " mode " << c.scheduleMode;
  }
}

TEST_F(TasksStatistics, OnlyChangesOfProductOrOfATaskRecompute) {
  refhost::FailurePoint& productReads = taskManager().profileInfoFailures()["Product"];
  // A recomputation has to read "Product", so an unchanged counter proves that none of the next
  // four steps caused one.
  const std::uint32_t before = productReads.Calls();
  Request("Protection", TASK_REQUEST_STOP);
  // With this flag word set, running Scan_Startup no longer causes a recount, unlike the task
  // changes in the tests above.
  taskManager().SetWord("Scan_Startup", off::kFlag1, 1);
  Request("Scan_Startup", TASK_REQUEST_RUN);
  ASSERT_EQ(SendProfileMessage(0x1001, u"Product", varnel::kSerializableSize), 0u);
  EXPECT_EQ(productReads.Calls(), before);
  EXPECT_TRUE(listener->TakeStates().empty());

  ASSERT_EQ(SendProfileMessage(0x1000, u"Product", varnel::kSerializableSize), 0u);
  // Only growth is checked, since one recomputation may read the profile more than once.
  EXPECT_GT(productReads.Calls(), before);
}

TEST_F(TasksStatistics, MalformedPayloadsAreAnsweredAndChangeNothing) {
  const TasksList before = List();
  EXPECT_EQ(SendProfileMessage(0x1000, u"Product", 4), 0x8000005du);
  EXPECT_EQ(SendProfileMessage(0x1003, u"Updater", 0), 0x8000005du);
  // The size is right but the payload pointer is null, which must be answered like a wrong size.
  EXPECT_EQ(host.legacy().Send(refhost::legacy::Runtime::TaskManagerObject(), 0xc5f5a72e, 0x1005, nullptr, nullptr,
                               varnel::kSerializableSize),
            0x8000005du);
  // A record of another type, announced with the right size: the type of the payload has to be
  // checked too, not just its length.
  cBLSettings notAProfile;
  EXPECT_EQ(host.legacy().Send(refhost::legacy::Runtime::TaskManagerObject(), 0xc5f5a72e, 0x1002, nullptr, &notAProfile,
                               varnel::kSerializableSize),
            0x8000005du);
  EXPECT_EQ(NamesOf(List()), NamesOf(before));
  EXPECT_TRUE(listener->TakeStates().empty());
  EXPECT_TRUE(listener->TakeLists().empty());
}

TEST_F(TasksStatistics, AFailedRecomputationKeepsWhatWasThere) {
  // Only the second read fails, so one recomputation is lost. The next message starts a fresh one
  // and makes up for it.
  taskManager().profileInfoFailures()["Product"].FailNth(2, yzo::eOutOfMemory);
  Request("Scan_My_Computer", TASK_REQUEST_RUN);
  // The first message's recomputation failed in its first visibility read; the second one's saw
  // the task running.
  EXPECT_EQ(listener->TakeStates(), (std::vector<TasksStates>{{1, 2}}));
  taskManager().profileInfoFailures()["Product"].FailAll(yzo::eOutOfMemory);
  Request("Scan_My_Computer", TASK_REQUEST_STOP);
  EXPECT_TRUE(listener->TakeStates().empty());
  // The list still comes from the last successful computation, even though every read of "Product"
  // fails now.
  EXPECT_EQ(NamesOf(List()), kDefaultVisible);
  EXPECT_TRUE(TracedPart(300, "product::facade::tray::TasksStatisticsImpl::UpdateData: CheckResultFailedException"));
  EXPECT_TRUE(TracedPart(300, "profile = Product"));
  EXPECT_TRUE(TracedPart(300, "At tasks_statistics_impl(306)"));
  taskManager().profileInfoFailures()["Product"].Stop();
}

TEST_F(TasksStatistics, ConstructionFailsWithoutTheTaskManagerOrItsProductProfile) {
  const std::size_t receivers = host.legacy().OpenObjects();
  taskManager().profileInfoFailures()["Product"].FailAll(yzo::eOutOfMemory);
  EXPECT_FALSE((Create<TasksStatisticsImpl, ITasksStatisticsController>()));
  EXPECT_EQ(lastResult, yzo::eOutOfMemory);
  // Reads work again, so the next failure can only come from the absent provider.
  taskManager().profileInfoFailures()["Product"].Stop();
  host.locator().Absent(IVarnelTaskManagerProvider::iid);
  EXPECT_FALSE((Create<TasksStatisticsImpl, ITasksStatisticsController>()));
  EXPECT_EQ(lastResult, refhost::ServiceLocator::kNotRegistered);
  EXPECT_EQ(host.legacy().OpenObjects(), receivers) << "a receiver of a failed construction was left open";
}

TEST_F(TasksStatistics, RefreshesDeliverToEverySubscriberChangedOrNot) {
  auto second = yzo::MakeSimpleObject<StatisticsListener>();
  ASSERT_EQ(As<ITasksStatisticsEventsSubscription>(statistics.get())->Subscribe(second.get()), 0u);
  listener->TakeStates();
  ASSERT_EQ(statistics->RefreshStates(), 0u);
  ASSERT_EQ(statistics->RefreshStates(), 0u);
  // Two refreshes give two equal events for each subscriber. Recomputations after a task message,
  // in contrast, report only a change.
  EXPECT_EQ(listener->TakeStates(), (std::vector<TasksStates>{kDefaultStates, kDefaultStates}));
  EXPECT_EQ(second->TakeStates(), (std::vector<TasksStates>{kDefaultStates, kDefaultStates}));
  EXPECT_EQ(As<ITasksStatisticsEventsSubscription>(statistics.get())->Unsubscribe(second.get()), 0u);
}

}  // namespace
