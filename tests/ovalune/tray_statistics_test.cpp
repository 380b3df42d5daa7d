// The tray's components statistics through the real DLL: counted at creation, recounted on the
// legacy runtime's messages and raised to the tray when the numbers change.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "contracts/components_statistics.h"
#include "host/legacy/runtime.h"
#include "host/legacy/task_manager.h"
#include "host/product/encryption_status_provider.h"
#include "host/product/zun_settings_source.h"
#include "module_fixture.h"

namespace {

using namespace product::facade::tray;

// Creates the statistics controller over a legacy runtime filled with component profiles,
// subscribes a recording tray and compares the numbers it is sent. One event follows an explicit
// refresh, the next follows a profile switched off in the runtime. Messages travel on another
// thread, so the test waits for the task manager to be idle before it reads the tray.
constexpr yzo::clsid_t kComponentsStatistics = 0xbfb52177;

// Copies the numbers out of the pointer during the call, under a lock because events and test run
// on different threads.
class Tray final : public refhost::HostObject<IComponentsStatisticsEvents> {
 public:
  yzo::result_t OnChanged(const ComponentsStatistics* statistics) override {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_seen.push_back(*statistics);
    return 0;
  }
  std::vector<ComponentsStatistics> Seen() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
  }

 private:
  std::mutex m_mutex;
  std::vector<ComponentsStatistics> m_seen;
};

using StatisticsRoad = ModuleClassTest;

TEST_F(StatisticsRoad, AProfileMessageRecountsAndTheTrayGetsTheNewNumbers) {
  const auto zun = refhost::Make<refhost::ZunSettingsSource>();
  const auto encryption = refhost::Make<refhost::EncryptionStatusProvider>();
  host.locator().Register(IZunSettingsSource::iid, zun.get());
  host.locator().Register(product::encryption_common::IEncryptionStatusProvider::iid, encryption.get());
  auto& taskManager = host.legacy().taskManager();
  taskManager.AddComponentProfiles(0x300031, true);
  // Messages from adding the profiles are let through first, so none can reach the controller and
  // add an event to those counted below.
  taskManager.WaitIdle();
  const auto tray = refhost::Make<Tray>();
  {
    const auto controller = Create<IComponentsStatisticsController>(kComponentsStatistics);
    ASSERT_TRUE(controller) << std::hex << lastResult;
    const auto subscription = As<IComponentsStatisticsEventsSubscription>(controller.get());
    ASSERT_EQ(subscription->Subscribe(tray.get()), 0u);
    ASSERT_EQ(controller->RefreshStatistics(), 0u);
    ASSERT_EQ(tray->Seen().size(), 1u);
    EXPECT_EQ(tray->Seen()[0], (ComponentsStatistics{15, 0, {0, 15, 0}, 16}));

    // Switching a profile off sends its messages from the task manager's thread.
    ASSERT_EQ(taskManager.EnableProfile("Firewall", 0, 0, 0), 0u);
    taskManager.WaitIdle();
    const auto seen = tray->Seen();
    ASSERT_EQ(seen.size(), 2u);  // the second recount finds the same numbers
    // Only the firewall has changed: both counts of 15 drop to 14, while the last number stays 16.
    EXPECT_EQ(seen[1], (ComponentsStatistics{14, 0, {0, 14, 0}, 16}));
    EXPECT_EQ(subscription->Unsubscribe(tray.get()), 0u);
  }
  // The tray and the runtime are checked after the controller is gone, to show that it kept no
  // reference and left nothing open.
  EXPECT_EQ(tray->RefCount(), 1u);
  EXPECT_EQ(host.legacy().OpenObjects(), 0u);
}

}  // namespace
