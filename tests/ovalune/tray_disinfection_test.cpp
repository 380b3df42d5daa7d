// The advanced disinfection requester through the real DLL: an ask blocks until a tray process
// answers, a second ask meanwhile is refused, and every tray is told that the ask is over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "contracts/advanced_disinfection.h"
#include "fixtures/wait_probe.h"
#include "host/windows/rpc_simulation.h"
#include "module_fixture.h"

namespace {

using namespace product::facade::tray;
using refhost::rpc::SimulatedCall;

constexpr yzo::clsid_t kAdvancedDisinfectionRequester = 0xfd2ebf27;
constexpr DWORD kTrayPid = 3100;

class Tray final : public refhost::HostObject<IAskAdvancedDisinfectionEvents> {
 public:
  yzo::result_t OnAskAdvancedDisinfection(const AdvancedDisinfectionRequest&) override {
    asked.Set();
    return 0;
  }
  yzo::result_t OnAskAdvancedDisinfectionFinished() override {
    ++finished;
    return 0;
  }
  fixtures::Event asked;
  std::atomic<int> finished{0};
};

using DisinfectionRoad = ModuleClassTest;

TEST_F(DisinfectionRoad, AnAskWaitsForTheTraysAnswer) {
  const auto tray = refhost::Make<Tray>();
  {
    const auto requester = Create<IAskAdvancedDisinfection>(kAdvancedDisinfectionRequester);
    ASSERT_TRUE(requester) << std::hex << lastResult;
    const auto subscription = As<IAskAdvancedDisinfectionEventsSubscription>(requester.get());
    {
      const SimulatedCall call(kTrayPid);
      ASSERT_EQ(subscription->Subscribe(tray.get()), 0u);
    }
    AdvancedDisinfectionRequest request;
    request.applicationPath = u"C:\\infected.exe";
    request.source = u"scanner";
    auto ask = std::async(std::launch::async, [requester, request] {
      bool applyToAll = false;
      const yzo::result_t r = requester->AskAdvancedDisinfection(request, &applyToAll);
      return std::make_pair(r, applyToAll);
    });
    ASSERT_TRUE(tray->asked.Wait());
    EXPECT_EQ(requester->AskAdvancedDisinfection(request, nullptr), 0x80000072u);
    {
      const SimulatedCall call(kTrayPid);
      EXPECT_EQ(requester->ResponseToAskAdvancedDisinfectionRequest(2, true), 0u);
    }
    ASSERT_EQ(ask.wait_for(std::chrono::milliseconds(fixtures::kWatchdogMs)), std::future_status::ready);
    EXPECT_EQ(ask.get(), std::make_pair(yzo::result_t{2}, true));
    EXPECT_EQ(tray->finished, 1);
    const SimulatedCall call(kTrayPid);
    EXPECT_EQ(subscription->Unsubscribe(tray.get()), 0u);
  }
  EXPECT_EQ(tray->RefCount(), 1u);
}

// The history query traces through the requester's own tracer: a locator that no longer hands out
// a tracer shortens only the trace, and the ask still ends as it would without the history.
TEST_F(DisinfectionRoad, AHistoryThatCannotBeTracedOnlyShortensTheTrace) {
  const auto requester = Create<IAskAdvancedDisinfection>(kAdvancedDisinfectionRequester);
  ASSERT_TRUE(requester) << std::hex << lastResult;
  host.locator().failures()[yzo::ITracer::iid].FailAll(0x8000004c);
  AdvancedDisinfectionRequest request;
  request.source = u"behavior_detection";
  bool applyToAll = true;
  EXPECT_EQ(requester->AskAdvancedDisinfection(request, &applyToAll), 0x80000051u) << "no tray was subscribed";
  host.locator().failures()[yzo::ITracer::iid].Stop();
  EXPECT_FALSE(applyToAll);
  EXPECT_TRUE(Traced(800, "App History End"));
}

}  // namespace
