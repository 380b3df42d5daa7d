/*
 * Sends file paths through the reputation dispatcher, with fakes for the module information, the
 * network status, the look-up service and the tray. The dispatcher gathers the file's details and
 * the network mode, opens a window in the tray under a new id, and only then queries the service
 * by the file's key. The answer returns as an update for the same id, and the request stays stored
 * until the tray closes the window. The fake service's mode decides whether the answer comes at
 * once, on another thread, when released by the test, or never.
 */
#include "product_tray_facade_lib/zun_reputation_impl.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "host/product/zun_reputation_services.h"
#include "tray_fixture.h"

namespace {

using namespace product::facade::tray;
using refhost::ModuleZunInfoProvider;

constexpr char16_t kFile[] = u"C:\\tools\\tool.exe";
// The key needs more than 32 bits, so a path that cut it down to 32 would be noticed when the
// service's recorded keys are compared.
constexpr std::uint64_t kKey = 0x1234567890ull;

// A tray's reputation windows: what was opened and updated, by request id.
class Tray final : public refhost::HostObject<IZunReputationEvents> {
 public:
  struct Update {
    std::string id;
    yzo::result_t result;
    ZunReputationInfo info;
  };
  // The mutex stays locked while onShow runs. Being recursive, it lets that callback lead back
  // into this tray on the same thread without blocking.
  yzo::result_t OnShowZunReputation(const narrow_text_t& id, ZunMode mode, const ModuleInfo& module,
                                    const ModuleSignatureInfo& signature) override {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    opened.push_back(id.c_str());
    modes.push_back(mode);
    thirdText = std::u16string(module.texts[3].data(), module.texts[3].size());
    signer = std::u16string(signature.texts[0].data(), signature.texts[0].size());
    if (onShow) onShow(id);
    return 0x80000046;  // not looked at
  }
  yzo::result_t OnUpdateZunReputation(const narrow_text_t& id, yzo::result_t result,
                                      const ZunReputationInfo& info) override {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    updates.push_back({id.c_str(), result, info});
    return 0;
  }
  // Returns a copy made under the lock, because an answer may be recorded from another thread.
  std::vector<Update> Updates() {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return updates;
  }
  std::vector<std::string> opened;
  std::vector<ZunMode> modes;
  std::vector<Update> updates;
  std::u16string thirdText, signer;
  std::function<void(const narrow_text_t&)> onShow;

 private:
  std::recursive_mutex m_mutex;
};

class Reputation : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    modules = refhost::Make<refhost::ModuleInformationProvider>();
    network = refhost::Make<refhost::ZunNetworkInfoProvider>();
    service = refhost::Make<ModuleZunInfoProvider>();
    host.locator().Register(IModuleInformationProvider::iid, modules.get());
    host.locator().Register(IZunNetworkInfoProvider::iid, network.get());
    host.locator().Register(app_ctrl::facade::product::ui::IModuleZunInfoProvider::iid, service.get());
    modules->AddFile(kFile, kKey);
    ModuleZunInfo answer;
    // The fields get different values so that one copied to the wrong place shows up in the
    // comparison of the first test.
    answer.field1 = 1;
    answer.field2 = 0xAAAABBBBCCCCDDDDull;
    answer.field3 = 3;
    answer.field4 = 4;
    answer.field5[0] = 5;
    answer.field6.push_back({0x1234, 9});
    answer.field7 = 7;
    answer.field8 = 8;
    service->SetAnswer(answer, 0);
    reputation = Create<ZunReputationDispatcher, IZunReputation>();
    ASSERT_TRUE(reputation) << std::hex << lastResult;
    tray = refhost::Make<Tray>();
    ASSERT_EQ(As<IZunReputationEventsSubscription>(reputation.get())->Subscribe(tray.get()), 0u);
  }
  // Threads are joined first, so no answer is on its way while the tray is unsubscribed. Held
  // answers are released after the dispatcher is gone, because each keeps its request alive and
  // would leave the lock count above zero.
  void TearDown() override {
    service->JoinThreads();
    if (reputation) {
      EXPECT_EQ(As<IZunReputationEventsSubscription>(reputation.get())->Unsubscribe(tray.get()), 0u);
    }
    reputation = nullptr;
    service->ReleaseHeld();
    EXPECT_EQ(::g_moduleLockCount.load(), 0u) << "requests left alive";
    TrayTest::TearDown();
  }
  yzo::result_t Show(const char16_t* path = kFile) { return reputation->ShowZunReputationForPath(wide_text_t(path)); }
  yzo::result_t Close(const std::string& id) {
    return As<IZunReputationUiInteraction>(reputation.get())->OnZunReputationWindowClose(narrow_text_t(id.c_str()));
  }

  refhost::Ref<refhost::ModuleInformationProvider> modules;
  refhost::Ref<refhost::ZunNetworkInfoProvider> network;
  refhost::Ref<ModuleZunInfoProvider> service;
  yzo::intrusive_ptr<IZunReputation> reputation;
  refhost::Ref<Tray> tray;
};

TEST_F(Reputation, ALookUpOpensTheWindowAndForwardsTheAnswer) {
  network->SetPrivate(true);
  ASSERT_EQ(Show(), 0u);
  ASSERT_EQ(tray->opened.size(), 1u);
  EXPECT_EQ(tray->opened[0].size(), 36u);
  EXPECT_EQ(tray->modes[0], Private);
  EXPECT_EQ(tray->thirdText, u"product");  // the second text moved last
  EXPECT_EQ(tray->signer, u"Signer");
  EXPECT_EQ(service->Keys(), std::vector<std::uint64_t>{kKey});
  const auto updates = tray->Updates();
  ASSERT_EQ(updates.size(), 1u);  // synchronous answer, after the opening
  EXPECT_EQ(updates[0].id, tray->opened[0]);
  EXPECT_EQ(updates[0].result, 0u);
  const ZunReputationInfo& info = updates[0].info;
  // The fields change places on the way to the tray. The second comes from field8, the third is
  // the low half of the 64-bit field2 (0xAAAABBBBCCCCDDDD gives 0xCCCCDDDD), and the fourth and
  // fifth come from field3 and field4.
  EXPECT_EQ(std::vector<std::uint32_t>({info.field1, info.field2, info.field3, info.field4, info.field5}),
            std::vector<std::uint32_t>({1, 8, 0xCCCCDDDD, 3, 4}));
  EXPECT_EQ(info.field6[0], 5);
  ASSERT_EQ(info.list.size(), 1u);
  EXPECT_EQ(info.list[0].value16, 0x1234);
  EXPECT_EQ(info.list[0].value8, 9);
  // The window stays until the tray closes it; a second close finds nothing.
  EXPECT_EQ(Close(tray->opened[0]), 0u);
  EXPECT_EQ(Close(tray->opened[0]), 0x80000072u);  // no request stored at all
}

TEST_F(Reputation, AnAnswerOnAnotherThreadAndOneAfterTheClose) {
  service->SetMode(ModuleZunInfoProvider::Mode::kOwnThread);
  ASSERT_EQ(Show(), 0u);
  // Joining guarantees that the answer has been delivered before the updates are counted.
  service->JoinThreads();
  ASSERT_EQ(tray->Updates().size(), 1u);

  service->SetMode(ModuleZunInfoProvider::Mode::kHeld);
  ASSERT_EQ(Show(), 0u);
  ASSERT_EQ(tray->opened.size(), 2u);
  EXPECT_NE(tray->opened[0], tray->opened[1]);
  EXPECT_EQ(Close(tray->opened[1]), 0u);
  // The first window is still stored, so the closed id is searched for and missed, which gives
  // 0x8000004c. With nothing stored the code is 0x80000072.
  EXPECT_EQ(Close(tray->opened[1]), 0x8000004cu);
  EXPECT_EQ(service->ReleaseHeld(), 1u);
  EXPECT_EQ(service->CallbackResults().back(), 1u);  // dropped: the window is closed
  // The one update belongs to the first window. The released answer added none.
  EXPECT_EQ(tray->Updates().size(), 1u);
  EXPECT_EQ(Close(tray->opened[0]), 0u);
}

TEST_F(Reputation, AnAnswerAfterTheDispatcherIsGoneReachesNothing) {
  service->SetMode(ModuleZunInfoProvider::Mode::kHeld);
  ASSERT_EQ(Show(), 0u);
  EXPECT_EQ(As<IZunReputationEventsSubscription>(reputation.get())->Unsubscribe(tray.get()), 0u);
  // The service still holds the callback, and through it the request, so the module's lock count
  // drops to zero only after the release below.
  reputation = nullptr;
  EXPECT_GT(::g_moduleLockCount.load(), 0u);  // the request lives on for its answer
  EXPECT_EQ(service->ReleaseHeld(), 1u);
  EXPECT_EQ(service->CallbackResults().back(), 1u);
  EXPECT_EQ(::g_moduleLockCount.load(), 0u);
}

TEST_F(Reputation, QueriesThatCannotStartGiveTheWindowTheirCode) {
  // The second argument is the code with which the query starts. A code of 1 is no failure, so
  // Show gives 0. A failing code or an absent service makes Show give 1. The window is already
  // open in all three cases, so the code is sent to it as an update with empty information.
  service->SetMode(ModuleZunInfoProvider::Mode::kNever, 1);
  EXPECT_EQ(Show(), 0u);
  service->SetMode(ModuleZunInfoProvider::Mode::kNever, 0x80000046);
  EXPECT_EQ(Show(), 1u);
  host.locator().Absent(app_ctrl::facade::product::ui::IModuleZunInfoProvider::iid);
  EXPECT_EQ(Show(), 1u);
  const auto updates = tray->Updates();
  ASSERT_EQ(updates.size(), 3u);
  EXPECT_EQ(updates[0].result, 1u);
  EXPECT_EQ(updates[1].result, 0x80000046u);
  EXPECT_TRUE(yzo::Failed(updates[2].result));
  EXPECT_EQ(updates[0].info.field1, 0u);
  EXPECT_TRUE(updates[0].info.list.empty());
  // A query that did not start leaves its request stored, so each of the three windows can still
  // be closed successfully.
  for (const auto& id : tray->opened) EXPECT_EQ(Close(id), 0u);
}

// The first four failures happen while details are being gathered, so neither a window nor a query
// may follow. The last one strikes at the opening itself and must take back the stored request.
TEST_F(Reputation, FailuresBeforeTheWindowOpenAndWhileItOpens) {
  EXPECT_EQ(Show(u""), 0x80000072u);
  modules->AddFile(u"C:\\unsigned.exe", 5, false);
  EXPECT_EQ(Show(u"C:\\unsigned.exe"), 0x80010102u);
  modules->failures()[refhost::ModuleInformationProvider::Operation::kModuleInfo].FailNth(1, 0x80000046);
  EXPECT_EQ(Show(), 0x80000046u);
  network->failures()[refhost::ZunNetworkInfoProvider::Operation::kStatus].FailNth(1, 0x8000004b);
  EXPECT_EQ(Show(), 0x8000004bu);
  EXPECT_TRUE(tray->opened.empty());
  EXPECT_TRUE(service->Keys().empty());
  // A window that cannot be opened (the caller's session is not to be had) leaves no request.
  refhost::rpc::FailSession(4711, ERROR_ACCESS_DENIED);
  {
    // The file is known and its details can be read, so what fails is finding the session in which
    // to open the window.
    const refhost::rpc::SimulatedCall call(4711);
    EXPECT_TRUE(yzo::Failed(Show()));
  }
  EXPECT_EQ(Close("any"), 0x80000072u);  // no request stored at all
  // No key was recorded, which confirms that the query is not sent when the window could not be
  // opened.
  EXPECT_TRUE(service->Keys().empty());
}

TEST_F(Reputation, ACloseFromInsideTheOpeningFailsInsteadOfWaitingForItself) {
  yzo::result_t closeResult = 0;
  // The opening is reported while the dispatcher holds its lock on this same thread. The close is
  // therefore refused with 0x8000006a, and Show itself still succeeds.
  tray->onShow = [&](const narrow_text_t& id) { closeResult = Close(id.c_str()); };
  ASSERT_EQ(Show(), 0u);
  EXPECT_EQ(closeResult, 0x8000006au);
  tray->onShow = nullptr;
  // The request is still stored and gets its answer.
  EXPECT_EQ(tray->Updates().size(), 1u);
  EXPECT_EQ(Close(tray->opened[0]), 0u);
}

TEST(ZunModeText, NamesAndFlags) {
  EXPECT_EQ(ToString(Global), "Global");
  EXPECT_EQ(ToString(Private), "Private");
  // Neither 3 nor 2 is a named mode, so the names whose bits are contained get joined. The zero
  // value Global is contained in both, Private only in 3.
  EXPECT_EQ(ToString(static_cast<ZunMode>(3)), "Global|Private");
  EXPECT_EQ(ToString(static_cast<ZunMode>(2)), "Global");
}

}  // namespace
