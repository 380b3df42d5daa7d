/*
 * Checks which trays see a message box request: the tray subscribed from the caller's session plus
 * the one subscribed without a simulated client, or all three when the fourth argument is
 * non-zero. The fixture subscribes the trays under different simulated callers, and each test
 * calls the provider under its own caller and compares what the trays recorded.
 */
#include "product_tray_facade_lib/message_box_provider_impl.h"

#include <gtest/gtest.h>

#include "host/product/trays.h"
#include "tray_fixture.h"

namespace {

using namespace product::facade::tray;
using refhost::rpc::SimulatedCall;
using Events = std::vector<std::string>;

constexpr DWORD kPid1 = 52001, kPid2 = 52002;

class MessageBoxes : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    refhost::rpc::SetSession(kPid1, 11);
    refhost::rpc::SetSession(kPid2, 12);
    provider = Create<MessageBoxProvider, IMessageBoxProvider>();
    ASSERT_TRUE(provider);
    for (DWORD pid : {kPid1, kPid2, DWORD{0}}) {
      auto tray = refhost::Make<refhost::MessageBoxTray>();
      std::optional<SimulatedCall> call;
      // The optional keeps the simulated call open until the iteration ends, so Subscribe runs
      // inside it; pid 0 leaves it empty.
      if (pid) call.emplace(pid);
      ASSERT_EQ(As<IMessageBoxProviderEventsSubscription>(provider.get())->Subscribe(tray.get()), 0u);
      trays.push_back(tray);
    }
  }
  void TearDown() override {
    // The provider goes first, since its subscriptions hold references; the one left belongs to
    // the vector.
    provider.reset();
    for (const auto& tray : trays) EXPECT_EQ(tray->RefCount(), 1u);
    TrayTest::TearDown();
  }
  yzo::intrusive_ptr<IMessageBoxProvider> provider;
  std::vector<refhost::Ref<refhost::MessageBoxTray>> trays;  // of sessions 11, 12 and the own one
};

TEST_F(MessageBoxes, ToTheCallersSessionOrToAll) {
  {
    SimulatedCall call(kPid2);
    ASSERT_EQ(provider->AskToShowMessageBox(10, 20, 30, 0, 40), 0u);
  }
  const Events shown{"OnShowMessageBox 10 20 30 40"};
  EXPECT_TRUE(trays[0]->Events().empty());
  EXPECT_EQ(trays[1]->Events(), shown);
  EXPECT_EQ(trays[2]->Events(), shown);
  // 0x100 has a zero low byte, so a flag cut down to one byte would fail here.
  for (std::uint32_t all : {1u, 0x100u}) {
    SimulatedCall call(kPid2);
    ASSERT_EQ(provider->AskToShowMessageBox(1, 2, 3, all, 4), 0u);
  }
  EXPECT_EQ(trays[0]->Events(), (Events{"OnShowMessageBox 1 2 3 4", "OnShowMessageBox 1 2 3 4"}));
  EXPECT_EQ(trays[1]->Events().size(), 3u);
}

TEST_F(MessageBoxes, ACallerWithoutSessionGetsTheCode) {
  SimulatedCall call(refhost::rpc::CallFailure{refhost::rpc::kInvalidArgument});
  EXPECT_TRUE(yzo::Failed(provider->AskToShowMessageBox(1, 2, 3, 0, 4)));
  for (const auto& tray : trays) EXPECT_TRUE(tray->Events().empty());
}

}  // namespace
