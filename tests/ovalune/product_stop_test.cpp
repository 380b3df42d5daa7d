// The product stop events provider through the real DLL: the legacy "going to stop" message of the
// task manager reaches its subscribers.
#include <gtest/gtest.h>

#include <atomic>

#include "contracts/product_stop_events.h"
#include "host/legacy/task_manager.h"
#include "module_fixture.h"

namespace {

using namespace product::facade::tray;

constexpr yzo::clsid_t kProductStopEvents = 0xf80f4574;

class Window final : public refhost::HostObject<IProductStopEvents> {
 public:
  yzo::result_t OnGoingToStop() override {
    ++told;
    return 0;
  }
  std::atomic<int> told{0};
};

using ProductStopRoad = ModuleClassTest;

TEST_F(ProductStopRoad, TheGoingToStopMessageReachesTheSubscribers) {
  const auto first = refhost::Make<Window>();
  const auto second = refhost::Make<Window>();
  {
    const auto events = Create<IProductStopEvents>(kProductStopEvents);
    ASSERT_TRUE(events) << std::hex << lastResult;
    const auto subscription = As<IProductStopEventsSubscription>(events.get());
    ASSERT_EQ(subscription->Subscribe(first.get()), 0u);
    ASSERT_EQ(subscription->Subscribe(second.get()), 0u);
    ASSERT_EQ(host.legacy().taskManager().Exit(0), 0u);
    host.legacy().taskManager().WaitIdle();
    EXPECT_EQ(first->told, 1);
    EXPECT_EQ(second->told, 1);
    EXPECT_TRUE(Traced(800, "ProfileMsgReceive: msgCls=0x2937151d msgId=0xcde441e7"));
  }
  EXPECT_EQ(first->RefCount(), 1u);
  // Once the provider is gone its receiver is too: the message reaches nobody.
  ASSERT_EQ(host.legacy().taskManager().Exit(0), 0u);
  host.legacy().taskManager().WaitIdle();
  EXPECT_EQ(first->told, 1);
  EXPECT_EQ(host.legacy().OpenObjects(), 0u);
}

TEST_F(ProductStopRoad, WithoutTheTaskManagerNothingIsMade) {
  host.taskManagerProvider().failures().FailAll(0x80000045);
  EXPECT_FALSE(Create<IProductStopEvents>(kProductStopEvents));
  EXPECT_EQ(lastResult, 0x80000045u);
  EXPECT_TRUE(Traced(300, "Object2FactoryCheckResultFailedException"));
}

}  // namespace
