/*
 * Checks how the manager turns a task id and a mode into a parameter record, exchanges it with the
 * task manager and reads it back. The fixture looks up a real task id and creates the manager
 * through the host's services. The tests then inspect the stored words, the recorded exchanges and
 * the traces, and inject failures into the task manager, its provider or the locator to see which
 * code comes back and whether the output values are touched.
 */
#include "product_tray_facade_lib/ods_runtime_params_manager_impl.h"

#include <gtest/gtest.h>

#include "tray_fixture.h"

namespace {

using namespace product::facade::tray;
namespace params = refhost::legacy::runtime_params_offset;

class OdsRuntimeParams : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    task = taskManager().Word("Scan_My_Computer", refhost::legacy::profile_offset::kId);
    manager = Create<OdsRuntimeParamsManager, IOdsRuntimeParamsManager>();
    ASSERT_TRUE(manager) << std::hex << lastResult;
  }
  std::uint32_t task = 0;
  yzo::intrusive_ptr<IOdsRuntimeParamsManager> manager;
};

// Mode 0 switches the parameters off and is handed on as mode 1.
TEST_F(OdsRuntimeParams, SetHandsTheRecordToTheTaskAndGetReadsItBack) {
  for (const auto& [mode, enabled, stored] : {std::tuple{0u, 0u, 1u}, std::tuple{3u, 1u, 3u}}) {
    ASSERT_EQ(manager->SetRuntimeParams(task, mode), 0u);
    EXPECT_EQ(taskManager().TaskParamsWord(task, params::kEnabled), enabled);
    EXPECT_EQ(taskManager().TaskParamsWord(task, params::kMode), stored);
    // Both outputs start with values the call must replace, the flag as the opposite of what is
    // expected and 99 as the mode, so a Get that writes nothing cannot pass.
    bool readEnabled = !enabled;
    std::uint32_t readMode = 99;
    ASSERT_EQ(manager->GetRuntimeParams(task, &readEnabled, &readMode), 0u);
    EXPECT_EQ(readEnabled, enabled != 0);
    EXPECT_EQ(readMode, stored);
  }
  const auto exchanges = taskManager().ParamsExchanges();
  // Two modes with one Set and one Get each make four exchanges. The first, a Set, carries
  // selector 0 and the second, a Get, 0xFFFFFFFF.
  ASSERT_EQ(exchanges.size(), 4u);
  EXPECT_EQ(exchanges[0].selector, 0u);
  EXPECT_EQ(exchanges[1].selector, 0xFFFFFFFFu);
  EXPECT_TRUE(Traced(700, "product::facade::tray::OdsRuntimeParamsManager::SetRuntimeParams: mode : 3taskId :" +
                              std::to_string(task) + " begin"));
  EXPECT_TRUE(Traced(700,
                     "product::facade::tray::OdsRuntimeParamsManager::SetRuntimeParams: SetRuntimeParams "
                     "result: 0"));
}

TEST_F(OdsRuntimeParams, TaskZeroIsRefusedBeforeTheTaskManager) {
  EXPECT_EQ(manager->SetRuntimeParams(0, 3), yzo::eUnknownException);
  EXPECT_TRUE(taskManager().ParamsExchanges().empty());
  EXPECT_FALSE(TracesAt(300).empty());
}

// A task without parameters leaves the default record: off, mode 1. A legacy 3 counts as
// success (1); a failure leaves the caller's values.
TEST_F(OdsRuntimeParams, GetWritesOnlyOnSuccess) {
  bool enabled = true;
  std::uint32_t mode = 9;
  ASSERT_EQ(manager->GetRuntimeParams(task, &enabled, &mode), 0u);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(mode, 1u);

  // The outputs are set to true and 9 again after this, so the off and mode 1 read below must come
  // from this call and not from the one before.
  taskManager().failures()[refhost::legacy::TaskManager::Operation::kExchangeTaskParams].FailNth(1, 3);
  enabled = true;
  mode = 9;
  EXPECT_EQ(manager->GetRuntimeParams(task, &enabled, &mode), yzo::eFalse);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(mode, 1u);

  enabled = true;
  mode = 9;
  EXPECT_EQ(manager->GetRuntimeParams(0xDEAD, &enabled, &mode), yzo::eNotFound);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(mode, 9u);
  // The trace prints the result as a signed decimal: -2147483572 is 0x8000004c, the value of
  // eNotFound.
  EXPECT_TRUE(Traced(700,
                     "product::facade::tray::OdsRuntimeParamsManager::GetRuntimeParams: GetRuntimeParams "
                     "result: -2147483572"));
  EXPECT_EQ(manager->SetRuntimeParams(0xDEAD, 2), yzo::eNotFound);
}

TEST_F(OdsRuntimeParams, CreationNeedsTheTaskManager) {
  // Two different failures: a provider missing from the locator becomes eUnknownException, while a
  // provider that is found but refuses has its own code, 0x80000045, passed on.
  host.locator().Absent(IVarnelTaskManagerProvider::iid);
  EXPECT_FALSE((Create<OdsRuntimeParamsManager, IOdsRuntimeParamsManager>()));
  EXPECT_EQ(lastResult, yzo::eUnknownException);
  host.locator().Normal(IVarnelTaskManagerProvider::iid);
  host.taskManagerProvider().failures().FailAll(0x80000045);
  EXPECT_FALSE((Create<OdsRuntimeParamsManager, IOdsRuntimeParamsManager>()));
  EXPECT_EQ(lastResult, 0x80000045u);
  host.taskManagerProvider().failures().Stop();
}

// A provider that answers success without a task manager gives an object whose calls fail.
TEST_F(OdsRuntimeParams, WithoutATaskManagerEveryCallFails) {
  host.taskManagerProvider().SucceedWithNull(true);
  const auto empty = Create<OdsRuntimeParamsManager, IOdsRuntimeParamsManager>();
  // Switched back at once, so just the object created in between lacks a task manager; the
  // fixture's manager was built earlier.
  host.taskManagerProvider().SucceedWithNull(false);
  ASSERT_TRUE(empty) << std::hex << lastResult;
  EXPECT_EQ(empty->SetRuntimeParams(task, 3), yzo::eUnknownException);
  EXPECT_TRUE(host.tracer().Contains("ods_runtime_params_manager_impl(34)"));
  bool enabled = true;
  std::uint32_t mode = 7;
  EXPECT_EQ(empty->GetRuntimeParams(task, &enabled, &mode), yzo::eUnknownException);
  EXPECT_TRUE(host.tracer().Contains("ods_runtime_params_manager_impl(44)"));
  EXPECT_TRUE(enabled);
  EXPECT_EQ(mode, 7u);
  // The fixture looks up the task id but exchanges no parameters, so a count of 0 covers both
  // calls above.
  EXPECT_EQ(taskManager().failures()[refhost::legacy::TaskManager::Operation::kExchangeTaskParams].Calls(), 0u)
      << "nothing reached the task manager";
}

}  // namespace
