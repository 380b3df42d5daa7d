// The reference runtime's operation tables called by their word positions, written as plain
// numbers: its records, the descriptors' factories, the root's and the common table, the task
// manager's and the string object's own tables.
#include <cstring>
#include <string>

#include "common/task_profile_records.h"
#include "fixtures/legacy_fixture.h"
#include "fixtures/legacy_slots.h"
#include "host/legacy/records.h"

namespace {

namespace slots = fixtures::legacy_slots;
using refhost::legacy::RecordRegistry;
using refhost::legacy::WordAt;

// Three uses here: the base id of a layout without a base, an id that every record says it is
// based on, and the value a fresh profile holds at 8.
constexpr std::uint32_t kAll = 0xFFFFFFFF;
// The one layout whose 11th and 12th operations are expected to return a pointer instead of null.
constexpr std::uint32_t kFrameworkSchedule = 0x6444d279;
constexpr std::uint32_t kProfile = 0x160d00;

using Tables = LegacyTest;

// Word n of an object's own table (word 0 of the handle) or of its common table (word 1).
template <class F>
F Own(VarnelObject object, int index) {
  return slots::At<F>(object, index);
}
template <class F>
F CommonAt(VarnelObject object, int index) {
  // Words are four bytes here, so moving the handle on by 4 makes its second word the table word
  // that At looks up.
  return slots::At<F>(reinterpret_cast<char*>(object) + 4, index);
}
// Operations of the common table take this address as their first argument, while those of an
// object's own table take the handle itself.
void* CommonPart(VarnelObject object) { return reinterpret_cast<char*>(object) + 4; }

TEST_F(Tables, EveryRuntimeRecordAnswersAtItsWordPositions) {
  const RecordRegistry& records = RecordRegistry::Process();
  for (const refhost::legacy::RecordLayout& layout : refhost::legacy::RuntimeRecordLayouts()) {
    SCOPED_TRACE(layout.name);
    cSerializable* record = nullptr;
    cSerializable* other = nullptr;
    // Two records of each layout are needed, one as the source of the copies and one as their
    // target.
    ASSERT_EQ(records.Create(layout.id, &record), 0u);
    ASSERT_EQ(records.Create(layout.id, &other), 0u);
    EXPECT_EQ(slots::SerId(record), layout.id);
    EXPECT_TRUE(slots::IsBasedOn(record, kAll));
    EXPECT_TRUE(slots::IsBasedOn(record, layout.id));
    // A layout without a base carries kAll, which has been tested above for every record.
    if (layout.baseId != kAll) {
      EXPECT_TRUE(slots::IsBasedOn(record, layout.baseId));
    }
    // An id outside the layouts, so an IsBasedOn that says yes to everything fails here.
    EXPECT_FALSE(slots::IsBasedOn(record, 0x7e570000));
    EXPECT_EQ(slots::Size(record), layout.size);
    EXPECT_EQ(slots::Sixth(record), 0u);
    // For the schedule the pointer lies inside the record itself, 8 bytes from its start, so it is
    // valid only as long as the record.
    char* const embedded = layout.id == kFrameworkSchedule ? reinterpret_cast<char*>(record) + 8 : nullptr;
    EXPECT_EQ(slots::Pointer(record, slots::kEleventh), embedded);
    EXPECT_EQ(slots::Pointer(record, slots::kTwelfth), embedded);
    // Only layouts with extra slots have a 13th operation; for the others this would call whatever
    // follows their table.
    if (layout.extraSlots >= 1) {
      EXPECT_FALSE(slots::Thirteenth(record));
    }
    // Assign names the target first and CopyTo the source first, so both lines copy record into
    // other.
    EXPECT_EQ(slots::Assign(other, record), 0u);
    EXPECT_EQ(slots::CopyTo(record, other), 0u);
    // The target is emptied and set up again before Destroy, which must accept a record that has
    // been through both.
    slots::Clear(other);
    EXPECT_EQ(slots::Reinit(other), 0u);
    EXPECT_EQ(records.Destroy(other), 0u);
    EXPECT_EQ(records.Destroy(record), 0u);
  }
}

TEST_F(Tables, AssignmentAtTheThirdWordKeepsTheLegacyRule) {
  const RecordRegistry& records = RecordRegistry::Process();
  cSerializable* profile = nullptr;
  cSerializable* schedule = nullptr;
  ASSERT_EQ(records.Create(kProfile, &profile), 0u);
  ASSERT_EQ(records.Create(0xe2b80200, &schedule), 0u);
  // The same mismatch gives two codes, chosen by the last argument: 0x800000c0 for 1 and
  // 0x8000005d for 0. CopyTo with 0 agrees with Assign, its operands being the other way round.
  EXPECT_EQ(slots::Assign(profile, schedule, 1), 0x800000c0u);
  EXPECT_EQ(slots::Assign(profile, schedule, 0), 0x8000005du);
  EXPECT_EQ(slots::CopyTo(schedule, profile, 0), 0x8000005du);
  records.Destroy(schedule);
  records.Destroy(profile);
}

TEST_F(Tables, DescriptorsLeadToFactoriesThatBuildAndDestroyInPlace) {
  const VarnelObject root = g_root;
  const auto find = Own<std::uint32_t(__cdecl*)(VarnelObject, const void**, std::uint32_t)>(root, 2);
  const void* descriptor = nullptr;
  ASSERT_EQ(find(root, &descriptor, kProfile), 0u);
  ASSERT_NE(descriptor, nullptr);
  // The descriptor starts with the record's id and its size in bytes; 576 is also the size of the
  // storage prepared below.
  EXPECT_EQ(static_cast<const std::uint32_t*>(descriptor)[0], kProfile);
  EXPECT_EQ(static_cast<const std::uint32_t*>(descriptor)[1], 576u);
  void* const factory = static_cast<void* const*>(descriptor)[slots::kDescriptorFactory];
  // The caller owns this storage; the factory only builds and ends a record in it. It starts
  // zeroed, so the 0xFFFFFFFF checked below can come only from construct.
  alignas(8) char place[576] = {};
  const auto construct = slots::At<std::uint32_t(__cdecl*)(void*, void*, std::uint32_t)>(factory, slots::kFactoryConstruct);
  const auto destroy = slots::At<void(__cdecl*)(void*, void*)>(factory, slots::kFactoryDestroy);
  ASSERT_EQ(construct(factory, place, 0), 0u);
  EXPECT_EQ(slots::SerId(place), kProfile);
  EXPECT_EQ(WordAt(reinterpret_cast<cSerializable*>(place), 8), kAll);  // the id's default
  destroy(factory, place);
}

// The ordinals in the comments count from one and the indexes from zero: the 4th operation is read
// with index 3, and ObjHeapFree, the 10th, with 9.
TEST_F(Tables, TheRootsOwnAndCommonTablesAtTheirPositions) {
  const VarnelObject root = g_root;
  // Root: CreateSerializable 4th, DestroySerializable 5th, CopySerializable 6th.
  const auto create = Own<std::uint32_t(__cdecl*)(VarnelObject, std::uint32_t, void**)>(root, 3);
  const auto destroy = Own<std::uint32_t(__cdecl*)(VarnelObject, void*)>(root, 4);
  const auto copy = Own<std::uint32_t(__cdecl*)(VarnelObject, void**, const void*)>(root, 5);
  void* record = nullptr;
  ASSERT_EQ(create(root, kProfile, &record), 0u);
  void* held = nullptr;
  // held is null on entry, so the root has to supply the second record. Each of the two is then
  // destroyed through the root.
  ASSERT_EQ(copy(root, &held, record), 0u);
  EXPECT_EQ(slots::SerId(held), kProfile);
  EXPECT_EQ(destroy(root, held), 0u);
  EXPECT_EQ(destroy(root, record), 0u);

  // Common: ObjectClose 3rd, ObjectCreateQuick 7th, ObjHeapAlloc 8th, ObjHeapFree 10th.
  void* block = nullptr;
  // The block goes back through the same root it was taken from.
  ASSERT_EQ(CommonAt<std::uint32_t(__cdecl*)(void*, void**, std::uint32_t)>(root, 7)(CommonPart(root), &block, 24), 0u);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(CommonAt<std::uint32_t(__cdecl*)(void*, void*)>(root, 9)(CommonPart(root), block), 0u);
  VarnelObject text = nullptr;
  ASSERT_EQ(CommonAt<std::uint32_t(__cdecl*)(void*, VarnelObject*, std::uint32_t, std::uint32_t, std::uint32_t)>(
                root, 6)(CommonPart(root), &text, 100, 0, 0),
            0u);
  ASSERT_NE(text, nullptr);
  // The root made the string, but closing goes through the string's own common table and common
  // part.
  EXPECT_EQ(CommonAt<std::uint32_t(__cdecl*)(void*)>(text, 2)(CommonPart(text)), 0u);
}

TEST_F(Tables, AStringObjectsOwnTableAtItsPositions) {
  VarnelObject text = nullptr;
  // Made through the typed interface, since only the string's own table is under test here.
  ASSERT_EQ(varnel::CommonOps(g_root).ObjectCreateQuick(varnel::Common(g_root), &text, 100, 0, 0), 0u);
  const auto import = Own<std::uint32_t(__cdecl*)(VarnelObject, std::uint32_t, const void*, std::uint32_t,
                                                  std::int32_t, std::uint32_t)>(text, slots::kStrImportText);
  const auto length = Own<std::uint32_t(__cdecl*)(VarnelObject, std::uint32_t*, std::uint32_t, std::int32_t,
                                                  std::uint32_t)>(text, slots::kStrGetLength);
  const auto export_ = Own<std::uint32_t(__cdecl*)(VarnelObject, std::uint32_t*, std::uint32_t, void*, std::uint32_t,
                                                   std::int32_t, std::uint32_t)>(text, slots::kStrExportText);
  // The size is in bytes without a terminator: three UTF-16 characters of two bytes make 6, and
  // 1200 is the UTF-16 code page.
  ASSERT_EQ(import(text, 0, u"abc", 6, 1200, 0x10000), 0u);
  std::uint32_t bytes = 0;
  ASSERT_EQ(length(text, &bytes, 0xFFFF, 1200, 0), 0u);
  // Also bytes: (3 + 1) * 2 = 8, although only 6 were imported.
  EXPECT_EQ(bytes, 8u);  // with the terminating zero
  char16_t out[8] = {};
  // sizeof passes 16 bytes, twice what the text needs; the string built from out below ends at the
  // first zero.
  ASSERT_EQ(export_(text, &bytes, 0xFFFF, out, sizeof(out), 1200, 0), 0u);
  EXPECT_EQ(std::u16string(out), u"abc");
  varnel::CommonOps(text).ObjectClose(varnel::Common(text));
}

TEST_F(Tables, TheTaskManagersOwnTableAtItsPositions) {
  const VarnelObject tm = taskManager();
  cProfile profile(0);
  ASSERT_EQ(Own<std::uint32_t(__cdecl*)(VarnelObject, const char*, void*)>(tm, slots::kTmGetProfileInfo)(
                tm, "Scan_My_Computer", &profile),
            0u);
  EXPECT_EQ(profile.m_sName.view(), u"Scan_My_Computer");
  ASSERT_EQ(Own<std::uint32_t(__cdecl*)(VarnelObject, const char*, std::uint32_t, std::uint32_t, std::uint32_t,
                                        std::uint32_t)>(tm, slots::kTmSetProfileState)(tm, "Scan_My_Computer", 1, 0,
                                                                                       0, 0),
            0u);
  ASSERT_EQ(Own<std::uint32_t(__cdecl*)(VarnelObject, const char*, std::uint32_t, std::uint32_t, std::uint32_t)>(
                tm, slots::kTmEnableProfile)(tm, "Protection", 1, 1, 0),
            0u);
  ASSERT_EQ(Own<std::uint32_t(__cdecl*)(VarnelObject, std::uint32_t)>(tm, slots::kTmExit)(tm, 4), 0u);
  // The typed interface now shows what the raw calls did: a wrong position would leave no matching
  // request, enable call or exit code. WaitIdle comes first so that the runtime's threads are
  // done.
  auto& manager = runtime->taskManager();
  manager.WaitIdle();
  ASSERT_FALSE(manager.Requests().empty());
  EXPECT_EQ(manager.Requests().back().profile, "Scan_My_Computer");
  EXPECT_EQ(manager.Requests().back().request, 1u);
  ASSERT_FALSE(manager.EnableCalls().empty());
  EXPECT_EQ(manager.EnableCalls().back().profile, "Protection");
  EXPECT_EQ(manager.ExitCodes(), std::vector<std::uint32_t>{4});
}

// A record table has no destructor, so the runtime destroys only what it made.
TEST_F(Tables, TheRuntimeDestroysOnlyRecordsOfItsOwnMaking) {
  // This record lives on the test's stack and did not come from the registry's Create.
  cProfileBase module;
  ASSERT_EQ(module.m_sName.AssignText(u"kept", varnel::kCodePageUtf16, 0), 0u);
  EXPECT_EQ(RecordRegistry::Process().Destroy(&module), varnel::kInvalidArgument);
  // The name and the id must still be readable, since a refused Destroy may not touch the record;
  // its own destructor runs when the test ends.
  EXPECT_EQ(module.m_sName.view(), u"kept");
  EXPECT_EQ(slots::SerId(&module), 0x160c00u);
}

}  // namespace
