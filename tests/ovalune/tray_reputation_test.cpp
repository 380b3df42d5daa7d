// The reputation look-up through the real DLL: the window opens in the caller's session only,
// and the answer that the reputation service gives on a thread of its own reaches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "contracts/zun_reputation.h"
#include "fixtures/wait_probe.h"
#include "host/product/zun_reputation_services.h"
#include "host/windows/rpc_simulation.h"
#include "module_fixture.h"

namespace {

using namespace product::facade::tray;
using refhost::rpc::SimulatedCall;

// Registers three providers of the test host, creates the reputation object and lets recording
// trays subscribe to it. A query for a path raises a show event with a window id, and the
// provider's answer raises an update event with the same id. Holding the answer back splits these
// two steps, so a test can look at the trays in between. The id cut out of the show text is then
// what closes the window.
constexpr yzo::clsid_t kZunReputation = 0xb0d5b93b;
constexpr DWORD kPid2 = 3202, kPid3 = 3203;
constexpr char16_t kFile[] = u"C:\\tool.exe";

// Keeps the events as text in order of arrival, so that one vector comparison checks kind, id,
// values and order together. The mutex is needed because updates can arrive on a thread other than
// the test's.
class Tray final : public refhost::HostObject<IZunReputationEvents> {
 public:
  yzo::result_t OnShowZunReputation(const narrow_text_t& id, ZunMode, const ModuleInfo&,
                                    const ModuleSignatureInfo&) override {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_seen.push_back(std::string("show ") + id.c_str());
    return 0;
  }
  yzo::result_t OnUpdateZunReputation(const narrow_text_t& id, yzo::result_t result,
                                      const ZunReputationInfo& info) override {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // A result of 0 with field1 = 6 gives "update <id> 0 6".
    m_seen.push_back(std::string("update ") + id.c_str() + " " + std::to_string(result) + " " +
                     std::to_string(info.field1));
    return 0;
  }
  // Returns a copy made under the lock, so a test can walk through it while further events are
  // being recorded.
  std::vector<std::string> Seen() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_seen;
};

class ReputationRoad : public ModuleClassTest {
 protected:
  void SetUp() override {
    host.locator().Register(IModuleInformationProvider::iid, modules.get());
    host.locator().Register(IZunNetworkInfoProvider::iid, network.get());
    host.locator().Register(app_ctrl::facade::product::ui::IModuleZunInfoProvider::iid, service.get());
    modules->AddFile(kFile, 77);
  }
  // The session table is set through free functions and not owned by the fixture, so it is emptied
  // here to keep one test's process ids out of the next.
  void Release() override {
    host.locator().Unregister(app_ctrl::facade::product::ui::IModuleZunInfoProvider::iid);
    refhost::rpc::ClearSessions();
  }

  // Register gets raw pointers, so these references keep the providers alive for the whole test.
  // As members they are built before SetUp uses them.
  const refhost::Ref<refhost::ModuleInformationProvider> modules = refhost::Make<refhost::ModuleInformationProvider>();
  const refhost::Ref<refhost::ZunNetworkInfoProvider> network = refhost::Make<refhost::ZunNetworkInfoProvider>();
  const refhost::Ref<refhost::ModuleZunInfoProvider> service = refhost::Make<refhost::ModuleZunInfoProvider>();
};

TEST_F(ReputationRoad, TheWindowOpensInTheCallersSessionAndGetsTheAnswer) {
  refhost::rpc::SetSession(kPid2, 2);
  refhost::rpc::SetSession(kPid3, 3);
  ModuleZunInfo answer;
  answer.field1 = 6;
  service->SetAnswer(answer, 0);
  // The answer is held until ReleaseHeld, which is why exactly one event, the show, can be
  // asserted before it.
  service->SetMode(refhost::ModuleZunInfoProvider::Mode::kHeld);
  const auto caller = refhost::Make<Tray>();
  const auto other = refhost::Make<Tray>();
  {
    const auto reputation = Create<IZunReputation>(kZunReputation);
    ASSERT_TRUE(reputation) << std::hex << lastResult;
    const auto subscription = As<IZunReputationEventsSubscription>(reputation.get());
    {
      const SimulatedCall call(kPid2);
      ASSERT_EQ(subscription->Subscribe(caller.get()), 0u);
      ASSERT_EQ(reputation->ShowZunReputationForPath(wide_text_t(kFile)), 0u);
    }
    {
      const SimulatedCall call(kPid3);
      ASSERT_EQ(subscription->Subscribe(other.get()), 0u);
    }
    ASSERT_EQ(caller->Seen().size(), 1u);
    // The five characters skipped are "show " with its space; the rest is the window's id.
    const std::string id = caller->Seen()[0].substr(5);
    EXPECT_EQ(id.size(), 36u);
    EXPECT_TRUE(other->Seen().empty());

    // The service answers on a thread of its own, outside any client call: every session.
    service->SetMode(refhost::ModuleZunInfoProvider::Mode::kOwnThread);
    // This thread has no SimulatedCall, so the update belongs to no client session. Both trays
    // must have recorded it by the time the join returns, as they are read right after.
    std::thread answering([&] { service->ReleaseHeld(); });
    answering.join();
    EXPECT_EQ(caller->Seen(), (std::vector<std::string>{"show " + id, "update " + id + " 0 6"}));
    EXPECT_EQ(other->Seen(), (std::vector<std::string>{"update " + id + " 0 6"}));
    {
      const SimulatedCall call(kPid2);
      EXPECT_EQ(
          As<IZunReputationUiInteraction>(reputation.get())->OnZunReputationWindowClose(narrow_text_t(id.c_str())), 0u);
      EXPECT_EQ(subscription->Unsubscribe(caller.get()), 0u);
    }
    const SimulatedCall call(kPid3);
    EXPECT_EQ(subscription->Unsubscribe(other.get()), 0u);
  }
}

// Two closes of one window that race each other: one closes it, the other finds nothing (a
// second window stays open, so the table is never empty), run after run.
TEST_F(ReputationRoad, OfTwoRacingClosesOfOneWindowExactlyOneSucceeds) {
  service->SetAnswer(ModuleZunInfo{}, 0);
  const auto tray = refhost::Make<Tray>();
  {
    const auto reputation = Create<IZunReputation>(kZunReputation);
    ASSERT_TRUE(reputation) << std::hex << lastResult;
    const auto subscription = As<IZunReputationEventsSubscription>(reputation.get());
    const auto windows = As<IZunReputationUiInteraction>(reputation.get());
    ASSERT_EQ(subscription->Subscribe(tray.get()), 0u);
    ASSERT_EQ(reputation->ShowZunReputationForPath(wide_text_t(kFile)), 0u);  // stays open
    constexpr int kRuns = 100;
    for (int run = 0; run < kRuns; ++run) {
      ASSERT_EQ(reputation->ShowZunReputationForPath(wide_text_t(kFile)), 0u);
      std::string id;
      // The record is never emptied and may hold updates between the shows, so the last show wins.
      // In run 0 there are two: the window that stays open and the one to close.
      for (const std::string& seen : tray->Seen())
        if (seen.rfind("show ", 0) == 0) id = seen.substr(5);
      fixtures::StartGate gate(2);
      // The starting value 1 matches neither expected result, so a slot that no thread wrote fails
      // the check.
      yzo::result_t results[2] = {1, 1};
      auto close = [&](int i) {
        gate.ArriveAndWait();
        // The threads write to different elements and are joined before the array is read, so no
        // lock is needed.
        results[i] = windows->OnZunReputationWindowClose(narrow_text_t(id.c_str()));
      };
      std::thread first(close, 0), second(close, 1);
      first.join();
      second.join();
      // Either thread may win. Sorting turns {0x8000004c, 0} into {0, 0x8000004c}, so the two
      // checks below hold for both outcomes.
      std::sort(std::begin(results), std::end(results));
      ASSERT_EQ(results[0], 0u) << "run " << run;
      ASSERT_EQ(results[1], 0x8000004cu) << "run " << run;
    }
    EXPECT_EQ(subscription->Unsubscribe(tray.get()), 0u);
  }
}

}  // namespace
