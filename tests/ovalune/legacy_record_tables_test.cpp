// The DLL's legacy records and the runtime's, each read by the other at the word positions of the
// record table written as plain numbers: the records the DLL hands to the task manager, the
// old-bases warning that the Product and Updater profiles hide, and a profile message carrying a
// record of the runtime's making.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/product_settings_records.h"
#include "common/task_profile_records.h"
#include "contracts/product_state.h"
#include "contracts/tasks.h"
#include "fixtures/legacy_slots.h"
#include "host/legacy/runtime.h"
#include "host/legacy/task_manager.h"
#include "host/product/tray_warnings.h"
#include "module_fixture.h"
#include "platform/varnel_root.h"

namespace {

namespace slots = fixtures::legacy_slots;
namespace off = refhost::legacy::profile_offset;

constexpr yzo::clsid_t kSynchronizer = 0x9554d876;
constexpr yzo::clsid_t kTasksStatistics = 0xb5a556e5;
constexpr yzo::clsid_t kManageAllowed = 0xeea93e6a;
constexpr std::uint32_t kAll = 0xFFFFFFFF;
constexpr std::uint32_t kFrameworkSchedule = 0x6444d279;
// The configuration's framework schedule inside a cProfile: the configuration at 84, the
// schedule at 300 of it.
constexpr std::uint32_t kProfileScheduleV2 = 84 + 300;

struct SeenRecord {
  std::string profile;
  std::uint32_t id = 0, size = 0, sixth = 1;
  bool basedOnAll = false, basedOnOwn = false;
  // The embedded schedule of a profile's configuration, and what its slots 11 and 12 answered.
  std::uint32_t scheduleId = 0;
  const void* schedule = nullptr;
  const void* eleventh = nullptr;
  const void* twelfth = nullptr;
};

// Stands in the task manager's own table at GetProfileInfo's word (the third): reads the record
// the DLL passes at the record table's word positions, then lets the task manager fill it.
class ProfileInfoProbe {
 public:
  explicit ProfileInfoProbe(VarnelObject taskManager) : m_taskManager(taskManager), m_saved(taskManager->ownTable) {
    std::memcpy(m_table, m_saved, sizeof(m_table));
    m_forward = reinterpret_cast<GetProfileInfoFn>(m_table[slots::kTmGetProfileInfo]);
    m_table[slots::kTmGetProfileInfo] = reinterpret_cast<void*>(&Probe);
    s_probe = this;
    m_taskManager->ownTable = m_table;
  }
  ~ProfileInfoProbe() {
    m_taskManager->ownTable = m_saved;
    s_probe = nullptr;
  }
  std::vector<SeenRecord> Seen() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
  }

 private:
  using GetProfileInfoFn = std::uint32_t(__cdecl*)(VarnelObject, const char*, void*);

  static std::uint32_t __cdecl Probe(VarnelObject tm, const char* name, void* record) {
    SeenRecord seen;
    seen.profile = name ? name : "";
    seen.id = slots::SerId(record);
    seen.size = slots::Size(record);
    seen.sixth = slots::Sixth(record);
    seen.basedOnAll = slots::IsBasedOn(record, kAll);
    seen.basedOnOwn = slots::IsBasedOn(record, seen.id);
    if (slots::IsBasedOn(record, 0x160d00)) {
      void* schedule = static_cast<char*>(record) + kProfileScheduleV2;
      seen.scheduleId = slots::SerId(schedule);
      seen.schedule = schedule;
      seen.eleventh = slots::Pointer(schedule, slots::kEleventh);
      seen.twelfth = slots::Pointer(schedule, slots::kTwelfth);
    }
    {
      const std::lock_guard<std::mutex> lock(s_probe->m_mutex);
      s_probe->m_seen.push_back(seen);
    }
    return s_probe->m_forward(tm, name, record);
  }

  static inline ProfileInfoProbe* s_probe = nullptr;
  VarnelObject m_taskManager;
  const void* m_saved;
  void* m_table[sizeof(varnel::TaskManagerTable) / sizeof(void*)];
  GetProfileInfoFn m_forward;
  std::mutex m_mutex;
  std::vector<SeenRecord> m_seen;
};

class LegacyRecordTables : public ModuleClassTest {
 protected:
  // The test builds and reads records with the module's record types on the runtime's heap.
  void SetUp() override { g_root = refhost::legacy::Runtime::Root(); }
  void Release() override {
    taskManager().WaitIdle();
    g_root = nullptr;
  }
  refhost::legacy::TaskManager& taskManager() const { return host.legacy().taskManager(); }
  static VarnelObject TaskManagerObject() { return refhost::legacy::Runtime::TaskManagerObject(); }

  // A record of the runtime's making, through the root's CreateSerializable (its fourth word).
  static cSerializable* RuntimeRecord(std::uint32_t serId) {
    void* record = nullptr;
    const VarnelObject root = refhost::legacy::Runtime::Root();
    EXPECT_EQ(slots::At<std::uint32_t(__cdecl*)(VarnelObject, std::uint32_t, void**)>(root, 3)(root, serId, &record),
              0u);
    return static_cast<cSerializable*>(record);
  }
  static void DestroyRuntimeRecord(cSerializable* record) {
    const VarnelObject root = refhost::legacy::Runtime::Root();
    EXPECT_EQ(slots::At<std::uint32_t(__cdecl*)(VarnelObject, void*)>(root, 4)(root, record), 0u);
  }

  refhost::Ref<refhost::TrayWarnings> warnings = refhost::Make<refhost::TrayWarnings>();
};

TEST_F(LegacyRecordTables, TheDllsRecordsAnswerAtTheirWordPositions) {
  const auto dispatcher = Create<product::facade::IProductStateDispatcher>(kSynchronizer);
  ASSERT_TRUE(dispatcher) << std::hex << lastResult;
  {
    ProfileInfoProbe probe(TaskManagerObject());
    ASSERT_EQ(dispatcher->ChangeState(0, 0, 0, 0x28, warnings.get()), 0u);
    const std::vector<SeenRecord> seen = probe.Seen();
    // Sizes of the records by id, as the legacy runtime knows them.
    const struct {
      std::uint32_t id, size;
    } sizes[] = {{0x160c00, 80}, {0x160d00, 576}, {0x160e00, 608}, {0xf6000, 96}, {0x220100, 1152}};
    bool product = false;
    for (const SeenRecord& record : seen) {
      SCOPED_TRACE(record.profile);
      bool known = false;
      for (const auto& s : sizes) {
        if (s.id != record.id) continue;
        known = true;
        EXPECT_EQ(record.size, s.size);
      }
      EXPECT_TRUE(known) << std::hex << record.id;
      EXPECT_EQ(record.sixth, 0u);
      EXPECT_TRUE(record.basedOnAll);
      EXPECT_TRUE(record.basedOnOwn);
      if (record.schedule) {
        EXPECT_EQ(record.scheduleId, kFrameworkSchedule);
        EXPECT_EQ(record.eleventh, static_cast<const char*>(record.schedule) + 8);
        EXPECT_EQ(record.twelfth, static_cast<const char*>(record.schedule) + 8);
      }
      product = product || (record.profile == "Product" && record.schedule);
    }
    EXPECT_TRUE(product) << "the Product profile was not read into a profile record";
  }
  product::state::Enum state{};
  EXPECT_EQ(As<product::facade::IProductStateProvider>(dispatcher.get())->GetState(&state), 0u);
}

TEST_F(LegacyRecordTables, TheProductAndUpdaterProfilesHideTheOldBasesWarnings) {
  // The Product configuration holds a record whose word at 144 is 0; the profile itself holds one
  // whose word at 64 is 1; the Updater runs on a schedule with no code.
  cBLSettings settings;
  settings.m_a48[(64 - 48) / 4] = 1;
  ASSERT_TRUE(taskManager().SetHeldRecord("Product", off::kCfgData, &settings, false));
  ASSERT_TRUE(taskManager().SetHeldRecord("Product", off::kProfileData, &settings, false));
  taskManager().AddProfile({"Updater", u"updater", 0x94, true, kAll, 2});
  taskManager().SetWord("Updater", off::kCode, 0);

  // What the DLL will read: records of the runtime's making, sized at their fifth word.
  cProfile product(0);
  ASSERT_EQ(taskManager().GetProfileInfo("Product", &product), 0u);
  ASSERT_TRUE(product.m_cfg.m_pCfgData);
  EXPECT_EQ(slots::SerId(product.m_cfg.m_pCfgData.get()), cBLSettings::kSerId);
  EXPECT_EQ(slots::Size(product.m_cfg.m_pCfgData.get()), 1152u);

  const auto dispatcher = Create<product::facade::IProductStateDispatcher>(kSynchronizer);
  ASSERT_TRUE(dispatcher) << std::hex << lastResult;
  const auto provider = As<product::facade::IProductStateProvider>(dispatcher.get());
  product::state::Enum state{};
  ASSERT_EQ(dispatcher->ChangeState(0, 0, 0, 0x28, warnings.get()), 0u);
  ASSERT_EQ(provider->GetState(&state), 0u);
  EXPECT_EQ(state, 0u) << "both old-bases warnings should be hidden";

  // Without the schedule the warnings stay, and the very old one decides.
  taskManager().AddProfile({"Updater", u"updater", 0x94, true, kAll, 0});
  ASSERT_EQ(dispatcher->ChangeState(0, 0, 0, 0x28, warnings.get()), 0u);
  ASSERT_EQ(provider->GetState(&state), 0u);
  EXPECT_EQ(state, 100u);
}

TEST_F(LegacyRecordTables, AProfileMessageWithARuntimeRecordIsAccepted) {
  const auto statistics = Create<product::facade::tray::ITasksStatisticsController>(kTasksStatistics);
  ASSERT_TRUE(statistics) << std::hex << lastResult;
  host.locator().Register(product::facade::tray::ITasksStatisticsProvider::iid, statistics.get());
  const auto manageAllowed = Create<product::facade::tray::ITaskManageAllowedController>(kManageAllowed);
  ASSERT_TRUE(manageAllowed) << std::hex << lastResult;

  cSerializable* record = RuntimeRecord(0x160e00);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(slots::SerId(record), 0x160e00u);
  EXPECT_EQ(slots::Size(record), 608u);
  EXPECT_TRUE(slots::IsBasedOn(record, 0x160c00));
  auto& profile = *static_cast<cProfileEx*>(record);
  ASSERT_EQ(profile.m_sName.AssignText(u"Scan_My_Computer", varnel::kCodePageUtf16, 0), 0u);
  ASSERT_EQ(profile.m_sType.AssignText(u"ods", varnel::kCodePageUtf16, 0), 0u);

  const VarnelObject tm = TaskManagerObject();
  for (std::uint32_t id : {0x1005u, 0x1000u}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(varnel::CommonOps(tm).sysSendMsg(varnel::Common(tm), refhost::legacy::kProfileMessages, id, nullptr,
                                               record, varnel::kSerializableSize),
              0u);
  }
  DestroyRuntimeRecord(record);
  host.locator().Unregister(product::facade::tray::ITasksStatisticsProvider::iid);
}

}  // namespace
