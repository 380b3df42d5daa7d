// The legacy records: their tables, the assignment rule, holders and vectors, defaults, and
// copies between the module's records and the reference runtime's own implementation.
#include <string>

#include "common/product_settings_records.h"
#include "common/report_event_records.h"
#include "common/scan_object_records.h"
#include "common/task_profile_records.h"
#include "fixtures/legacy_fixture.h"
#include "fixtures/legacy_slots.h"
#include "host/legacy/records.h"

namespace {

namespace slots = fixtures::legacy_slots;
using refhost::legacy::WordAt;

std::u16string Text(const cWideStr& s) { return std::u16string(s.view()); }
// A failed ASSERT leaves this helper but not the test that called it, which then runs on with the
// old text.
void SetText(cWideStr& s, const char16_t* text) { ASSERT_EQ(s.AssignText(text, varnel::kCodePageUtf16, 0), 0u); }

// A record created by the runtime, destroyed through the runtime at the end of the scope.
template <class T>
cSerObj<T> Create(std::uint32_t serId = T::kSerId) {
  cSerObj<T> holder;
  cSerializable* record = nullptr;
  // On failure the record stays null and the returned holder is empty, so tests that dereference
  // the result rely on this creation having worked.
  EXPECT_EQ(varnel::CreateSerializable(serId, &record), 0u);
  // The cast is unchecked: serId must name a record that really is a T, which the default argument
  // ensures.
  holder.m_p = static_cast<T*>(record);
  return holder;
}

using RecordTest = LegacyTest;

// A record of an id that the runtime does not know.
struct UnknownRecord : cSerializable {
  // Must remain an id without a runtime descriptor, because the Reinit check in
  // ClearingAndReinitialisation depends on it.
  static constexpr std::uint32_t kSerId = 0x7e570000;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  std::uint32_t m_n8 = 0;

  UnknownRecord() noexcept { UseTableOf<UnknownRecord>(); }
};

// The tables are called by their word positions, not through the module's own view of them.
TEST_F(RecordTest, TablesAnswerIdSizeAndBasesAtTheirWordPositions) {
  cTaskSettings settings;
  cTaskSchedule schedule;
  cProfileEx profile;
  cBLSettings product;
  cReportAACDetectObjectInfo aac;
  cODSSettings ods;
  const cSerializable base;
  // One row for each record, with the id and byte size its table must report. The sizes are those
  // of the 32-bit layout, where the bare cSerializable takes 8 bytes: the table pointer and the
  // header.
  const struct {
    const cSerializable* record;
    std::uint32_t id, size;
  } records[] = {{&settings, 0x200, 48},       {&schedule, 0xe2b80200, 112}, {&profile, 0x160e00, 608},
                 {&product, 0x220100, 1152},   {&aac, 0x768a5fe2, 552},      {&ods, 0xbf7e5000, 484},
                 {&base, 0xFFFFFFFF, 8}};
  for (const auto& r : records) {
    SCOPED_TRACE(testing::Message() << std::hex << r.id);
    // The slot helpers take a mutable record; the calls in this loop just ask questions.
    auto* record = const_cast<cSerializable*>(r.record);
    EXPECT_EQ(slots::SerId(record), r.id);
    EXPECT_EQ(slots::Size(record), r.size);
    EXPECT_EQ(slots::Sixth(record), 0u);
    // 0xFFFFFFFF is the id of cSerializable itself, the root that all these records share.
    EXPECT_TRUE(slots::IsBasedOn(record, 0xFFFFFFFF));
    EXPECT_EQ(slots::Pointer(record, slots::kEleventh), nullptr);
    EXPECT_EQ(slots::Pointer(record, slots::kTwelfth), nullptr);
    EXPECT_EQ(r.record->m_nHeader, 1u);
  }
  // An id check covers the whole chain of bases: cTaskSettings has the id 0x200 and also answers
  // to 0x600, which cTaskSchedule does not.
  EXPECT_TRUE(slots::IsBasedOn(&settings, 0x600));
  EXPECT_FALSE(slots::IsBasedOn(&schedule, 0x600));
  // The record's own id counts as a base too: 0x160e00 is cProfileEx itself, and 0x160c00 is
  // cProfileBase at the far end.
  for (std::uint32_t id : {0x160e00u, 0x160d00u, 0x160c00u}) EXPECT_TRUE(slots::IsBasedOn(&profile, id));
  for (std::uint32_t id : {0x63d69e6au, 0xf2400u, 0xf0400u, 0x161600u}) EXPECT_TRUE(slots::IsBasedOn(&aac, id));
  for (std::uint32_t id : {0xbf7f0300u, 0xf5100u, 0xf5200u, 0x200u, 0x600u}) EXPECT_TRUE(slots::IsBasedOn(&ods, id));
  EXPECT_FALSE(slots::IsBasedOn(&profile, 0x160a00));
  EXPECT_FALSE(slots::IsBasedOn(&base, 0x600));
  EXPECT_FALSE(slots::Thirteenth(&profile));

  // Assignment at the third word, copying at the fourth, clearing at the seventh.
  cProfileEx copy;
  ASSERT_EQ(profile.m_sName.AssignText(u"Updater", varnel::kCodePageUtf16, 0), 0u);
  EXPECT_EQ(slots::Assign(&copy, &profile), 0u);
  EXPECT_EQ(copy.m_sName.view(), u"Updater");
  // The last argument asks for a strict assignment. The same unrelated pair therefore gives a type
  // mismatch with 1, and with 0 a search for a shared base that finds none.
  EXPECT_EQ(slots::Assign(&copy, &schedule, 1), varnel::kTypeMismatch);
  EXPECT_EQ(slots::Assign(&copy, &schedule, 0), varnel::kNoCommonPart);
  // The target is a base of the source, so the copy takes just that part, which includes the name.
  cProfileBase part;
  EXPECT_EQ(slots::CopyTo(&profile, &part), 0u);
  EXPECT_EQ(part.m_sName.view(), u"Updater");
  slots::Clear(&copy);
  EXPECT_TRUE(copy.m_sName.empty());
  // The root alone does not count as a common part, although the profile is based on it.
  EXPECT_EQ(slots::Assign(const_cast<cSerializable*>(&base), &profile), varnel::kNoCommonPart);
}

// A record of another maker whose table is a plain array of words, laid out as a cProfileBase:
// the module reads it through the same positions.
struct ForeignProfileBase {
  void* const* table;
  std::uint32_t header = 1;
  std::uint32_t id = 7;
  std::uint32_t texts[9] = {};
  std::uint32_t words[8] = {};
};
static_assert(sizeof(ForeignProfileBase) == 80);

// The calling convention is written out because these functions are reached through untyped words,
// where the compiler cannot notice a mismatch.
std::uint32_t __cdecl ForeignSerId(const void*) { return 0x160c00; }
bool __cdecl ForeignIsBasedOn(const void*, std::uint32_t id) { return id == 0x160c00 || id == 0xFFFFFFFF; }
std::uint32_t __cdecl ForeignSize(const void*) { return 80; }
std::uint32_t __cdecl ForeignZero(const void*) { return 0; }

TEST_F(RecordTest, AForeignRecordIsReadAtTheSameWordPositions) {
  // The third and fourth words, assignment and copying, are null on purpose: reading from this
  // record must get by with its id, base check and size, and a call through either would crash.
  // The words after the sixth are null as well.
  void* const table[12] = {reinterpret_cast<void*>(&ForeignSerId), reinterpret_cast<void*>(&ForeignIsBasedOn),
                           nullptr,
                           nullptr,
                           reinterpret_cast<void*>(&ForeignSize),
                           reinterpret_cast<void*>(&ForeignZero)};
  ForeignProfileBase foreign;
  foreign.table = table;
  // The state lies at byte offset 68, which is index 5 of an array that starts at 48.
  foreign.words[(68 - 48) / 4] = PROFILE_STATE_RUNNING;
  const auto* record = reinterpret_cast<const cSerializable*>(&foreign);
  EXPECT_EQ(record->GetSerId(), 0x160c00u);
  EXPECT_EQ(record->GetSize(), 80u);
  EXPECT_TRUE(record->IsBasedOn(0x160c00));
  EXPECT_FALSE(record->IsBasedOn(0x160d00));

  cProfile profile(0);
  // The shared part is cProfileBase, so id and state arrive even though the target is a larger
  // record.
  EXPECT_EQ(profile.Assign(record), 0u);
  EXPECT_EQ(profile.m_nId, 7u);
  EXPECT_EQ(profile.m_nState, PROFILE_STATE_RUNNING);
  // Strict assignment wants the target's own kind, and a cProfileBase is not a cProfile.
  EXPECT_EQ(profile.Assign(record, true), varnel::kTypeMismatch);
  const cSerObj<cProfileBase> kept(record);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->m_nState, PROFILE_STATE_RUNNING);
}

// Two records that share a base exchange that base and nothing else. Here the shared part holds
// m_aPolicy, while m_n44 and m_a40 belong to one side each.
TEST_F(RecordTest, AssignmentCopiesTheLargestCommonPart) {
  cTaskSettings source;
  for (int i = 0; i < 8; ++i) source.m_aPolicy[i] = 10 + i;
  source.m_n44 = 99;
  cTaskSleepingMode target;
  // A marker in a field the source lacks, to show below that the assignment leaves it alone.
  target.m_a40[0] = 7;
  EXPECT_EQ(target.Assign(&source, true), varnel::kTypeMismatch);
  // The refused strict assignment must not have copied anything before it failed.
  EXPECT_EQ(target.m_aPolicy[0], 0u);
  EXPECT_EQ(target.Assign(&source), 0u);
  // 10 + 7, the last of the eight policies.
  EXPECT_EQ(target.m_aPolicy[7], 17u);
  EXPECT_EQ(target.m_a40[0], 7u);

  cTaskSettings back;
  EXPECT_EQ(target.CopyTo(&back), 0u);  // the destination's assignment from target
  EXPECT_EQ(back.m_aPolicy[3], 13u);
  // The 99 never reached target, which has no such field, so back keeps its default here.
  EXPECT_EQ(back.m_n44, 0u);

  cTaskRunAs unrelated;
  const cTaskSchedule schedule;
  // The same pair gives a different code in each mode: the strict check refuses the type before a
  // common part is looked for.
  EXPECT_EQ(unrelated.Assign(&schedule), varnel::kNoCommonPart);
  EXPECT_EQ(unrelated.Assign(&schedule, true), varnel::kTypeMismatch);
  EXPECT_EQ(unrelated.Assign(nullptr), varnel::kInvalidArgument);
}

TEST_F(RecordTest, VectorsReserveExactlyAndAssignElementByElement) {
  cVector<cTaskSleepingAppItem> apps;
  ASSERT_EQ(apps.Reserve(4), 0u);
  // Four items of 28 bytes each, with no spare room.
  EXPECT_EQ(heap().SizeOf(apps.m_pData), 112u);

  cVector<cWideStr> five, three;
  for (const char16_t* t : {u"a", u"b", u"c", u"d", u"e"}) SetText(*five.Append(), t);
  for (const char16_t* t : {u"x", u"y", u"z"}) SetText(*three.Append(), t);
  // Taken after both vectors are filled, so the difference below comes from the assignment alone.
  const std::size_t blocks = heap().LiveBlocks();
  ASSERT_EQ(five.assign(three), 0u);
  EXPECT_EQ(five.size(), 3u);
  EXPECT_EQ(Text(five[2]), u"z");
  // The first three elements reuse their text blocks for the new letters, and the array itself
  // stays.
  EXPECT_EQ(heap().LiveBlocks(), blocks - 2);  // the texts of the last two
  // An empty source is valid and empties the target.
  ASSERT_EQ(three.assign(cVector<cWideStr>()), 0u);
  EXPECT_TRUE(three.empty());
}

// Running out of memory inside a nested member must surface as the result of the whole assignment.
TEST_F(RecordTest, AFailedMemberCopyIsReported) {
  cBLSettings source;
  SetText(source.m_s228, u"first");
  SetText(source.m_s240, u"second");
  SetText(source.m_s256, u"third");
  // The source holds three texts that need memory, so failing the first, second and third
  // allocation in turn hits a different point of the copy each time.
  for (std::uint32_t n = 1; n <= 3; ++n) {
    cBLSettings target;
    // Armed after target is built, so that allocations made by its constructor are not counted.
    heap().failures().FailNth(n);
    EXPECT_EQ(target.Assign(&source), varnel::kOutOfMemory) << "allocation " << n;
    // Must be switched off before the next round constructs its target.
    heap().failures().Stop();
  }
  cProfileEx parent;
  cSerObj<cProfileEx> child = Create<cProfileEx>();
  *parent.m_children.m_aList.Append() = std::move(child);
  cProfileEx copy;
  heap().failures().FailNth(1);  // the growth of the sub-profile list
  EXPECT_EQ(copy.Assign(&parent), varnel::kOutOfMemory);
}

TEST_F(RecordTest, ProfileFlagsAndDefaults) {
  const cProfile profile(0x1f3);
  // The values here fit the bits 0x300 of the constructor's argument: 0x1f3 gives 0x100, and the
  // 0x397 of a default cProfileEx gives 0x300. The configuration keeps the argument whole.
  EXPECT_EQ(profile.m_nProfileFlags, 0x100u);
  EXPECT_EQ(profile.m_cfg.m_nFlags, 0x1f3u);
  EXPECT_EQ(profile.m_nId, 0xFFFFFFFFu);
  EXPECT_EQ(profile.m_nKind, 0xFFFFFFFFu);
  EXPECT_EQ(profile.m_cfg.m_n56, 1u);
  EXPECT_EQ(profile.m_cfg.m_schedule.m_n100, 3u);
  EXPECT_EQ(profile.m_cfg.m_schedule.m_w22, 1u);
  EXPECT_EQ(profile.m_cfg.m_scheduleV2.m_record.m_n52, 3u);
  const cProfileEx ex;
  EXPECT_EQ(ex.m_nProfileFlags, 0x300u);
  EXPECT_EQ(ex.m_cfg.m_nFlags, 0x397u);
  // The record is passed twice: once to find the function in its table, once as the object the
  // function is called on.
  EXPECT_FALSE(slots::At<bool(__thiscall*)(const void*)>(&ex, slots::kFourteenth)(&ex));
}

// A copied sub-profile is created with flags inherited from its new parent (the parent's
// configuration flags OR its profile flags) and then takes its source's record whole, flags
// included; only a sub-profile whose source is no cProfileEx keeps the inherited flags. Every
// flag word here differs from the runtime's defaults (0x300 and 0x397).
TEST_F(RecordTest, ExtendedProfileCopyCreatesItsSubProfilesAnew) {
  cProfileEx source;
  source.m_nProfileFlags = 0x100;
  source.m_cfg.m_nFlags = 0x0f3;  // inherited: 0x1f3, profile flags 0x100
  SetText(source.m_sName, u"Protection");
  const struct {
    const char16_t* name;
    std::uint32_t profileFlags, cfgFlags;
  } children[] = {{u"File_Monitoring", 0x200, 0x211}, {u"Web_Monitoring", 0, 0x005}};
  for (const auto& c : children) {
    cSerObj<cProfileEx> child = Create<cProfileEx>();
    SetText(child->m_sName, c.name);
    child->m_nProfileFlags = c.profileFlags;
    child->m_cfg.m_nFlags = c.cfgFlags;
    *source.m_children.m_aList.Append() = std::move(child);
  }
  // A sub-profile that is no cProfileEx, and an empty holder.
  cSerObj<cProfileEx> plain;
  // This record is a plain cProfileBase held under the wrong static type. No cProfileEx member may
  // be read through the holder, since the record is smaller than that; its kind must be asked
  // through the table.
  cSerializable* base = nullptr;
  ASSERT_EQ(varnel::CreateSerializable(0x160c00, &base), 0u);
  plain.m_p = static_cast<cProfileEx*>(base);
  *source.m_children.m_aList.Append() = std::move(plain);
  // Appends a holder and leaves it empty, as the fourth child.
  source.m_children.m_aList.Append();
  SetText(source.m_aReports.Append()->m_s8, u"report");

  cProfileEx copy;
  ASSERT_EQ(copy.Assign(&source), 0u);
  // Two full sub-profiles, the plain one and the empty holder: none is dropped.
  ASSERT_EQ(copy.m_children.m_aList.size(), 4u);
  EXPECT_EQ(Text(copy.m_sName), u"Protection");
  EXPECT_EQ(Text(copy.m_aReports[0].m_s8), u"report");
  EXPECT_EQ(copy.m_nProfileFlags, 0x100u);
  EXPECT_EQ(copy.m_cfg.m_nFlags, 0x0f3u);
  for (std::uint32_t i = 0; i < 2; ++i) {
    const cProfileEx* child = copy.m_children.m_aList[i].get();
    ASSERT_NE(child, nullptr);
    // A separate record, not a second pointer to the source's child.
    EXPECT_NE(child, source.m_children.m_aList[i].get());
    EXPECT_EQ(child->GetSerId(), cProfileEx::kSerId);
    EXPECT_EQ(child->m_sName.view(), children[i].name);
    EXPECT_EQ(child->m_nProfileFlags, children[i].profileFlags) << i;
    EXPECT_EQ(child->m_cfg.m_nFlags, children[i].cfgFlags) << i;
  }
  // For the plain record and the empty holder the copy still creates a cProfileEx. Having nothing
  // to take over, it keeps the inherited flags: 0x0f3 | 0x100 = 0x1f3 for the configuration, and
  // from that 0x100 for the profile.
  for (std::uint32_t i = 2; i < 4; ++i) {
    const cProfileEx* child = copy.m_children.m_aList[i].get();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetSerId(), cProfileEx::kSerId);
    EXPECT_TRUE(child->m_sName.empty());
    EXPECT_EQ(child->m_nProfileFlags, 0x100u) << i;
    EXPECT_EQ(child->m_cfg.m_nFlags, 0x1f3u) << i;
  }
}

TEST_F(RecordTest, ClearingAndReinitialisation) {
  cTaskReportDsc report;
  SetText(report.m_s8, u"one");
  SetText(report.m_s20, u"two");
  SetText(report.m_s32, u"three");
  *report.m_a48.Append() = 5;
  report.Clear();
  EXPECT_TRUE(report.m_s8.empty());
  EXPECT_TRUE(report.m_s20.empty());
  // Clear does not touch this text, unlike the two before it.
  EXPECT_EQ(Text(report.m_s32), u"three");
  // Cleared means all ones for this field, not zero.
  EXPECT_EQ(report.m_n44, 0xFFFFFFFFu);
  EXPECT_TRUE(report.m_a48.empty());

  cProfile profile(0x397);
  SetText(profile.m_sName, u"Updater");
  profile.m_nState = PROFILE_STATE_RUNNING;
  profile.m_cfg.m_bEnabled = 1;
  // Clearing must reach the nested configuration as well as the profile's own fields.
  profile.Clear();
  EXPECT_TRUE(profile.m_sName.empty());
  EXPECT_EQ(profile.m_nState, 0u);
  EXPECT_EQ(profile.m_cfg.m_bEnabled, 0u);

  cProfileBase base;
  base.m_nId = 7;
  SetText(base.m_sType, u"ods");
  // A header value that differs from the usual 1, to show that Reinit restores the fields after it
  // and leaves the header itself.
  base.m_nHeader = 5;
  ASSERT_EQ(base.Reinit(), 0u);  // through the runtime's descriptor of 0x160c00
  // Back to the default of a new record, which is not zero.
  EXPECT_EQ(base.m_nId, 0xFFFFFFFFu);
  EXPECT_TRUE(base.m_sType.empty());
  EXPECT_EQ(base.m_nHeader, 5u);
  UnknownRecord unknown;  // the runtime has no descriptor of it: nothing happens
  unknown.m_n8 = 3;
  EXPECT_EQ(unknown.Reinit(), 0u);
  EXPECT_EQ(unknown.m_n8, 3u);
}

TEST_F(RecordTest, StatisticsMergeAddsTheirCounters) {
  cAVSStatistics statistics;
  EXPECT_EQ(statistics.m_aTask[2], 0xFFFFFFFFu);
  EXPECT_EQ(statistics.m_nBasesState, 0u);
  EXPECT_EQ(statistics.m_aCounters[8], 0xFFFFFFFFu);  // offset 76
  cAVSStatistics source;
  // The counters start at offset 44, so index 5 lies at 44 + 20 = 64.
  source.m_aCounters[5] = 5;  // offset 64
  source.m_aCounters[0] = 9;
  // The third argument asks for merging. The assignment runs twice because one run could not tell
  // adding from copying: 5 + 5 = 10.
  ASSERT_EQ(statistics.Assign(&source, false, true), 0u);
  ASSERT_EQ(statistics.Assign(&source, false, true), 0u);
  EXPECT_EQ(statistics.m_aCounters[5], 10u);
  // The source holds 9 here, yet the target stays at 0: merging does not cover this counter.
  EXPECT_EQ(statistics.m_aCounters[0], 0u);
  cAVSPerformance performance;
  performance.m_aPerformance[0] = 4;
  // A plain assignment from a record that shares the performance part replaces that part and
  // leaves the merged counters alone.
  ASSERT_EQ(statistics.Assign(&performance), 0u);
  EXPECT_EQ(statistics.m_aPerformance[0], 4u);
  EXPECT_EQ(statistics.m_aCounters[5], 10u);
}

TEST_F(RecordTest, ProductSettingsDefaults) {
  const cBLSettings settings;
  EXPECT_EQ(settings.m_n44, 1u);
  // The indexes are derived from byte offsets: the array begins at 48, so offset 140 is index 23
  // and offset 160 is index 28.
  EXPECT_EQ(settings.m_a48[(140 - 48) / 4], 1u);
  EXPECT_EQ(settings.m_a48[(160 - 48) / 4], 1800u);
  EXPECT_EQ(Text(settings.m_passwordProtection.m_s40), u"QOAdmin");
  EXPECT_EQ(settings.m_passwordProtection.m_nState, 0x8000283fu);
  EXPECT_EQ(settings.m_removableDrivesScan.m_bShowScanTask, 1u);
  // One 64-bit field with 1 in its low half and all ones in its high half.
  EXPECT_EQ(settings.m_n552, 0xFFFFFFFF00000001ull);
  EXPECT_EQ(settings.m_proxySettings.m_w64, 80u);
  EXPECT_EQ(Text(settings.m_s700), u"6.0.0.0");
  EXPECT_EQ(settings.m_reportSettings.m_a40[7], 1095u);
  // Offset 1056 in an array that begins at 1020 is index 9.
  EXPECT_EQ(settings.m_a1020[(1056 - 1020) / 4], 10000u);
  EXPECT_EQ(settings.m_bManageKind4Tasks, 0u);
  EXPECT_EQ(settings.m_productState.m_warnings.m_aWarnings[6], 1u);
  EXPECT_EQ(settings.m_notifySettings.m_set.m_aFlags[2], 1u);
  EXPECT_EQ(settings.m_notifySettings.m_set.m_aFlags[3], 0u);
}

TEST_F(RecordTest, DefaultNotificationList) {
  const cBLSettings settings;
  const auto& components = settings.m_notifySettings.m_aComponents;
  ASSERT_EQ(components.size(), 22u);
  // The capacity is checked along with the size, since the list is reserved for more entries than
  // it gets.
  EXPECT_EQ(components.capacity(), 30u);
  // The order is part of the expected default and does not follow the numeric value.
  const std::uint32_t order[] = {0x0, 0x1,  0x2,  0x4,  0xb,  0x2a, 0x2b, 0x2c, 0x26, 0x2d, 0x10,
                                 0x7, 0x20, 0x21, 0x22, 0x80, 0x81, 0x24, 0x8a, 0x29, 0x2e, 0x8b};
  // Summed over every component and severity, so one missing event anywhere in the list shows up
  // in the total.
  std::uint32_t events = 0;
  for (std::uint32_t i = 0; i < 22; ++i) {
    EXPECT_EQ(components[i].m_nComponent, order[i]);
    for (const auto& severity : components[i].m_aSeverities) events += severity.m_aEvents.size();
  }
  EXPECT_EQ(events, 330u);
  const auto& first = components[0].m_aSeverities;
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first.capacity(), 6u);
  // Events for each severity of the first component, 47 of the 330 in all.
  const std::uint32_t counts[] = {8, 1, 22, 16};
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(first[i].m_nSeverity, i + 1);
    EXPECT_EQ(first[i].m_aEvents.size(), counts[i]);
    // Each event list reserves 50 entries, however few it holds; the second one has a single
    // event.
    EXPECT_EQ(first[i].m_aEvents.capacity(), 50u);
  }
  // Prints the four flags lowest bit first, so 7 reads 1110 and 3 reads 1100.
  const auto flags = [](const cBLNotifySettingsPerId_ZEL& e) {
    const auto& f = e.m_set.m_aFlags;
    return std::to_string(f[0]) + std::to_string(f[1]) + std::to_string(f[2]) + std::to_string(f[3]);
  };
  // Index 15 is the last of the 16 events of severity 4.
  const cBLNotifySettingsPerId_ZEL& last = first[3].m_aEvents[15];
  EXPECT_EQ(last.m_nEventId, 0x7e8u);
  EXPECT_EQ(last.m_nComponent, 0u);
  EXPECT_EQ(last.m_nSeverity, 4u);
  EXPECT_EQ(flags(last), "1110");                                         // flags 7
  EXPECT_EQ(flags(first[0].m_aEvents[0]), "1100");                        // 0xc9, flags 3
  EXPECT_EQ(flags(components[1].m_aSeverities[2].m_aEvents[0]), "0000");  // 0x12d, flags 0
}

TEST_F(RecordTest, SettingsCopyReplacesTheNotificationList) {
  cBLSettings source;
  // Sets the source apart from the defaults; without it a target that rebuilt its default list
  // would pass too.
  source.m_notifySettings.m_aComponents[0].m_aSeverities[0].m_aEvents[0].m_nEventId = 0x1234;
  cBLSettings target;
  // With the list gone, the copy has to allocate all of it again, which the growing block count
  // below confirms.
  target.m_notifySettings.m_aComponents.Destroy();
  target.m_n1144 = 1;
  const std::size_t blocks = heap().LiveBlocks();
  ASSERT_EQ(target.Assign(&source), 0u);
  EXPECT_GT(heap().LiveBlocks(), blocks);
  ASSERT_EQ(target.m_notifySettings.m_aComponents.size(), 22u);
  EXPECT_EQ(target.m_notifySettings.m_aComponents[0].m_aSeverities[0].m_aEvents[0].m_nEventId, 0x1234u);
  // The source's default replaces the 1 set above.
  EXPECT_EQ(target.m_n1144, 0u);
  EXPECT_EQ(Text(target.m_passwordProtection.m_s40), u"QOAdmin");
}

TEST_F(RecordTest, HoldersCopyThroughTheRuntime) {
  cProfile profile(0x397);
  SetText(profile.m_sName, u"Product");
  // The holder makes its own record of its declared type. A cProfile goes in, and the copy is a
  // cProfileBase with the id 0x160c00.
  cSerObj<cProfileBase> copy(&profile);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetSerId(), 0x160c00u);
  EXPECT_EQ(Text(copy->m_sName), u"Product");
  const cTaskSchedule schedule;
  // Without a common part there is nothing to hold, so the holder ends up empty.
  const cSerObj<cProfileBase> none(&schedule);
  EXPECT_FALSE(none);
  EXPECT_FALSE(copy.assign(&schedule));
  // A refused assignment must leave the earlier copy in place.
  EXPECT_TRUE(copy);

  cSerObj<> any;
  // The type argument is the root, so the wanted kind has to be given by its id.
  cSerObj<> source = Create<cSerializable>(0x220100);
  ASSERT_TRUE(any.Assign(source));
  // A holder of the root type keeps the source's full kind and does not cut it down to
  // cSerializable.
  EXPECT_EQ(any->GetSerId(), 0x220100u);
  EXPECT_NE(any.get(), source.get());
  const cSerObj<> empty;
  // Assigning an empty holder counts as success and empties the target.
  EXPECT_TRUE(any.Assign(empty));
  EXPECT_FALSE(any);
}

TEST_F(RecordTest, FrameworkScheduleIsReachedThroughSlotsElevenAndTwelve) {
  cTaskScheduleV2 record;
  EXPECT_EQ(slots::SerId(&record), 0x6444d279u);
  EXPECT_EQ(slots::Size(&record), 136u);
  // Both slots lead to the embedded record, not to the wrapper around it.
  EXPECT_EQ(slots::Pointer(&record, slots::kEleventh), &record.m_record);
  EXPECT_EQ(slots::Pointer(&record, slots::kTwelfth), &record.m_record);
  // A null object must give null, not null plus the offset of the embedded record.
  EXPECT_EQ(slots::At<void*(__thiscall*)(void*)>(&record, slots::kEleventh)(nullptr), nullptr);
  record.m_record.m_s64 = u"every day";
  cTaskScheduleV2 copy;
  ASSERT_EQ(copy.Assign(&record), 0u);
  EXPECT_EQ(copy.m_record.m_s64.view(), u"every day");
  const cProfileBase other;
  // Records without an embedded framework record answer null in this slot.
  EXPECT_EQ(slots::Pointer(const_cast<cProfileBase*>(&other), slots::kEleventh), nullptr);
}

// The module's records and the runtime's own implementation of the same ids must agree on every
// offset: a copy there and back keeps every field.
TEST_F(RecordTest, ModuleAndRuntimeLayoutsAgree) {
  cProfileEx profile;
  profile.m_nId = 11;
  SetText(profile.m_sType, u"ods");
  SetText(profile.m_sName, u"Scan_My_Computer");
  SetText(profile.m_sTitle, u"title");
  profile.m_nState = PROFILE_STATE_PAUSED;
  profile.m_cfg.m_bEnabled = 1;
  profile.m_cfg.m_schedule.m_nMode = 2;
  profile.m_cfg.m_schedule.m_w22 = 9;
  SetText(profile.m_cfg.m_runAs.m_s24, u"account");
  SetText(profile.m_cfg.m_sleepingMode.m_aApps.Append()->m_s12, u"game.exe");
  profile.m_cfg.m_scheduleV2.m_record.m_s96 = u"framework text";
  SetText(profile.m_s564, u"last");
  // The value is the element's own byte offset, 548 + 3 * 4, which makes a shifted field easy to
  // recognise. Some values below follow the same pattern.
  profile.m_a548[3] = 560;
  cTaskReportDsc* report = profile.m_aReports.Append();
  SetText(report->m_s32, u"dsc");
  *report->m_a48.Append() = 48;

  cSerializable* runtimeCopy = nullptr;
  ASSERT_EQ(varnel::CopySerializable(&runtimeCopy, &profile), 0u);
  ASSERT_NE(runtimeCopy->m_pTable, profile.m_pTable);  // the runtime's own record
  // Reads the runtime's record by byte offset, without the module's member names: 68 is the state,
  // 128 the enabled flag and 156 the schedule mode. A layout error that cancels out on the way
  // back would still show here.
  EXPECT_EQ(WordAt(runtimeCopy, 68), PROFILE_STATE_PAUSED);
  EXPECT_EQ(WordAt(runtimeCopy, 128), 1u);
  EXPECT_EQ(WordAt(runtimeCopy, 156), 2u);

  cProfileEx back;
  ASSERT_EQ(back.Assign(runtimeCopy), 0u);
  // Destroyed before the checks, so the texts compared below must belong to back itself. The
  // record came from the runtime and has to be freed there.
  varnel::DestroySerializable(runtimeCopy);
  EXPECT_EQ(back.m_nId, 11u);
  EXPECT_EQ(Text(back.m_sName), u"Scan_My_Computer");
  EXPECT_EQ(Text(back.m_sTitle), u"title");
  EXPECT_EQ(back.m_cfg.m_schedule.m_w22, 9u);
  EXPECT_EQ(Text(back.m_cfg.m_runAs.m_s24), u"account");
  ASSERT_EQ(back.m_cfg.m_sleepingMode.m_aApps.size(), 1u);
  EXPECT_EQ(Text(back.m_cfg.m_sleepingMode.m_aApps[0].m_s12), u"game.exe");
  EXPECT_EQ(back.m_cfg.m_scheduleV2.m_record.m_s96.view(), u"framework text");
  EXPECT_EQ(Text(back.m_s564), u"last");
  EXPECT_EQ(back.m_a548[3], 560u);
  ASSERT_EQ(back.m_aReports.size(), 1u);
  EXPECT_EQ(Text(back.m_aReports[0].m_s32), u"dsc");
  EXPECT_EQ(back.m_aReports[0].m_a48[0], 48u);

  cBLSettings settings;
  settings.m_bShowNamedTasks = 0;
  settings.m_n1144 = 1;
  SetText(settings.m_proxySettings.m_s120, u"proxy");
  settings.m_proxySettings.m_w132 = 132;
  SetText(settings.m_passwordProtection.m_aAllowedAreas.Append()->m_s8, u"area");
  settings.m_a900[15] = 0x5a;
  cSerializable* runtimeSettings = nullptr;
  ASSERT_EQ(varnel::CopySerializable(&runtimeSettings, &settings), 0u);
  // Offset 1008 is m_bShowNamedTasks, set to 0 above.
  EXPECT_EQ(WordAt(runtimeSettings, 1008), 0u);
  EXPECT_EQ(WordAt(runtimeSettings, 488), 1u);
  cBLSettings settingsBack;
  ASSERT_EQ(settingsBack.Assign(runtimeSettings), 0u);
  varnel::DestroySerializable(runtimeSettings);
  EXPECT_EQ(settingsBack.m_n1144, 1u);
  EXPECT_EQ(Text(settingsBack.m_proxySettings.m_s120), u"proxy");
  EXPECT_EQ(settingsBack.m_proxySettings.m_w132, 132u);
  EXPECT_EQ(Text(settingsBack.m_passwordProtection.m_aAllowedAreas[0].m_s8), u"area");
  EXPECT_EQ(settingsBack.m_a900[15], 0x5a);
  EXPECT_EQ(settingsBack.m_notifySettings.m_aComponents.size(), 22u);
}

// The run-time parameters follow the family's rule against other kinds and keep their two words
// through the runtime's own copy.
TEST_F(RecordTest, OdsRuntimeParams) {
  cODSRuntimeParams params;
  EXPECT_EQ(params.GetSerId(), 0xbf7e0700u);
  EXPECT_TRUE(params.IsBasedOn(0xFFFFFFFF));
  EXPECT_FALSE(params.IsBasedOn(0xf1100));
  // The 8 bytes of the root plus two words; the mode is the second word, at offset 12.
  EXPECT_EQ(params.GetSize(), 16u);
  EXPECT_EQ(params.m_nMode, 1u);
  params.m_nEnabled = 1;
  params.m_nMode = 4;
  const cScanObject other;
  // Strict and plain assignment fail with different codes, given here as plain numbers.
  EXPECT_EQ(params.Assign(&other, true), 0x800000c0u);
  EXPECT_EQ(params.Assign(&other, false), 0x8000005du);
  // Neither refused assignment may change the target.
  EXPECT_EQ(params.m_nMode, 4u);

  cSerializable* runtimeCopy = nullptr;
  ASSERT_EQ(varnel::CopySerializable(&runtimeCopy, &params), 0u);
  // Checks the copy's raw word before the way back, so that the offset itself is tested.
  EXPECT_EQ(WordAt(runtimeCopy, 12), 4u);
  cODSRuntimeParams back;
  ASSERT_EQ(back.Assign(runtimeCopy), 0u);
  varnel::DestroySerializable(runtimeCopy);
  EXPECT_EQ(back.m_nEnabled, 1u);
  EXPECT_EQ(back.m_nMode, 4u);
}

TEST_F(RecordTest, ReportEventRecords) {
  const cTaskHeader header;
  for (std::uint32_t id : header.m_aIds) EXPECT_EQ(id, 0xFFFFFFFFu);
  EXPECT_TRUE(header.m_s28.empty() && header.m_s40.empty());
  const cRemoteDetectObjectInfo remoteDefaults;
  EXPECT_EQ(remoteDefaults.m_a56[2], 1u);
  EXPECT_EQ(remoteDefaults.m_a56[3], 0xFFFFFFFFu);
  EXPECT_EQ(cEntAppControlEvent().m_n72, 0xFFFFFFFFu);

  cRemoteDetectObjectInfo remote;
  SetText(remote.m_s408, u"remote");
  SetText(remote.m_s88, u"detect");
  *remote.m_a248.Append() = 0xAB;
  cReportAACDetectObjectInfo aac;
  // The text here and the number after it lie outside the part shared with the source, so they
  // must survive the assignment.
  SetText(aac.m_aTexts452[7], u"kept");
  aac.m_n448 = 448;
  EXPECT_EQ(aac.Assign(&remote, true), varnel::kTypeMismatch);
  // The strict refusal comes before any text is copied.
  EXPECT_TRUE(aac.m_s408.empty());
  ASSERT_EQ(aac.Assign(&remote), 0u);
  EXPECT_EQ(Text(aac.m_s408), u"remote");
  EXPECT_EQ(Text(aac.m_s88), u"detect");
  EXPECT_EQ(aac.m_a248[0], 0xAB);
  EXPECT_EQ(Text(aac.m_aTexts452[7]), u"kept");
  EXPECT_EQ(aac.m_n448, 448u);

  cWebControlReportEvent web;
  for (const char16_t* t : {u"a", u"b"}) SetText(*web.m_aLists132[2].Append(), t);
  cWebControlReportEvent webCopy;
  ASSERT_EQ(webCopy.Assign(&web), 0u);
  ASSERT_EQ(webCopy.m_aLists132[2].size(), 2u);
  EXPECT_EQ(Text(webCopy.m_aLists132[2][1]), u"b");
  // Equal text in different blocks: sharing one would free it twice.
  EXPECT_NE(webCopy.m_aLists132[2][1].m_pData, web.m_aLists132[2][1].m_pData);
  EXPECT_EQ(cDeviceControlEvent().Assign(&web), 0u);  // the common task header part

  cDcDeviceInfo device;
  SetText(device.m_aTexts16[5], u"USB");
  // Tests the copy constructor, whereas the records above are copied through Assign.
  const cDcDeviceInfo deviceCopy(device);
  EXPECT_EQ(Text(deviceCopy.m_aTexts16[5]), u"USB");
}

TEST_F(RecordTest, ScanObjectRecords) {
  const cODSSettings ods;
  EXPECT_EQ(ods.m_a84[2], 9216u);
  EXPECT_EQ(ods.m_n292, 1000u);
  EXPECT_EQ(ods.m_n480, 0xFFFFFFFFu);
  EXPECT_EQ(ods.m_scanBase.m_aWords[2], 1u);
  EXPECT_EQ(ods.m_b324[0], 1u);
  EXPECT_EQ(ods.m_a412[15], 1u);
  EXPECT_EQ(cScanObject().m_n68, 1u);
  cProfileAction action;
  EXPECT_EQ(action.m_aIds[3], 0xFFFFFFFFu);

  cScanObjects five;
  // The two lists fill different texts, paths here and converted paths in the next, so the result
  // shows both what was brought in and what was emptied.
  for (int i = 0; i < 5; ++i) SetText(five.m_aScanObjects.Append()->m_sPath, u"C:\\five");
  cScanObjects three;
  for (int i = 0; i < 3; ++i) SetText(three.m_aScanObjects.Append()->m_sConvertedPath, u"D:\\three");
  const std::size_t blocks = heap().LiveBlocks();
  ASSERT_EQ(five.Assign(&three), 0u);
  ASSERT_EQ(five.m_aScanObjects.size(), 3u);
  EXPECT_EQ(Text(five.m_aScanObjects[2].m_sConvertedPath), u"D:\\three");
  // The source's path is empty, and that replaces the old text as well.
  EXPECT_TRUE(five.m_aScanObjects[2].m_sPath.empty());
  // Three converted paths in; the paths of the two surplus objects out (the others keep their
  // emptied blocks).
  EXPECT_EQ(heap().LiveBlocks(), blocks + 3 - 2);

  cProtectionSettings protection;
  protection.m_n292 = 5;
  // The protection settings are a common part without the object list, so the number changes and
  // the three objects remain.
  ASSERT_EQ(three.Assign(&protection), 0u);
  EXPECT_EQ(three.m_n292, 5u);
  EXPECT_EQ(three.m_aScanObjects.size(), 3u);  // the lists stay

  // The list sits one level deeper here, inside an embedded record, and must be copied along with
  // it.
  cAskScanObjects ask;
  SetText(ask.m_scanObjects.m_aScanObjects.Append()->m_sPath, u"E:\\");
  cAskScanObjects askCopy;
  ASSERT_EQ(askCopy.Assign(&ask), 0u);
  EXPECT_EQ(Text(askCopy.m_scanObjects.m_aScanObjects[0].m_sPath), u"E:\\");
}

}  // namespace
