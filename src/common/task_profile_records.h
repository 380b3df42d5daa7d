/*
 * Declares the legacy records as structs that build on one another: policy words under task
 * settings and configurations, and a profile base under profiles that hold further profiles as
 * children. Where a constructor body is shown, it names its own type to UseTableOf; base
 * constructors run first, so the most derived call comes last. The declared move constructors
 * leave assignment deleted and suppress implicit copying, so records are duplicated through
 * CopyFrom, which reports by result code, or through a copy constructor where one is declared.
 * Field order matters, because the offset-based names describe one fixed 32-bit layout.
 */
#pragma once
// The legacy task profile records: profiles and their configurations, schedules, report
// descriptions and anti-malware statistics. Layouts are the runtime's; fields that other code
// reads carry names, the others are named by their offset.
#include <cstdint>

#include "common/legacy_serializable.h"
#include "yzo/anyptr.h"
#include "yzo/types/basic_string.h"

// The fixed 32-bit type lets a raw state word be cast to this enum even when it matches no
// enumerator, the case for which ProfileStateText returns null. The values are sparse, so they
// cannot index an array.
enum enProfileState : std::uint32_t {
  PROFILE_STATE_UNK = 0,
  PROFILE_STATE_ENABLED = 0x10,
  PROFILE_STATE_STOPPED = 0x94,
  PROFILE_STATE_COMPLETED = 0xa0,
  PROFILE_STATE_DISABLED = 0xd0,
  PROFILE_STATE_PAUSED = 0x100062,
  PROFILE_STATE_STARTING = 0x300021,
  PROFILE_STATE_RUNNING = 0x300031,
  PROFILE_STATE_PAUSING = 0x300052,
  PROFILE_STATE_RESUMING = 0x300071,
  PROFILE_STATE_STOPPING = 0x300084,
  PROFILE_STATE_FAILED = 0x4000f0,
  PROFILE_STATE_RUNNING_MALFUNCTION = 0x700041,
};

// "PROFILE_STATE_" and the state's name; null for a value without one.
const char* ProfileStateText(std::uint32_t state) noexcept;

struct cPolicySettings : cSerializable {
  static constexpr std::uint32_t kSerId = 0x600;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  // These words follow the 8-byte cSerializable header and fill offsets 8 to 39, so the own fields
  // of a derived record start at 40, as m_a40 in cTaskSleepingMode shows.
  std::uint32_t m_aPolicy[8] = {};

  cPolicySettings() noexcept { UseTableOf<cPolicySettings>(); }
  cPolicySettings(cPolicySettings&&) noexcept = default;
  // Takes its own type and is chosen at compile time. Called through a cPolicySettings reference
  // to a larger record, it is given just the policy part, so copy through the full type.
  varnel::result_t CopyFrom(const cPolicySettings& source) noexcept;
};

struct cTaskSettings : cPolicySettings {
  // Hides the id inherited from cPolicySettings; a derived record without this line would present
  // 0x600 as its own kSerId.
  static constexpr std::uint32_t kSerId = 0x200;
  using base_type = cPolicySettings;

  cSerObj<> m_pTaskData;  // any record
  std::uint32_t m_n44 = 0;

  cTaskSettings() noexcept { UseTableOf<cTaskSettings>(); }
  cTaskSettings(cTaskSettings&&) noexcept = default;
  varnel::result_t CopyFrom(const cTaskSettings& source) noexcept;
};

struct cTaskSchedule : cSerializable {
  static constexpr std::uint32_t kSerId = 0xe2b80200;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  // Starts at 0, so a new schedule leaves the task unscheduled until a mode is set.
  std::uint32_t m_nMode = 0;  // 1 or 2: the task is scheduled
  std::uint32_t m_n12 = 2;
  std::uint32_t m_n16 = 0;
  std::uint16_t m_w20 = 1;
  std::uint16_t m_w22 = 1;
  std::uint32_t m_n24 = 1;
  std::uint32_t m_n28 = 1;
  std::uint32_t m_a32[7] = {};
  std::uint32_t m_n60 = 1;
  std::uint32_t m_a64[9] = {};
  std::uint32_t m_n100 = 3;
  std::uint32_t m_n104 = 2;
  std::uint32_t m_n108 = 2;

  cTaskSchedule() noexcept { UseTableOf<cTaskSchedule>(); }
  cTaskSchedule(cTaskSchedule&&) noexcept = default;
  varnel::result_t CopyFrom(const cTaskSchedule& source) noexcept;
};

struct cTaskRunAs : cSerializable {
  static constexpr std::uint32_t kSerId = 0x161400;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  std::uint32_t m_n8 = 0;
  cWideStr m_s12;
  cWideStr m_s24;

  cTaskRunAs() noexcept { UseTableOf<cTaskRunAs>(); }
  cTaskRunAs(cTaskRunAs&&) noexcept = default;
  varnel::result_t CopyFrom(const cTaskRunAs& source) noexcept;
};

struct cTaskSleepingAppItem : cSerializable {
  static constexpr std::uint32_t kSerId = 0x161a00;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  std::uint32_t m_n8 = 0;
  cWideStr m_s12;
  std::uint32_t m_n24 = 0;

  cTaskSleepingAppItem() noexcept { UseTableOf<cTaskSleepingAppItem>(); }
  cTaskSleepingAppItem(cTaskSleepingAppItem&&) noexcept = default;
  varnel::result_t CopyFrom(const cTaskSleepingAppItem& source) noexcept;
};

struct cTaskSleepingMode : cPolicySettings {
  static constexpr std::uint32_t kSerId = 0x161700;
  using base_type = cPolicySettings;

  std::uint32_t m_a40[4] = {};
  cVector<cTaskSleepingAppItem> m_aApps;

  cTaskSleepingMode() noexcept { UseTableOf<cTaskSleepingMode>(); }
  cTaskSleepingMode(cTaskSleepingMode&&) noexcept = default;
  varnel::result_t CopyFrom(const cTaskSleepingMode& source) noexcept;
};

struct cHXUnsupportedField : cSerializable {
  static constexpr std::uint32_t kSerId = 0x161800;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  std::uint32_t m_n8 = 0;
  cWideStr m_s12;

  cHXUnsupportedField() noexcept { UseTableOf<cHXUnsupportedField>(); }
  cHXUnsupportedField(cHXUnsupportedField&&) noexcept = default;
  varnel::result_t CopyFrom(const cHXUnsupportedField& source) noexcept;
};

struct cHXUnsupportedFields : cSerializable {
  static constexpr std::uint32_t kSerId = 0x161900;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  cVector<cHXUnsupportedField> m_aFields;

  cHXUnsupportedFields() noexcept { UseTableOf<cHXUnsupportedFields>(); }
  cHXUnsupportedFields(cHXUnsupportedFields&&) noexcept = default;
  varnel::result_t CopyFrom(const cHXUnsupportedFields& source) noexcept;
};

namespace app_core::task_manager::v2::schedule {
// The framework's task schedule record (128 bytes); copies clone the held records with the
// source's allocator.
struct TaskSchedule {
  // This struct has no cSerializable header, so its offsets count from 0; the cTaskScheduleV2
  // alias wraps it and supplies the type id. The size adds up as 4 + 4 * 12 for the held records +
  // 3 * 4 for the words + 2 * 32 for the strings = 128.
  std::uint32_t m_n0 = 1;
  yzo::anyptr m_p4;
  yzo::anyptr m_p16;
  yzo::anyptr m_p28;
  yzo::anyptr m_p40;
  std::uint32_t m_n52 = 3;
  std::uint32_t m_n56 = 2;
  std::uint32_t m_n60 = 2;
  yzo::types::basic_string_t<char16_t> m_s64;
  yzo::types::basic_string_t<char16_t> m_s96;
};
}  // namespace app_core::task_manager::v2::schedule

using cTaskScheduleV2 = cYZOSerializable<app_core::task_manager::v2::schedule::TaskSchedule, 0x6444d279>;

struct cCfg : cPolicySettings {
  static constexpr std::uint32_t kSerId = 0x160a00;
  using base_type = cPolicySettings;

  // Has no default value, so whoever builds a cCfg must choose the flags; cCfgEx forwards its
  // argument, or 0 when none is given.
  std::uint32_t m_nFlags;
  std::uint32_t m_bEnabled = 0;  // 0: the profile is switched off
  std::uint32_t m_n48 = 0;
  std::uint32_t m_n52 = 0;
  std::uint32_t m_n56 = 1;
  cSerObj<> m_pCfgData;  // any record
  // The five embedded records take 112, 36, 68, 20 and 136 bytes from offset 64 and end at 436,
  // where cCfgEx places m_s436. A field added to one of them shifts whatever follows it here, in
  // cCfgEx and in cProfile.
  cTaskSchedule m_schedule;
  cTaskRunAs m_runAs;
  // Derives from cPolicySettings as well, so a cCfg carries two separate policy arrays: the
  // inherited one and the one in here.
  cTaskSleepingMode m_sleepingMode;
  cHXUnsupportedFields m_unsupportedFields;
  // Independent of m_schedule: changing one form of the schedule does not update the other.
  cTaskScheduleV2 m_scheduleV2;

  explicit cCfg(std::uint32_t flags) noexcept : m_nFlags(flags) { UseTableOf<cCfg>(); }
  cCfg(cCfg&&) noexcept = default;
  varnel::result_t CopyFrom(const cCfg& source) noexcept;
  void ClearFields() noexcept;
};

struct cCfgEx : cCfg {
  static constexpr std::uint32_t kSerId = 0x160b00;
  using base_type = cCfg;

  cWideStr m_s436;
  cWideStr m_s448;
  // cCfgEx is still incomplete here, so cVector must not need the element size for its own layout.
  // An element can have nested configurations too, so code that walks them has to cope with more
  // than one level.
  cVector<cCfgEx> m_aNested;  // the configurations of the parts

  explicit cCfgEx(std::uint32_t flags = 0) noexcept : cCfg(flags) { UseTableOf<cCfgEx>(); }
  // Throws std::bad_alloc when the copy cannot be completed.
  cCfgEx(const cCfgEx& other);
  cCfgEx(cCfgEx&&) noexcept = default;
  varnel::result_t CopyFrom(const cCfgEx& source) noexcept;
  void ClearFields() noexcept;
};

struct cProfileBase : cSerializable {
  static constexpr std::uint32_t kSerId = 0x160c00;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  // All bits are set until an id is assigned, so a test for 0 does not find a record without one;
  // m_nKind starts the same way.
  std::uint32_t m_nId = 0xFFFFFFFF;  // the task id
  cWideStr m_sType;                  // "ods", "updater", "rollback", "integrity_check", ...
  cWideStr m_sName;                  // the profile name
  cWideStr m_sTitle;
  std::uint32_t m_nKind = 0xFFFFFFFF;
  std::uint32_t m_nFlag1 = 0;
  std::uint32_t m_nFlag2 = 0;
  std::uint32_t m_n60 = 0;
  std::uint32_t m_nCode = 0;
  std::uint32_t m_nState = PROFILE_STATE_UNK;  // an enProfileState
  std::uint32_t m_n72 = 0;
  std::uint32_t m_n76 = 0;

  cProfileBase() noexcept { UseTableOf<cProfileBase>(); }
  cProfileBase(cProfileBase&&) noexcept = default;
  varnel::result_t CopyFrom(const cProfileBase& source) noexcept;
  void ClearFields() noexcept;
};

// The legacy profile and task messages carry the profile's record (a cProfileBase or derived).
constexpr std::uint32_t kProfileMessagesClass = 0xc5f5a72e;
constexpr std::uint32_t kMsgProfileStateChanged = 0x1000;
constexpr std::uint32_t kMsgProfileEnabledChanged = 0x1004;
constexpr std::uint32_t kMsgProfileSettingsChanged = 0x1005;

// record is a profile record whose name is the narrow text name; false for any other record.
bool IsProfileRecordNamed(const cSerializable* record, const char* name) noexcept;

struct cProfile : cProfileBase {
  static constexpr std::uint32_t kSerId = 0x160d00;
  using base_type = cProfileBase;
  using table_type = varnel::ProfileTable;

  std::uint32_t m_nProfileFlags;
  // cCfg has no default constructor, so the cProfile constructor must pass it flags. It spans
  // offsets 84 to 519: 80 bytes of cProfileBase, 4 of m_nProfileFlags, then 436 here, which puts
  // m_pProfileData at 520 and m_s524 right behind it.
  cCfg m_cfg;                // the profile's configuration
  cSerObj<> m_pProfileData;  // the profile's settings record, any type
  cWideStr m_s524;
  std::uint32_t m_n536 = 0;
  std::uint32_t m_n540 = 0;
  std::uint32_t m_n544 = 1;
  std::uint32_t m_a548[4] = {};
  cWideStr m_s564;

  // flags 0x397 asks the runtime for the profile's settings as well.
  explicit cProfile(std::uint32_t flags) noexcept;
  cProfile(cProfile&&) noexcept = default;
  varnel::result_t CopyFrom(const cProfile& source) noexcept;
  void ClearFields() noexcept;
  // Static with an explicit self, so its address is an ordinary function pointer, while __thiscall
  // passes self where a member function receives this. self has the root type and needs a cast
  // before a profile field can be read.
  static bool __thiscall Slot13(const cSerializable* self) noexcept;
};

// Declared early because the two types refer to each other: the list holds handles to cProfileEx,
// and cProfileEx embeds the list by value.
struct cProfileEx;

struct cProfileExList : cSerializable {
  static constexpr std::uint32_t kSerId = 0x161000;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  // A handle, unlike a value, can be declared while cProfileEx is incomplete. A child has an
  // m_children list of its own, so the profiles form a tree.
  cVector<cSerObj<cProfileEx>> m_aList;  // the sub-task profiles

  cProfileExList() noexcept { UseTableOf<cProfileExList>(); }
  cProfileExList(cProfileExList&&) noexcept = default;
  varnel::result_t CopyFrom(const cProfileExList& source) noexcept;
  void ClearFields() noexcept;
};

struct cTaskReportDsc : cSerializable {
  static constexpr std::uint32_t kSerId = 0x160600;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  cWideStr m_s8;
  cWideStr m_s20;
  cWideStr m_s32;
  std::uint32_t m_n44 = 0;
  cVector<std::uint32_t> m_a48;

  cTaskReportDsc() noexcept { UseTableOf<cTaskReportDsc>(); }
  // Throws std::bad_alloc when the copy cannot be completed.
  cTaskReportDsc(const cTaskReportDsc& other);
  cTaskReportDsc(cTaskReportDsc&&) noexcept = default;
  varnel::result_t CopyFrom(const cTaskReportDsc& source) noexcept;
  void ClearFields() noexcept;
};

struct cProfileEx : cProfile {
  static constexpr std::uint32_t kSerId = 0x160e00;
  using base_type = cProfile;
  using table_type = varnel::ProfileExTable;

  cProfileExList m_children;
  cVector<cTaskReportDsc> m_aReports;

  // Takes no flags, although the cProfile base requires them, so the definition has to pick the
  // value it hands down.
  cProfileEx() noexcept;
  cProfileEx(cProfileEx&&) noexcept = default;
  // The deep copy: the sub-profiles are created anew through the runtime.
  varnel::result_t CopyFrom(const cProfileEx& source) noexcept;
  void ClearFields() noexcept;
  // True when this profile's or a sub-profile's thirteenth operation answers true.
  static bool __thiscall Slot14(const cSerializable* self) noexcept;
};

struct cTaskStatistics : cSerializable {
  static constexpr std::uint32_t kSerId = 0x160200;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  std::uint32_t m_aTask[4] = {0, 0, 0xFFFFFFFF, 0xFFFFFFFF};

  cTaskStatistics() noexcept { UseTableOf<cTaskStatistics>(); }
  cTaskStatistics(cTaskStatistics&&) noexcept = default;
  varnel::result_t CopyFrom(const cTaskStatistics& source) noexcept;
};

struct cAVSPerformance : cTaskStatistics {
  static constexpr std::uint32_t kSerId = 0xf6100;
  using base_type = cTaskStatistics;

  std::uint32_t m_aPerformance[4] = {};

  cAVSPerformance() noexcept { UseTableOf<cAVSPerformance>(); }
  cAVSPerformance(cAVSPerformance&&) noexcept = default;
  varnel::result_t CopyFrom(const cAVSPerformance& source) noexcept;
};

struct cAVSStatistics : cAVSPerformance {
  static constexpr std::uint32_t kSerId = 0xf6000;
  using base_type = cAVSPerformance;

  std::uint32_t m_nBasesState = 0;  // bit 0x2 and the value 0 are tested
  // The array starts at offset 44, so the offsets 64, 68 and 72 that MergeFrom adds are elements
  // 5, 6 and 7: (64 - 44) / 4 = 5. Those three start at 0 and can be summed directly; in an
  // element that starts at 0xFFFFFFFF, adding 1 would wrap to 0.
  std::uint32_t m_aCounters[13] = {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0,          0,         0,
                                   0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};

  cAVSStatistics() noexcept { UseTableOf<cAVSStatistics>(); }
  cAVSStatistics(cAVSStatistics&&) noexcept = default;
  varnel::result_t CopyFrom(const cAVSStatistics& source) noexcept;
  // Adds the source's three counters at offsets 64, 68 and 72.
  varnel::result_t MergeFrom(const cAVSStatistics& source) noexcept;
};
