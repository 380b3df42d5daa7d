/*
 * Fixes the layouts of the task, schedule, configuration, profile and statistics records and
 * implements how they are copied, cleared and queried. Copies run from the base part to the
 * derived fields and go on after a failure, so the result tells whether the copy is complete.
 * ClearFields resets chosen fields and leaves the rest, which makes it different from constructing
 * a new record. cProfileEx ties the parts together: it carries a configuration and a list of
 * sub-profiles of its own type, which its copy creates anew and fills one by one.
 */
#include "common/task_profile_records.h"

#include <cstddef>
#include <new>

// The records are wire formats: every size and field offset is checked. Their classes are not
// standard-layout (fields in several levels), where offsetof is conditionally supported; GCC
// gives the layout offsets that the runtime reads.

using varnel::CopyResult;
using varnel::result_t;

static_assert(sizeof(cPolicySettings) == 40 && offsetof(cPolicySettings, m_aPolicy) == 8);
// The holder at 40 leaves four bytes before m_n44, so the layout holds only with 32-bit pointers;
// a 64-bit build stops at these checks.
static_assert(sizeof(cTaskSettings) == 48 && offsetof(cTaskSettings, m_pTaskData) == 40 &&
              offsetof(cTaskSettings, m_n44) == 44);
static_assert(sizeof(cTaskSchedule) == 112);
static_assert(offsetof(cTaskSchedule, m_nMode) == 8 && offsetof(cTaskSchedule, m_n12) == 12 &&
              offsetof(cTaskSchedule, m_n16) == 16 && offsetof(cTaskSchedule, m_w20) == 20 &&
              offsetof(cTaskSchedule, m_w22) == 22 && offsetof(cTaskSchedule, m_n24) == 24 &&
              offsetof(cTaskSchedule, m_n28) == 28 && offsetof(cTaskSchedule, m_a32) == 32 &&
              offsetof(cTaskSchedule, m_n60) == 60 && offsetof(cTaskSchedule, m_a64) == 64 &&
              offsetof(cTaskSchedule, m_n100) == 100 && offsetof(cTaskSchedule, m_n104) == 104 &&
              offsetof(cTaskSchedule, m_n108) == 108);
static_assert(sizeof(cTaskRunAs) == 36 && offsetof(cTaskRunAs, m_n8) == 8 && offsetof(cTaskRunAs, m_s12) == 12 &&
              offsetof(cTaskRunAs, m_s24) == 24);
static_assert(sizeof(cTaskSleepingAppItem) == 28 && offsetof(cTaskSleepingAppItem, m_n8) == 8 &&
              offsetof(cTaskSleepingAppItem, m_s12) == 12 && offsetof(cTaskSleepingAppItem, m_n24) == 24);
// The base part ends at 40, m_a40 takes 16 bytes and the vector 12: 40 + 16 + 12 = 68.
static_assert(sizeof(cTaskSleepingMode) == 68 && offsetof(cTaskSleepingMode, m_a40) == 40 &&
              offsetof(cTaskSleepingMode, m_aApps) == 56);
static_assert(sizeof(cHXUnsupportedField) == 24 && offsetof(cHXUnsupportedField, m_n8) == 8 &&
              offsetof(cHXUnsupportedField, m_s12) == 12);
static_assert(sizeof(cHXUnsupportedFields) == 20 && offsetof(cHXUnsupportedFields, m_aFields) == 8);
namespace schedule = app_core::task_manager::v2::schedule;
// This record has no 8-byte serializable head and starts at offset 0. Its fields at 64 and 96 take
// 32 bytes each, unlike the 12-byte texts of the other records.
static_assert(sizeof(schedule::TaskSchedule) == 128);
static_assert(offsetof(schedule::TaskSchedule, m_n0) == 0 && offsetof(schedule::TaskSchedule, m_p4) == 4 &&
              offsetof(schedule::TaskSchedule, m_p16) == 16 && offsetof(schedule::TaskSchedule, m_p28) == 28 &&
              offsetof(schedule::TaskSchedule, m_p40) == 40 && offsetof(schedule::TaskSchedule, m_n52) == 52 &&
              offsetof(schedule::TaskSchedule, m_n56) == 56 && offsetof(schedule::TaskSchedule, m_n60) == 60 &&
              offsetof(schedule::TaskSchedule, m_s64) == 64 && offsetof(schedule::TaskSchedule, m_s96) == 96);
// The head of 8 bytes in front of the 128-byte record gives 136.
static_assert(sizeof(cTaskScheduleV2) == 136 && offsetof(cTaskScheduleV2, m_record) == 8);
static_assert(sizeof(cCfg) == 436);
// The nested records follow each other without gaps: 64 + 112 = 176, 176 + 36 = 212, 212 + 68 =
// 280, 280 + 20 = 300 and 300 + 136 = 436. A change in the size of one of them moves all that
// follow.
static_assert(offsetof(cCfg, m_nFlags) == 40 && offsetof(cCfg, m_bEnabled) == 44 && offsetof(cCfg, m_n48) == 48 &&
              offsetof(cCfg, m_n52) == 52 && offsetof(cCfg, m_n56) == 56 && offsetof(cCfg, m_pCfgData) == 60 &&
              offsetof(cCfg, m_schedule) == 64 && offsetof(cCfg, m_runAs) == 176 &&
              offsetof(cCfg, m_sleepingMode) == 212 && offsetof(cCfg, m_unsupportedFields) == 280 &&
              offsetof(cCfg, m_scheduleV2) == 300);
static_assert(sizeof(cCfgEx) == 472 && offsetof(cCfgEx, m_s436) == 436 && offsetof(cCfgEx, m_s448) == 448 &&
              offsetof(cCfgEx, m_aNested) == 460);
static_assert(sizeof(cProfileBase) == 80);
static_assert(offsetof(cProfileBase, m_nId) == 8 && offsetof(cProfileBase, m_sType) == 12 &&
              offsetof(cProfileBase, m_sName) == 24 && offsetof(cProfileBase, m_sTitle) == 36 &&
              offsetof(cProfileBase, m_nKind) == 48 && offsetof(cProfileBase, m_nFlag1) == 52 &&
              offsetof(cProfileBase, m_nFlag2) == 56 && offsetof(cProfileBase, m_n60) == 60 &&
              offsetof(cProfileBase, m_nCode) == 64 && offsetof(cProfileBase, m_nState) == 68 &&
              offsetof(cProfileBase, m_n72) == 72 && offsetof(cProfileBase, m_n76) == 76);
static_assert(sizeof(cProfile) == 576);
// The configuration fills 84 to 519, since 84 + 436 = 520. A field added to cCfg would shift the
// rest of the profile and the extended profile behind it.
static_assert(offsetof(cProfile, m_nProfileFlags) == 80 && offsetof(cProfile, m_cfg) == 84 &&
              offsetof(cProfile, m_pProfileData) == 520 && offsetof(cProfile, m_s524) == 524 &&
              offsetof(cProfile, m_n536) == 536 && offsetof(cProfile, m_n540) == 540 &&
              offsetof(cProfile, m_n544) == 544 && offsetof(cProfile, m_a548) == 548 &&
              offsetof(cProfile, m_s564) == 564);
// The configuration fields that clients read at their offsets in the profile.
static_assert(offsetof(cProfile, m_cfg) + offsetof(cCfg, m_nFlags) == 124 &&
              offsetof(cProfile, m_cfg) + offsetof(cCfg, m_bEnabled) == 128 &&
              offsetof(cProfile, m_cfg) + offsetof(cCfg, m_pCfgData) == 144 &&
              offsetof(cProfile, m_cfg) + offsetof(cCfg, m_schedule) == 148 &&
              offsetof(cProfile, m_cfg) + offsetof(cCfg, m_schedule) + offsetof(cTaskSchedule, m_nMode) == 156);
static_assert(sizeof(cProfileExList) == 20 && offsetof(cProfileExList, m_aList) == 8);
static_assert(sizeof(cTaskReportDsc) == 60 && offsetof(cTaskReportDsc, m_s8) == 8 &&
              offsetof(cTaskReportDsc, m_s20) == 20 && offsetof(cTaskReportDsc, m_s32) == 32 &&
              offsetof(cTaskReportDsc, m_n44) == 44 && offsetof(cTaskReportDsc, m_a48) == 48);
// The list of sub-profiles takes 20 bytes after the 576 of the profile, and the vector of reports
// 12 more, which makes 608.
static_assert(sizeof(cProfileEx) == 608 && offsetof(cProfileEx, m_children) == 576 &&
              offsetof(cProfileEx, m_aReports) == 596);
static_assert(sizeof(cTaskStatistics) == 24 && offsetof(cTaskStatistics, m_aTask) == 8);
static_assert(sizeof(cAVSPerformance) == 40 && offsetof(cAVSPerformance, m_aPerformance) == 24);
// The counters are 4-byte words from 44 to the end at 96, thirteen of them, so counter i lies at
// 44 + 4 * i.
static_assert(sizeof(cAVSStatistics) == 96 && offsetof(cAVSStatistics, m_nBasesState) == 40 &&
              offsetof(cAVSStatistics, m_aCounters) == 44);

// Returns string literals, which need no release. The unknown state has a text of its own, so null
// means a value outside the listed states and has to be tested before the text is used.
const char* ProfileStateText(std::uint32_t state) noexcept {
  switch (state) {
    case PROFILE_STATE_UNK: return "PROFILE_STATE_UNK";
    case PROFILE_STATE_ENABLED: return "PROFILE_STATE_ENABLED";
    case PROFILE_STATE_STOPPED: return "PROFILE_STATE_STOPPED";
    case PROFILE_STATE_COMPLETED: return "PROFILE_STATE_COMPLETED";
    case PROFILE_STATE_DISABLED: return "PROFILE_STATE_DISABLED";
    case PROFILE_STATE_PAUSED: return "PROFILE_STATE_PAUSED";
    case PROFILE_STATE_STARTING: return "PROFILE_STATE_STARTING";
    case PROFILE_STATE_RUNNING: return "PROFILE_STATE_RUNNING";
    case PROFILE_STATE_PAUSING: return "PROFILE_STATE_PAUSING";
    case PROFILE_STATE_RESUMING: return "PROFILE_STATE_RESUMING";
    case PROFILE_STATE_STOPPING: return "PROFILE_STATE_STOPPING";
    case PROFILE_STATE_FAILED: return "PROFILE_STATE_FAILED";
    case PROFILE_STATE_RUNNING_MALFUNCTION: return "PROFILE_STATE_RUNNING_MALFUNCTION";
    default: return nullptr;
  }
}

result_t cPolicySettings::CopyFrom(const cPolicySettings& source) noexcept {
  // Naming one member as both ends of the run copies exactly that array, the 32 bytes from 8 to
  // 39.
  varnel::CopyPlain(*this, source, &cPolicySettings::m_aPolicy, &cPolicySettings::m_aPolicy);
  return 0;
}

result_t cTaskSettings::CopyFrom(const cTaskSettings& source) noexcept {
  CopyResult r;
  r(cPolicySettings::CopyFrom(source));
  // The holder is copied through its own call, which can fail; m_n44 is copied afterwards in
  // either case.
  r(m_pTaskData.Copy(source.m_pTaskData));
  m_n44 = source.m_n44;
  return r.get();
}

result_t cTaskSchedule::CopyFrom(const cTaskSchedule& source) noexcept {
  // The schedule has no text, vector or held record, so one run from 8 to 111 covers it all, 104
  // bytes. A field that manages storage must not be added inside this range.
  varnel::CopyPlain(*this, source, &cTaskSchedule::m_nMode, &cTaskSchedule::m_n108);
  return 0;
}

result_t cTaskRunAs::CopyFrom(const cTaskRunAs& source) noexcept {
  CopyResult r;
  m_n8 = source.m_n8;
  r(m_s12.Assign(source.m_s12));
  // Tried even if the first text failed, so each text holds whatever its own copy achieved.
  r(m_s24.Assign(source.m_s24));
  return r.get();
}

result_t cTaskSleepingAppItem::CopyFrom(const cTaskSleepingAppItem& source) noexcept {
  m_n8 = source.m_n8;
  // The result is held back so that m_n24 is copied even when the text fails.
  const result_t r = m_s12.Assign(source.m_s12);
  m_n24 = source.m_n24;
  return r;
}

result_t cTaskSleepingMode::CopyFrom(const cTaskSleepingMode& source) noexcept {
  CopyResult r;
  r(cPolicySettings::CopyFrom(source));
  varnel::CopyPlain(*this, source, &cTaskSleepingMode::m_a40, &cTaskSleepingMode::m_a40);
  r(m_aApps.assign(source.m_aApps));
  return r.get();
}

result_t cHXUnsupportedField::CopyFrom(const cHXUnsupportedField& source) noexcept {
  m_n8 = source.m_n8;
  return m_s12.Assign(source.m_s12);
}

result_t cHXUnsupportedFields::CopyFrom(const cHXUnsupportedFields& source) noexcept {
  // The vector is the only field, so its result stands for the whole record.
  return m_aFields.assign(source.m_aFields);
}

result_t cCfg::CopyFrom(const cCfg& source) noexcept {
  CopyResult r;
  r(cPolicySettings::CopyFrom(source));
  // Runs from the flags at 40 to m_n56 and stops before the held data at 60. The flags of the
  // target are replaced by those of the source.
  varnel::CopyPlain(*this, source, &cCfg::m_nFlags, &cCfg::m_n56);
  r(m_pCfgData.Copy(source.m_pCfgData));
  r(m_schedule.CopyFrom(source.m_schedule));
  r(m_runAs.CopyFrom(source.m_runAs));
  r(m_sleepingMode.CopyFrom(source.m_sleepingMode));
  r(m_unsupportedFields.CopyFrom(source.m_unsupportedFields));
  r(m_scheduleV2.CopyFrom(source.m_scheduleV2));
  return r.get();
}

// Resets the enabled mark, m_n48, the held data and the schedule. The flags, m_n52, m_n56, the
// run-as part, the sleeping mode, the unsupported fields and the second schedule keep their
// values.
void cCfg::ClearFields() noexcept {
  m_bEnabled = 0;
  m_n48 = 0;
  m_pCfgData.reset();
  m_schedule.ClearFields();
}

// The base is built with the other record's flags and not copied, and CopyFrom then brings over
// all fields. A failed copy can only be reported by throwing, as a constructor returns nothing.
cCfgEx::cCfgEx(const cCfgEx& other) : cCfg(other.m_nFlags) {
  UseTableOf<cCfgEx>();
  if (varnel::Failed(CopyFrom(other))) throw std::bad_alloc();
}

result_t cCfgEx::CopyFrom(const cCfgEx& source) noexcept {
  CopyResult r;
  r(cCfg::CopyFrom(source));
  r(m_s436.Assign(source.m_s436));
  r(m_s448.Assign(source.m_s448));
  r(m_aNested.assign(source.m_aNested));
  return r.get();
}

void cCfgEx::ClearFields() noexcept {
  // The inherited part is cleared by the base version, so the fields that it keeps are kept here
  // as well.
  cCfg::ClearFields();
  m_s436.Erase(0, varnel::kWholeText);
  m_s448.Erase(0, varnel::kWholeText);
  m_aNested.Destroy();
}

result_t cProfileBase::CopyFrom(const cProfileBase& source) noexcept {
  CopyResult r;
  m_nId = source.m_nId;
  r(m_sType.Assign(source.m_sType));
  r(m_sName.Assign(source.m_sName));
  r(m_sTitle.Assign(source.m_sTitle));
  // Eight words from 48 to 79, the state among them, so a copied profile shows the state of its
  // source.
  varnel::CopyPlain(*this, source, &cProfileBase::m_nKind, &cProfileBase::m_n76);
  return r.get();
}

// Empties the three texts and sets the state to unknown. The id, the kind and the code stay, and
// m_nFlag2 and m_n60 are reset only by the version in cProfile.
void cProfileBase::ClearFields() noexcept {
  m_sType.Erase(0, varnel::kWholeText);
  m_sName.Erase(0, varnel::kWholeText);
  m_sTitle.Erase(0, varnel::kWholeText);
  m_nState = PROFILE_STATE_UNK;
}

// The profile keeps only bits 8 and 9 of the flags, while the configuration ends up with all of
// them, whatever its constructor did with 151. With 0x397, m_nProfileFlags becomes 0x300 and
// m_cfg.m_nFlags 0x397.
cProfile::cProfile(std::uint32_t flags) noexcept : m_nProfileFlags(flags & 0x300), m_cfg(151) {
  UseTableOf<cProfile>();
  m_cfg.m_nFlags = flags;
}

result_t cProfile::CopyFrom(const cProfile& source) noexcept {
  CopyResult r;
  r(cProfileBase::CopyFrom(source));
  m_nProfileFlags = source.m_nProfileFlags;
  // Overwrites the configuration flags with those of the source; the copy in cProfileEx reads them
  // afterwards.
  r(m_cfg.CopyFrom(source.m_cfg));
  r(m_pProfileData.Copy(source.m_pProfileData));
  r(m_s524.Assign(source.m_s524));
  // Seven words, 536 to 563, between the two texts.
  varnel::CopyPlain(*this, source, &cProfile::m_n536, &cProfile::m_a548);
  r(m_s564.Assign(source.m_s564));
  return r.get();
}

void cProfile::ClearFields() noexcept {
  cProfileBase::ClearFields();
  m_cfg.ClearFields();
  m_pProfileData.reset();
  // The words that the runtime's clearing resets, as it resets them (56 and 60 of the base part
  // among them).
  m_n536 = 0;
  m_n540 = 0;
  m_nFlag2 = 0;
  m_n60 = 0;
  // This word goes back to 1, not to 0. Both sets of flags, m_s524, m_s564 and the first word of
  // m_a548 are left as they were.
  m_n544 = 1;
  m_a548[1] = m_a548[2] = m_a548[3] = 0;
}

// The answer of a plain profile. Slot14 asks through the record's table, so a type whose table has
// another function in this slot gives its own answer.
bool __thiscall cProfile::Slot13(const cSerializable*) noexcept { return false; }

bool IsProfileRecordNamed(const cSerializable* record, const char* name) noexcept {
  // The order matters: the null test protects the call, and the type test makes the cast valid
  // before the name is read. A null record or one of another kind gives false.
  return record && record->IsBasedOn(cProfileBase::kSerId) &&
         static_cast<const cProfileBase*>(record)->m_sName.Equals(name);
}

result_t cProfileExList::CopyFrom(const cProfileExList& source) noexcept { return m_aList.assign(source.m_aList); }

void cProfileExList::ClearFields() noexcept { m_aList.Destroy(); }

cTaskReportDsc::cTaskReportDsc(const cTaskReportDsc& other) : cSerializable(other) {
  UseTableOf<cTaskReportDsc>();
  // Turns a failed copy into an exception, since the constructor has no other way to report that
  // the new record is incomplete.
  if (varnel::Failed(CopyFrom(other))) throw std::bad_alloc();
}

result_t cTaskReportDsc::CopyFrom(const cTaskReportDsc& source) noexcept {
  CopyResult r;
  r(m_s8.Assign(source.m_s8));
  r(m_s20.Assign(source.m_s20));
  r(m_s32.Assign(source.m_s32));
  m_n44 = source.m_n44;
  r(m_a48.assign(source.m_a48));
  return r.get();
}

// Leaves m_s32 as it is and sets m_n44 to all bits, not to zero.
void cTaskReportDsc::ClearFields() noexcept {
  m_s8.Erase(0, varnel::kWholeText);
  m_s20.Erase(0, varnel::kWholeText);
  m_n44 = 0xFFFFFFFF;
  m_a48.Destroy();
}

// These flags give the profile part 0x300 and the configuration 0x397.
cProfileEx::cProfileEx() noexcept : cProfile(0x397) { UseTableOf<cProfileEx>(); }

// Copies the profile part first, because the flags passed on to the sub-profiles are taken from
// this record after that step. The source must be a different record: the list of this one is
// emptied before the source's list is read.
result_t cProfileEx::CopyFrom(const cProfileEx& source) noexcept {
  CopyResult r;
  r(cProfile::CopyFrom(source));
  r(m_aReports.assign(source.m_aReports));
  // Drops the sub-profiles from earlier use; without this the new ones would be added behind them.
  m_children.ClearFields();
  // Joins both sets of flags. With 0x97 in the configuration and 0x300 in the profile, each child
  // gets 0x397 for its configuration and 0x300 for itself.
  const std::uint32_t inherited = m_cfg.m_nFlags | m_nProfileFlags;
  for (const cSerObj<cProfileEx>& element : source.m_children.m_aList) {
    cSerObj<cProfileEx>* holder = m_children.m_aList.Append();
    // Without room for a holder there is nothing to fill, so the loop ends here. A failed creation
    // below concerns one element only and lets the loop go on.
    if (!holder) {
      r(varnel::kOutOfMemory);
      break;
    }
    cSerializable* created = nullptr;
    // The id comes from this record and not from the source element, so the children get the type
    // of the copy they belong to. The cast below needs that id to create a cProfileEx or a type
    // derived from it.
    const result_t created_r = varnel::CreateSerializable(GetSerId(), &created);
    if (varnel::Failed(created_r) || !created) {
      // The holder stays empty; the remaining sub-profiles are still copied.
      r(varnel::Failed(created_r) ? created_r : varnel::kOutOfMemory);
      continue;
    }
    holder->m_p = static_cast<cProfileEx*>(created);
    // The flags are set before the fill, so a child that is not filled still carries those of its
    // parent.
    holder->m_p->m_nProfileFlags = inherited & 0x300;
    holder->m_p->m_cfg.m_nFlags = inherited;
    // An empty element or one of another type is not copied. Its child stays in the list as newly
    // created, which keeps the later children at the same positions as in the source.
    if (element && element->IsBasedOn(cProfileEx::kSerId)) r(holder->m_p->Assign(element.get(), false, false));
  }
  return r.get();
}

void cProfileEx::ClearFields() noexcept {
  cProfile::ClearFields();
  // Removes the whole list of sub-profiles; they are not cleared one by one and kept.
  m_children.ClearFields();
  m_aReports.Destroy();
}

// Tells whether this profile or one of its direct children answers yes through Slot13. Deeper
// levels are not asked, because the children are called through Slot13 and not through this
// function. The record passed in must be a cProfileEx, as the cast does not test it.
bool __thiscall cProfileEx::Slot14(const cSerializable* self) noexcept {
  const auto* profile = static_cast<const cProfileEx*>(self);
  const auto answers = [](const cSerializable* record) {
    return static_cast<const varnel::ProfileTable*>(record->m_pTable)->Slot13(record);
  };
  if (answers(profile)) return true;
  for (const cSerObj<cProfileEx>& element : profile->m_children.m_aList)
    if (element && answers(element.get())) return true;
  return false;
}

result_t cTaskStatistics::CopyFrom(const cTaskStatistics& source) noexcept {
  varnel::CopyPlain(*this, source, &cTaskStatistics::m_aTask, &cTaskStatistics::m_aTask);
  return 0;
}

result_t cAVSPerformance::CopyFrom(const cAVSPerformance& source) noexcept {
  // The result is not looked at because the base copy consists of plain words and returns 0 in
  // every case.
  cTaskStatistics::CopyFrom(source);
  varnel::CopyPlain(*this, source, &cAVSPerformance::m_aPerformance, &cAVSPerformance::m_aPerformance);
  return 0;
}

result_t cAVSStatistics::CopyFrom(const cAVSStatistics& source) noexcept {
  cAVSPerformance::CopyFrom(source);
  // The word at 40 and the thirteen counters after it, 56 bytes in one run.
  varnel::CopyPlain(*this, source, &cAVSStatistics::m_nBasesState, &cAVSStatistics::m_aCounters);
  return 0;
}

// Adds counters 5, 6 and 7 of the source to those of this record; the other counters, the state
// and the inherited parts stay. With 10 here and 4 in the source, counter 5 becomes 14. Merging
// the same source twice counts it twice.
result_t cAVSStatistics::MergeFrom(const cAVSStatistics& source) noexcept {
  // Offsets 64, 68 and 72.
  for (int i = 5; i <= 7; ++i) m_aCounters[i] += source.m_aCounters[i];
  return 0;
}
