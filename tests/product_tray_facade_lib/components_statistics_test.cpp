/*
 * Runs a ComponentsStatisticsController against simulated sources and checks the counts that reach
 * its subscribers. The numbers come from the zun settings source, the encryption status provider
 * and the legacy task manager's profiles. A test arranges these, creates the controller,
 * subscribes a recording Tray, then calls RefreshStatistics or sends a legacy message and compares
 * what was recorded. Setting zun or encryption values does not by itself cause a recount, so they
 * have to be in place before the step that counts.
 */
#include "product_tray_facade_lib/components_statistics_impl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "common/task_profile_records.h"
#include "host/product/encryption_status_provider.h"
#include "host/product/zun_settings_source.h"
#include "tray_fixture.h"

namespace {

using namespace product::facade::tray;
using refhost::legacy::TaskManager;

constexpr std::uint32_t kProfileMessages = 0xc5f5a72e;

// Keeps each count by value, so raises made at different times can be compared. The lock allows
// OnChanged and Seen to run on different threads, and Seen returns a copy so that no reference
// into the guarded vector gets out.
class Tray : public yzo::SimpleObjectBase<IComponentsStatisticsEvents> {
 public:
  yzo::result_t OnChanged(const ComponentsStatistics* statistics) override {
    const std::lock_guard<std::mutex> lock(m_mutex);
    seen.push_back(*statistics);
    return 0x80000046;  // not looked at
  }
  std::vector<ComponentsStatistics> Seen() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return seen;
  }

 private:
  std::mutex m_mutex;
  std::vector<ComponentsStatistics> seen;
};

class Statistics : public TrayTest {
 protected:
  // Both sources are created but not put into the locator, so a test that skips RegisterServices
  // gets a controller that cannot find them.
  void SetUp() override {
    TrayTest::SetUp();
    zun = refhost::Make<refhost::ZunSettingsSource>();
    encryption = refhost::Make<refhost::EncryptionStatusProvider>();
  }
  void RegisterServices() {
    host.locator().Register(IZunSettingsSource::iid, zun.get());
    host.locator().Register(product::encryption_common::IEncryptionStatusProvider::iid, encryption.get());
  }
  yzo::intrusive_ptr<IComponentsStatisticsController> Make() {
    auto controller = Create<ComponentsStatisticsController, IComponentsStatisticsController>();
    // An ASSERT_ macro cannot be used in a function that returns a value, so after a failed
    // creation the caller still receives the null pointer.
    EXPECT_TRUE(controller) << std::hex << lastResult;
    return controller;
  }
  // The count a new controller hands out first.
  ComponentsStatistics Counted() {
    // A new controller and a new Tray for each call keep earlier counts out of the result. The
    // raise has to be complete when RefreshStatistics returns, since at(0) throws if nothing was
    // recorded.
    const auto controller = Make();
    const auto tray = yzo::MakeSimpleObject<Tray>();
    EXPECT_EQ(As<IComponentsStatisticsEventsSubscription>(controller.get())->Subscribe(tray.get()), 0u);
    EXPECT_EQ(controller->RefreshStatistics(), 0u);
    EXPECT_EQ(As<IComponentsStatisticsEventsSubscription>(controller.get())->Unsubscribe(tray.get()), 0u);
    return tray->Seen().at(0);
  }
  varnel::result_t Send(std::uint32_t msgClass, std::uint32_t msgId, void* buffer, varnel::msg_size_t size) {
    return host.legacy().Send(refhost::legacy::Runtime::TaskManagerObject(), msgClass, msgId, nullptr, buffer, size);
  }

  refhost::Ref<refhost::ZunSettingsSource> zun;
  refhost::Ref<refhost::EncryptionStatusProvider> encryption;
};

TEST_F(Statistics, WithoutAnySourceOnlyTheReputationServiceExists) {
  // The initialiser order is enabled, paused, running {zun, protection and control, encryption},
  // all. Zun stays in the last number even though its settings source cannot be found.
  EXPECT_EQ(Counted(), (ComponentsStatistics{0, 0, {0, 0, 0}, 1}));
  EXPECT_FALSE(TracesAt(300).empty());  // each source's failure is traced and skipped
}

TEST_F(Statistics, EachSourceCountsByItsOwnRule) {
  RegisterServices();
  // The second agreement alone counts nothing.
  zun->SetAccepted(0, 1);
  // Status 0 adds nothing, and one of the other two counts as enabled, neither running nor paused.
  // Together with zun, which is present but not enabled, that makes enabled 1 and all 2.
  encryption->SetStatuses({0, 5, 3});
  EXPECT_EQ(Counted(), (ComponentsStatistics{1, 0, {0, 0, 0}, 2}));

  zun->SetAccepted(1, 0);
  encryption->SetStatuses({1, 2, 4});
  taskManager().AddComponentProfiles(0x300031, true);
  // Enabled: one paused, one starting, two that count nowhere else; two disabled ones.
  taskManager().SetWord("HipsTask", refhost::legacy::profile_offset::kState, PROFILE_STATE_PAUSED);
  taskManager().SetWord("AMSI", refhost::legacy::profile_offset::kState, PROFILE_STATE_STARTING);
  taskManager().SetWord("ids", refhost::legacy::profile_offset::kState, PROFILE_STATE_PAUSING);
  taskManager().SetWord("Firewall", refhost::legacy::profile_offset::kState, PROFILE_STATE_FAILED);
  taskManager().SetWord("WebControl", refhost::legacy::profile_offset::kEnabled, 0);
  taskManager().SetWord("DeviceControl", refhost::legacy::profile_offset::kEnabled, 0);
  // AddComponentProfiles adds 15 profiles; the one whose info cannot be read is skipped without
  // failing the count, which leaves 14. Two are disabled, so 12 are enabled. Without the paused,
  // the pausing and the failed one 9 remain, so the starting profile counts as running. The paused
  // total of 2 is HipsTask plus one encryption entry.
  taskManager().profileInfoFailures()["EntAppControl"].FailAll(0x8000d002);
  // all: 1 zun + 3 encryption + 14 profiles; enabled: 1 + 2 + 12; 9 profiles run.
  EXPECT_EQ(Counted(), (ComponentsStatistics{15, 2, {1, 9, 1}, 18}));
  EXPECT_TRUE(Traced(800, "product::facade::tray::ComponentsStatisticsController::GetZunStatistics: zun running"));
  EXPECT_TRUE(Traced(800,
                     "product::facade::tray::ComponentsStatisticsController::GetComponentStatistics: profile = ids, "
                     "state = PROFILE_STATE_PAUSING"));
  // The trace prints running before paused, unlike the order of the initialiser.
  EXPECT_TRUE(Traced(700,
                     "product::facade::tray::ComponentsStatisticsController::OnChanged: , statistics = { enabled: 15, "
                     "running: { zun: 1, protectionAndControl: 9, encryption: 1 }, paused: 2, all: 18 }"));
}

TEST_F(Statistics, LegacyMessagesRecountAndOnlyAChangeIsRaised) {
  RegisterServices();
  taskManager().AddComponentProfiles(PROFILE_STATE_RUNNING, true);
  // The task manager has to be idle before the controller exists: a late profile message would
  // cause a further recount and upset the exact call numbers below.
  taskManager().WaitIdle();
  const auto controller = Make();
  const auto tray = yzo::MakeSimpleObject<Tray>();
  ASSERT_EQ(As<IComponentsStatisticsEventsSubscription>(controller.get())->Subscribe(tray.get()), 0u);
  // Each recount asks the zun source once, so its call counter also shows recounts that raise
  // nothing.
  const std::uint32_t countsBefore = zun->failures().Calls();

  // A recount that finds the same numbers raises nothing.
  EXPECT_EQ(Send(kProfileMessages, 0x1000, nullptr, 0), 0u);
  EXPECT_EQ(zun->failures().Calls(), countsBefore + 1);
  EXPECT_TRUE(tray->Seen().empty());

  // Settings messages recount only for the reputation service's profile; 0x1003 never.
  zun->SetAccepted(1, 0);
  // The zun value has already changed here, so an unwanted recount would show both in the call
  // counter and as a raise.
  cProfile other(0);
  ASSERT_EQ(other.m_sName.AssignText(u"Firewall", varnel::kCodePageUtf16, 0), 0u);
  EXPECT_EQ(Send(kProfileMessages, 0x1005, &other, varnel::kSerializableSize), 0u);
  EXPECT_EQ(Send(kProfileMessages, 0x1003, &other, varnel::kSerializableSize), 0u);
  EXPECT_EQ(zun->failures().Calls(), countsBefore + 1);
  cProfile reputation(0);
  ASSERT_EQ(reputation.m_sName.AssignText(u"ZunInfoProvider", varnel::kCodePageUtf16, 0), 0u);
  EXPECT_EQ(Send(kProfileMessages, 0x1005, &reputation, varnel::kSerializableSize), 0u);
  // Zun was already part of all, so that stays 16, while enabled goes from 15 to 16 and running
  // zun from 0 to 1.
  ASSERT_EQ(tray->Seen().size(), 1u);
  EXPECT_EQ(tray->Seen()[0], (ComponentsStatistics{16, 0, {1, 15, 0}, 16}));

  // Encryption state messages recount whatever their id.
  encryption->SetStatuses({1, 0, 0});
  EXPECT_EQ(Send(0x17e5e950, 7, nullptr, 0), 0u);
  // This message recounts too but finds the same numbers, so the pair gives one raise. The counter
  // ends at 4: one for 0x1000, one for the reputation profile, two for this pair.
  EXPECT_EQ(Send(0x1281f94d, 9, nullptr, 0), 0u);
  ASSERT_EQ(tray->Seen().size(), 2u);
  EXPECT_EQ(tray->Seen()[1], (ComponentsStatistics{17, 0, {1, 15, 1}, 17}));
  EXPECT_EQ(zun->failures().Calls(), countsBefore + 4);

  // Settings messages must carry a profile record: invalid type (legacy form unchanged).
  std::uint32_t word = 0;
  EXPECT_EQ(Send(kProfileMessages, 0x1005, &word, 4), 0x8000005du);
  EXPECT_EQ(Send(kProfileMessages, 0x1005, nullptr, varnel::kSerializableSize), 0x8000005du);
  // RefreshStatistics raises the kept count even unchanged.
  EXPECT_EQ(controller->RefreshStatistics(), 0u);
  ASSERT_EQ(tray->Seen().size(), 3u);
  EXPECT_EQ(tray->Seen()[2], tray->Seen()[1]);
  EXPECT_EQ(As<IComponentsStatisticsEventsSubscription>(controller.get())->Unsubscribe(tray.get()), 0u);
}

TEST_F(Statistics, CreationNeedsTheTaskManager) {
  host.taskManagerProvider().failures().FailAll(0x8000006b);
  EXPECT_FALSE((Create<ComponentsStatisticsController, IComponentsStatisticsController>()));
  EXPECT_EQ(lastResult, 0x8000006bu);
  host.taskManagerProvider().failures().Stop();
  // Whatever legacy objects the failed creation opened must be closed again.
  EXPECT_EQ(host.legacy().OpenObjects(), 0u);
}

// A listed value such as 0x700041 gives one name. In the composed texts PROFILE_STATE_UNK comes
// first and the flag names follow: 0x11 adds ENABLED for bit 0x10, and 0x300035 adds three names.
TEST(ProfileStateText, ListedStatesByNameOthersComposedFromFlags) {
  const struct {
    std::uint32_t state;
    const char* text;
  } cases[] = {
      {0, "PROFILE_STATE_UNK"},
      {0x700041, "PROFILE_STATE_RUNNING_MALFUNCTION"},
      {0x11, "PROFILE_STATE_UNK|PROFILE_STATE_ENABLED"},
      {0x1, "PROFILE_STATE_UNK"},
      {0x300035, "PROFILE_STATE_UNK|PROFILE_STATE_RUNNING|PROFILE_STATE_ENABLED|PROFILE_STATE_STARTING"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToString(c.state), c.text) << std::hex << c.state;
}

}  // namespace
