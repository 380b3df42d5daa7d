/*
 * Checks which tasks the tray may manage, as decided from the tasks statistics and the product's
 * settings, and how the decisions reach a subscriber. The fixture registers the statistics with
 * the locator, creates the provider that depends on them and subscribes a tray that records the
 * announced names and decisions. The tests change settings or task states, wait until the task
 * manager is idle, and then look at what the tray heard by itself or after a Refresh.
 */
#include "product_tray_facade_lib/tasks_manage_allowed_provider.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/product_settings_records.h"
#include "product_tray_facade_lib/tasks_statistics_impl.h"
#include "tasks_fixture.h"

namespace {

using namespace product::facade::tray;
namespace off = refhost::legacy::profile_offset;
using Decisions = std::map<std::u16string, bool>;

class Tray : public yzo::SimpleObjectBase<ITaskManageAllowedEvents> {
 public:
  yzo::result_t OnChanged(const yzo::types::basic_string_t<char16_t>& name, bool allowed) override {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_heard.emplace_back(name.view(), allowed);
    // The tray answers with an error throughout, and Refresh is still expected to return 0 and to
    // go on announcing.
    return yzo::eUnexpected;
  }
  std::vector<std::pair<std::u16string, bool>> Take() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_heard, {});
  }

 private:
  std::mutex m_mutex;
  std::vector<std::pair<std::u16string, bool>> m_heard;
};

class ManageAllowed : public TasksTest {
 protected:
  void SetUp() override {
    TasksTest::SetUp();
    statistics = Create<TasksStatisticsImpl, ITasksStatisticsProvider>();
    ASSERT_TRUE(statistics);
    // Must come before the provider is created, as its creation looks the statistics up and fails
    // without them.
    host.locator().Register(ITasksStatisticsProvider::iid, statistics.get());
    provider = Create<TasksManageAllowedProvider, ITaskManageAllowedController>();
    ASSERT_TRUE(provider) << std::hex << lastResult;
    ASSERT_EQ(As<ITaskManageAllowedEventsSubscription>(provider.get())->Subscribe(tray.get()), 0u);
  }
  void TearDown() override {
    // Released in reverse order of creation, and before the base TearDown, which expects no live
    // object of the module.
    provider.reset();
    host.locator().Unregister(ITasksStatisticsProvider::iid);
    statistics.reset();
    tray.reset();
    TasksTest::TearDown();
  }

  // Empties the tray first, so the result holds just what this Refresh announces. Refresh
  // announces unchanged decisions too, which makes the map the full current set.
  Decisions Refreshed() {
    tray->Take();
    EXPECT_EQ(provider->Refresh(), 0u);
    const auto heard = tray->Take();
    return Decisions(heard.begin(), heard.end());
  }
  // Replaces the whole settings record and waits, so the recomputation has run by the time a test
  // looks at the tray.
  void SetSettings(std::uint32_t manageKind4, std::uint32_t lockScanTask) {
    cBLSettings settings;
    settings.m_bManageKind4Tasks = manageKind4;
    settings.m_removableDrivesScan.m_bLockScanTask = lockScanTask;
    ASSERT_TRUE(taskManager().SetHeldRecord("Product", off::kCfgData, &settings, true));
    taskManager().WaitIdle();
  }

  yzo::intrusive_ptr<ITasksStatisticsProvider> statistics;
  yzo::intrusive_ptr<ITaskManageAllowedController> provider;
  yzo::intrusive_ptr<Tray> tray = yzo::MakeSimpleObject<Tray>();
};

TEST_F(ManageAllowed, KindFourTasksAreManagedOnlyWhenTheSettingsAllowIt) {
  const Decisions defaults = {
      {u"Updater", false},     {u"Scan_My_Computer", true}, {u"Scan_Objects", true},        {u"Rollback", false},
      {u"Scan_Startup", true}, {u"IntegrityCheck", false},  {u"Scan_Critical_Areas", false}};
  EXPECT_EQ(Refreshed(), defaults);

  // The recomputation after the settings message announces exactly the decisions that changed.
  SetSettings(1, 0);
  const auto changed = tray->Take();
  EXPECT_EQ(
      Decisions(changed.begin(), changed.end()),
      (Decisions{{u"Updater", true}, {u"Rollback", true}, {u"IntegrityCheck", true}, {u"Scan_Critical_Areas", true}}));
  // The map merges a name heard twice, so the raw list is counted as well: the four tasks that
  // were false by default, and no repeats.
  EXPECT_EQ(changed.size(), 4u);
  EXPECT_TRUE(Traced(700,
                     "product::facade::tray::TasksManageAllowedProvider::PImpl::OnChanged: , task name = "
                     "Updater, manage allowed = true"));
  SetSettings(1, 0);
  EXPECT_TRUE(tray->Take().empty()) << "an unchanged recomputation raises nothing";
}

TEST_F(ManageAllowed, LockedRemovableDriveScansAreNotManaged) {
  AddTask("Scan_Removable_Drive_G", u"ods", 5, PROFILE_STATE_RUNNING);
  SetSettings(0, 1);
  // The first setting stays 0 here and below, so the change from 1 to 2 in the lock alone flips
  // the decision.
  EXPECT_EQ(Refreshed()[u"Scan_Removable_Drive_G"], false);
  SetSettings(0, 2);  // only 1 locks
  EXPECT_EQ(Refreshed()[u"Scan_Removable_Drive_G"], true);
}

TEST_F(ManageAllowed, ADeletionChangesNothingHere) {
  // Scan_Custom_1 is not among the default decisions and gets one once it runs.
  Request("Scan_Custom_1", TASK_REQUEST_RUN);
  ASSERT_EQ(Refreshed().count(u"Scan_Custom_1"), 1u);
  ASSERT_TRUE(taskManager().RemoveProfile("Scan_My_Computer"));
  taskManager().WaitIdle();
  EXPECT_TRUE(tray->Take().empty());
  EXPECT_EQ(Refreshed().count(u"Scan_My_Computer"), 1u) << "kept until a later recomputation";
  // Stopping the custom scan brings the later recomputation, which drops both the removed task and
  // the stopped one.
  Request("Scan_Custom_1", TASK_REQUEST_STOP);
  const Decisions after = Refreshed();
  EXPECT_EQ(after.count(u"Scan_My_Computer"), 0u);
  EXPECT_EQ(after.count(u"Scan_Custom_1"), 0u);
}

TEST_F(ManageAllowed, CreationNeedsTheTasksStatistics) {
  // SetUp already made one provider while the statistics were there; a second creation must fail
  // with the locator's own code.
  host.locator().Absent(ITasksStatisticsProvider::iid);
  EXPECT_FALSE((Create<TasksManageAllowedProvider, ITaskManageAllowedController>()));
  EXPECT_EQ(lastResult, refhost::ServiceLocator::kNotRegistered);
  host.locator().Normal(ITasksStatisticsProvider::iid);
  EXPECT_EQ(SendProfileMessage(0x1000, u"Product", 4), 0x8000005du);
}

}  // namespace
