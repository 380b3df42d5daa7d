// The reference runtime's own records: report events and scan objects made, copied, cleared and
// freed through their tables with the module's layouts, the clearings of the profile family, and
// the runtime's stream form of records.
#include <cstring>
#include <string>
#include <vector>

#include "common/product_settings_records.h"
#include "common/report_event_records.h"
#include "common/scan_object_records.h"
#include "common/task_profile_records.h"
#include "fixtures/legacy_fixture.h"
#include "host/legacy/records.h"

namespace {

using refhost::legacy::WordAt;

// All bits set: the default of many id-like words below, and also the id that each record in the
// table accepts as a base.
constexpr std::uint32_t kAll = 0xFFFFFFFF;

std::u16string Text(const cWideStr& s) { return std::u16string(s.view()); }
// Gives a reference into the record itself, so writes through it change the record. The offset
// must be one where a cWideStr lives; nothing here checks it.
cWideStr& TextAt(cSerializable* record, std::uint32_t offset) {
  return *reinterpret_cast<cWideStr*>(reinterpret_cast<char*>(record) + offset);
}
std::uint8_t ByteAt(const cSerializable* record, std::uint32_t offset) {
  return reinterpret_cast<const std::uint8_t*>(record)[offset];
}

// Reads the runtime's record into the module's record class T: the text and the word must land
// at the same offsets.
template <class T>
void ModuleReads(const cSerializable* source, std::uint32_t textOffset, std::uint32_t wordOffset) {
  // Assign copies the source into a record laid out by the module's class. The word's value
  // carries its own offset, for example 0x5eed0034 at offset 52, so a word that landed elsewhere
  // is noticed.
  T record;
  ASSERT_EQ(record.Assign(source, true), 0u);
  EXPECT_EQ(Text(TextAt(&record, textOffset)), u"text") << std::hex << T::kSerId;
  EXPECT_EQ(WordAt(&record, wordOffset), 0x5eed0000u + wordOffset) << std::hex << T::kSerId;
}

// A word expected at a byte offset after creation. Width 1 compares a single byte, which is needed
// where flags sit side by side, as at 324 and 325, and a word read would take in the neighbours.
struct Default {
  std::uint32_t offset;
  std::uint32_t value;
  std::uint8_t width = 4;
};

// What the runtime must give for one record id. Offsets count from the start of the record, and
// bases may name just some of the levels. The function pointer is ModuleReads for the module's
// class of the same id, so a wrong pairing shows up as a failed read.
struct Row {
  std::uint32_t id;
  std::uint32_t size;
  std::vector<std::uint32_t> bases;
  std::vector<Default> defaults;
  std::uint32_t textOffset;  // a text of the record's own level
  std::uint32_t wordOffset;  // a plain word of the record's own level
  void (*moduleReads)(const cSerializable*, std::uint32_t, std::uint32_t);
};

// Defaults of the level 0x161600, shared by the rows that are based on it.
const std::vector<Default> kHeader = {{8, kAll}, {12, kAll}, {16, kAll}, {20, kAll}, {24, kAll}, {52, 0}};
// Takes the base list by value, so the shared lists stay as they are. It only adds: an offset
// given twice would be checked against both values.
std::vector<Default> With(std::vector<Default> base, std::initializer_list<Default> more) {
  base.insert(base.end(), more);
  return base;
}
// Defaults of the level 0xf5100, reused by the two records built on top of it.
const std::vector<Default> kProtection = {
    {44, 1},     {48, 1},  {76, 1},    {80, 0},  {84, 4},     {88, 15},    {92, 9216},  {96, 1},  {104, 0},
    {132, 0},    {136, 1}, {144, 100}, {152, 1}, {212, 1},    {216, 0},    {220, kAll}, {272, 1}, {280, 1},
    {292, 1000}, {304, 3}, {312, 15},  {316, 1}, {324, 1, 1}, {325, 0, 1}, {340, 1, 1}, {348, 1}, {356, 0, 1}};

// Each row's record is created by the runtime, checked for identity and defaults, marked with a
// text and a word, copied, and the copy read by the module's class. Agreement needs the same size,
// the same offsets and a true copy.
TEST_F(LegacyTest, RuntimeReportAndScanRecordsFollowTheModulesLayouts) {
  // Sums such as 84 + 92 are the place of an embedded record plus an offset inside it. In 0xf1e00
  // a scan object of 76 bytes starts at 8 and protection settings of 360 bytes at 84, which ends
  // at the record's size, 444.
  const std::vector<Row> rows = {
      {0x161600, 56, {}, kHeader, 40, 52, &ModuleReads<cTaskHeader>},
      {0xf0400, 88, {0x161600}, kHeader, 72, 84, &ModuleReads<cObjectInfo>},
      {0xf2400, 360, {0xf0400, 0x161600}, kHeader, 324, 352, &ModuleReads<cDetectObjectInfo>},
      {0x63d69e6a,
       424,
       {0xf2400, 0xf0400, 0x161600},
       With(kHeader, {{56, 0}, {64, 1}, {68, kAll}}),
       408,
       404,
       &ModuleReads<cRemoteDetectObjectInfo>},
      {0x768a5fe2,
       552,
       {0x63d69e6a, 0xf2400},
       With(kHeader, {{64, 1}, {68, kAll}}),
       536,
       448,
       &ModuleReads<cReportAACDetectObjectInfo>},
      {0x60e8edb5, 352, {0x161600}, With(kHeader, {{72, kAll}, {68, 0}}), 308, 344, &ModuleReads<cEntAppControlEvent>},
      {0x40ed0100, 232, {0x161600}, kHeader, 168, 224, &ModuleReads<cWebControlReportEvent>},
      {0x4927944a, 288, {0x161600}, kHeader, 272, 256, &ModuleReads<cDeviceControlEvent>},
      {0x537e9d1a, 96, {}, {}, 76, 92, &ModuleReads<cDcDeviceInfo>},
      {0x300, 24, {}, {}, 12, 8, &ModuleReads<cEnabledStrItem>},
      {0xf0700, 24, {}, {}, 8, 20, &ModuleReads<cObjectPathMask>},
      {0xf1100, 76, {}, {{8, 0}, {36, 1}, {48, 1}, {52, 0}, {68, 1}, {72, 0}}, 24, 72, &ModuleReads<cScanObject>},
      {0xf5100, 360, {0xf5200, 0x200, 0x600}, kProtection, 252, 344, &ModuleReads<cProtectionSettings>},
      {0xf1e00, 444, {}, {{8 + 36, 1}, {84 + 92, 9216}}, 84 + 252, 8 + 72, &ModuleReads<cScanObjectSettingsPair>},
      {0xbf7f0300,
       412,
       {0xf5100, 0x600},
       With(kProtection, {{372, 0}, {376, 1}, {388, 0}, {392, 1}, {408, 0}}),
       252,
       408,
       &ModuleReads<cScanObjects>},
      {0xbf7e5000,
       484,
       {0xbf7f0300, 0xf5100},
       With(kProtection, {{56, 1}, {60, 1}, {412, 1}, {420, 0}, {472, 1}, {476, 1, 1}, {480, kAll}}),
       252,
       468,
       &ModuleReads<cODSSettings>},
      {0x130100, 72, {0x161600}, kHeader, 56, 52, &ModuleReads<cBrowseFile>},
      {0x130200, 72, {0x161600}, kHeader, 56, 24, &ModuleReads<cProfileAction>},
      {0x130400,
       488,
       {0x161600},
       With(kHeader, {{56 + 92, 9216}, {56 + 408, 0}, {468, 0}}),
       472,
       468,
       &ModuleReads<cAskScanObjects>},
      {0x135200, 480, {0x161600}, With(kHeader, {{56 + 220, kAll}}), 468, 56 + 84, &ModuleReads<cAskEncryptedObjects>},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.id);
    cSerializable* record = nullptr;
    ASSERT_EQ(varnel::CreateSerializable(row.id, &record), 0u);
    EXPECT_EQ(record->GetSerId(), row.id);
    EXPECT_EQ(record->GetSize(), row.size);
    EXPECT_EQ(record->m_nHeader, 1u);
    EXPECT_TRUE(record->IsBasedOn(kAll));
    for (std::uint32_t base : row.bases) EXPECT_TRUE(record->IsBasedOn(base)) << std::hex << base;
    // An id outside the row's bases must be refused; otherwise an IsBasedOn that accepts anything
    // would pass the checks above.
    EXPECT_FALSE(record->IsBasedOn(0x160c00));
    // The defaults must be read before the marks are written: in the first row, the word at 52 is
    // checked as 0 here and overwritten below.
    for (const Default& d : row.defaults)
      EXPECT_EQ(d.width == 1 ? ByteAt(record, d.offset) : WordAt(record, d.offset), d.value) << "offset " << d.offset;

    ASSERT_EQ(TextAt(record, row.textOffset).AssignText(u"text", varnel::kCodePageUtf16, 0), 0u);
    WordAt(record, row.wordOffset) = 0x5eed0000u + row.wordOffset;
    cSerializable* copy = nullptr;
    ASSERT_EQ(varnel::CopySerializable(&copy, record), 0u);
    // The copy must have a text buffer of its own, since both records are destroyed separately
    // below.
    EXPECT_NE(TextAt(copy, row.textOffset).m_pData, TextAt(record, row.textOffset).m_pData);
    row.moduleReads(copy, row.textOffset, row.wordOffset);

    // None of these records has a clearing of its own.
    copy->Clear();
    EXPECT_EQ(Text(TextAt(copy, row.textOffset)), u"text");
    varnel::DestroySerializable(copy);
    varnel::DestroySerializable(record);
  }
}

// The runtime's clearings of the profile family do what the module's do.
TEST_F(LegacyTest, RuntimeProfileClearingsMatchTheModules) {
  // The same filled profile is cleared twice, once as a runtime copy and once by the module, and
  // the results are compared. Fields are given values that differ from the cleared ones where a
  // change has to be seen.
  cProfileEx profile;
  profile.m_nId = 4;
  ASSERT_EQ(profile.m_sName.AssignText(u"Scan", varnel::kCodePageUtf16, 0), 0u);
  ASSERT_EQ(profile.m_sTitle.AssignText(u"title", varnel::kCodePageUtf16, 0), 0u);
  profile.m_nState = PROFILE_STATE_RUNNING;
  profile.m_nFlag2 = 56;
  profile.m_cfg.m_bEnabled = 1;
  profile.m_cfg.m_n48 = 48;
  profile.m_n544 = 7;
  profile.m_a548[2] = 556;
  // Fills the held configuration with a separate copy of the schedule, so that clearing has an
  // owned record to release.
  ASSERT_EQ(varnel::CopySerializable(&profile.m_cfg.m_pCfgData.m_p, &profile.m_cfg.m_schedule), 0u);
  cTaskReportDsc* report = profile.m_aReports.Append();
  ASSERT_EQ(report->m_s32.AssignText(u"kept", varnel::kCodePageUtf16, 0), 0u);
  *report->m_a48.Append() = 1;
  // The child is copied from the profile before it is added to the list, so it has no children
  // itself and the nesting ends after one level.
  cSerObj<cProfileEx> child;
  ASSERT_TRUE(child.assign(&profile));
  *profile.m_children.m_aList.Append() = std::move(child);

  cSerializable* runtimeProfile = nullptr;
  ASSERT_EQ(varnel::CopySerializable(&runtimeProfile, &profile), 0u);
  const std::size_t before = heap().LiveBlocks();
  runtimeProfile->Clear();
  // Fewer live blocks show that the clearing freed what the record owned and did not just forget
  // it.
  EXPECT_LT(heap().LiveBlocks(), before);
  profile.Clear();
  cProfileEx cleared;
  // Brings the runtime's result into a module record, so that both sides can be compared field by
  // field. It is a copy, and the runtime record can be destroyed right after.
  ASSERT_EQ(cleared.Assign(runtimeProfile), 0u);
  varnel::DestroySerializable(runtimeProfile);
  // Where a field may be kept or reset, the module's own clearing gives the expected value, so the
  // two have to agree.
  EXPECT_EQ(cleared.m_nId, profile.m_nId);
  EXPECT_TRUE(cleared.m_sName.empty() && cleared.m_sTitle.empty());
  EXPECT_EQ(cleared.m_nState, profile.m_nState);
  EXPECT_EQ(cleared.m_nFlag2, profile.m_nFlag2);
  EXPECT_EQ(cleared.m_cfg.m_bEnabled, profile.m_cfg.m_bEnabled);
  EXPECT_EQ(cleared.m_cfg.m_n48, profile.m_cfg.m_n48);
  // This field goes from 7 to 1 and not to 0, unlike the array element below, which goes from 556
  // to 0.
  EXPECT_EQ(cleared.m_n544, 1u);
  EXPECT_EQ(cleared.m_a548[2], 0u);
  EXPECT_FALSE(cleared.m_cfg.m_pCfgData);
  EXPECT_TRUE(cleared.m_aReports.empty());
  EXPECT_TRUE(cleared.m_children.m_aList.empty());

  // A report description clears only in part: the text at 8 is emptied, the text at 32 is kept,
  // and the word at 44 goes from 3 to all bits set.
  cSerializable* runtimeReport = nullptr;
  cTaskReportDsc dsc;
  ASSERT_EQ(dsc.m_s8.AssignText(u"gone", varnel::kCodePageUtf16, 0), 0u);
  ASSERT_EQ(dsc.m_s32.AssignText(u"kept", varnel::kCodePageUtf16, 0), 0u);
  dsc.m_n44 = 3;
  ASSERT_EQ(varnel::CopySerializable(&runtimeReport, &dsc), 0u);
  runtimeReport->Clear();
  EXPECT_TRUE(TextAt(runtimeReport, 8).empty());
  EXPECT_EQ(Text(TextAt(runtimeReport, 32)), u"kept");
  EXPECT_EQ(WordAt(runtimeReport, 44), kAll);
  varnel::DestroySerializable(runtimeReport);
}

// ------------------------------------------------------------------------------------------------
// The stream form.

varnel::result_t Serialize(const cSerializable* record, std::uint32_t serId, std::vector<char>& bytes) {
  // Works in two passes: with no buffer the call only gives the size needed, and the second call
  // fills a buffer of that size. If the first pass fails, bytes keeps its old content.
  std::uint32_t size = 0;
  varnel::result_t r = varnel::RootOps().StreamSerialize(g_root, record, serId, nullptr, 0, &size, 3);
  if (varnel::Failed(r)) return r;
  bytes.assign(size, 0);
  return varnel::RootOps().StreamSerialize(g_root, record, serId, bytes.data(), size, &size, 3);
}

// The slot behind out must hold null or a live record: null gets a new record, and a live one is
// assigned into. The number of bytes read is optional for the caller.
varnel::result_t Deserialize(const std::vector<char>& bytes, cSerializable** out, std::uint32_t* used = nullptr) {
  std::uint32_t ignored = 0;
  return varnel::RootOps().StreamDeserialize(g_root, out, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                                             used ? used : &ignored);
}

// Writes module records to the stream, reads them back as runtime records and assigns those to
// fresh module records. This covers lists, texts, single bytes, held records and nested profiles,
// and also defaults that the test leaves untouched.
TEST_F(LegacyTest, RecordsRoundTripThroughTheStreamForm) {
  cODSSettings ods;
  for (const char16_t* path : {u"C:\\one", u"D:\\two"}) {
    cScanObject* object = ods.m_aScanObjects.Append();
    ASSERT_EQ(object->m_sPath.AssignText(path, varnel::kCodePageUtf16, 0), 0u);
    object->m_nKind = 3;
  }
  ASSERT_EQ(ods.m_aMasks176.Append()->m_s8.AssignText(u"*.tmp", varnel::kCodePageUtf16, 0), 0u);
  *ods.m_a328.Append() = 328;
  ods.m_n292 = 77;
  ods.m_b476 = 0;
  cSerializable* data = nullptr;
  ASSERT_EQ(varnel::CreateSerializable(cProtectionSettings::kHeldSerId, &data), 0u);
  WordAt(data, 8) = 0x1a;
  // Hands the record over through the holder's raw pointer; from here the settings keep it and the
  // test does not destroy it.
  ods.m_p216.m_p = data;

  std::vector<char> bytes;
  ASSERT_EQ(Serialize(&ods, ods.GetSerId(), bytes), 0u);
  cSerializable* read = nullptr;
  std::uint32_t used = 0;
  ASSERT_EQ(Deserialize(bytes, &read, &used), 0u);
  // The reader must use exactly the bytes the writer made, with nothing left over.
  EXPECT_EQ(used, bytes.size());
  // No id is passed to the reader, so the type has to come from the stream.
  ASSERT_EQ(read->GetSerId(), cODSSettings::kSerId);
  cODSSettings back;
  ASSERT_EQ(back.Assign(read), 0u);
  varnel::DestroySerializable(read);
  // Must be null again before the next read: a slot that is not null is taken as a record to
  // assign into, and this one has just been destroyed.
  read = nullptr;
  ASSERT_EQ(back.m_aScanObjects.size(), 2u);
  EXPECT_EQ(Text(back.m_aScanObjects[1].m_sPath), u"D:\\two");
  EXPECT_EQ(back.m_aScanObjects[1].m_nKind, 3u);
  // Not set above, so this is the scan object's default, which has to survive the trip too.
  EXPECT_EQ(back.m_aScanObjects[1].m_n68, 1u);
  EXPECT_EQ(Text(back.m_aMasks176[0].m_s8), u"*.tmp");
  EXPECT_EQ(back.m_a328[0], 328u);
  EXPECT_EQ(back.m_n292, 77u);
  EXPECT_EQ(back.m_b476, 0u);
  // The held record must come back as a record with its content, not as an empty holder.
  ASSERT_TRUE(back.m_p216);
  EXPECT_EQ(WordAt(back.m_p216.get(), 8), 0x1au);

  // A profile with its sub-profiles, report descriptions and framework schedule; and the product
  // settings with their whole notification list, both written from the module's own records.
  cProfileEx profile;
  ASSERT_EQ(profile.m_sName.AssignText(u"Protection", varnel::kCodePageUtf16, 0), 0u);
  profile.m_cfg.m_scheduleV2.m_record.m_s64 = u"every day";
  *profile.m_aReports.Append()->m_a48.Append() = 48;
  cSerObj<cProfileEx> child;
  ASSERT_TRUE(child.assign(&profile));
  *profile.m_children.m_aList.Append() = std::move(child);
  ASSERT_EQ(Serialize(&profile, profile.GetSerId(), bytes), 0u);
  ASSERT_EQ(Deserialize(bytes, &read), 0u);
  cProfileEx profileBack;
  ASSERT_EQ(profileBack.Assign(read), 0u);
  varnel::DestroySerializable(read);
  read = nullptr;
  EXPECT_EQ(Text(profileBack.m_sName), u"Protection");
  EXPECT_EQ(profileBack.m_cfg.m_scheduleV2.m_record.m_s64.view(), u"every day");
  // Also a default that the test did not set: the schedule next to the changed one must arrive as
  // well.
  EXPECT_EQ(profileBack.m_cfg.m_schedule.m_n100, 3u);
  ASSERT_EQ(profileBack.m_aReports.size(), 1u);
  EXPECT_EQ(profileBack.m_aReports[0].m_a48[0], 48u);
  ASSERT_EQ(profileBack.m_children.m_aList.size(), 1u);
  EXPECT_EQ(Text(profileBack.m_children.m_aList[0]->m_sName), u"Protection");

  cBLSettings settings;
  settings.m_n1144 = 1;
  ASSERT_EQ(Serialize(&settings, settings.GetSerId(), bytes), 0u);
  ASSERT_EQ(Deserialize(bytes, &read), 0u);
  cBLSettings settingsBack;
  // A new settings record already has its notification list, so the list is emptied first;
  // otherwise the 22 components checked below could be its own and not those read from the stream.
  settingsBack.m_notifySettings.m_aComponents.Destroy();
  ASSERT_EQ(settingsBack.Assign(read), 0u);
  varnel::DestroySerializable(read);
  EXPECT_EQ(settingsBack.m_n1144, 1u);
  EXPECT_EQ(Text(settingsBack.m_s700), u"6.0.0.0");
  ASSERT_EQ(settingsBack.m_notifySettings.m_aComponents.size(), 22u);
  EXPECT_EQ(settingsBack.m_notifySettings.m_aComponents[0].m_aSeverities[3].m_aEvents[15].m_nEventId, 0x7e8u);
}

// Covers refusals on writing, then reading at a base level and into a filled slot, and last
// damaged streams. After a failed read the caller's slot must still be null, so it has nothing to
// destroy.
TEST_F(LegacyTest, StreamFormFailuresAreReportedAndLeaveNothingBehind) {
  cScanObjects objects;
  ASSERT_EQ(objects.m_aScanObjects.Append()->m_sPath.AssignText(u"C:\\", varnel::kCodePageUtf16, 0), 0u);
  ASSERT_EQ(objects.m_aItems192.Append()->m_s12.AssignText(u"item", varnel::kCodePageUtf16, 0), 0u);
  const varnel::RootTable& root = varnel::RootOps();
  std::uint32_t size = 0;
  ASSERT_EQ(root.StreamSerialize(g_root, &objects, objects.GetSerId(), nullptr, 0, &size, 3), 0u);
  std::vector<char> bytes(size);
  std::uint32_t needed = 0;
  // A buffer one byte short is refused, and the full size is reported so that the caller can try
  // again with enough room.
  EXPECT_EQ(root.StreamSerialize(g_root, &objects, objects.GetSerId(), bytes.data(), size - 1, &needed, 3),
            varnel::kBufferTooSmall);
  EXPECT_EQ(needed, size);
  // cODSSettings is built on top of this record's type. A record can be written as one of its own
  // levels, but not as a type derived from it.
  EXPECT_EQ(root.StreamSerialize(g_root, &objects, cODSSettings::kSerId, nullptr, 0, &size, 3), varnel::kTypeMismatch);
  EXPECT_EQ(root.StreamSerialize(g_root, &objects, 0x7e570000, nullptr, 0, &size, 3), 0x800000c5u);
  EXPECT_EQ(root.StreamSerialize(g_root, nullptr, objects.GetSerId(), nullptr, 0, &size, 3), varnel::kInvalidArgument);

  // Serialized as its base level, it reads back as a record of that level.
  ASSERT_EQ(Serialize(&objects, cProtectionSettings::kSerId, bytes), 0u);
  cSerializable* read = nullptr;
  ASSERT_EQ(Deserialize(bytes, &read), 0u);
  EXPECT_EQ(read->GetSerId(), cProtectionSettings::kSerId);
  // Read into a slot that holds a record already: assigned into it.
  cSerializable* slot = read;
  ASSERT_EQ(Deserialize(bytes, &slot), 0u);
  EXPECT_EQ(slot, read);
  // slot and read are the same record, so it is destroyed once.
  varnel::DestroySerializable(read);

  ASSERT_EQ(Serialize(&objects, objects.GetSerId(), bytes), 0u);
  // Cuts the stream at each length from 0 to one byte short of the whole, so that it ends inside
  // each kind of field in turn. None of the cuts may pass as a complete record or leave a partly
  // read one in the slot.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    const std::vector<char> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    cSerializable* none = nullptr;
    EXPECT_TRUE(varnel::Failed(Deserialize(cut, &none))) << "length " << length;
    EXPECT_EQ(none, nullptr);
  }
  std::vector<char> corrupt = bytes;
  // One changed bit in the first byte is enough to have the stream refused.
  corrupt[0] ^= 1;
  cSerializable* none = nullptr;
  EXPECT_EQ(Deserialize(corrupt, &none), varnel::kInvalidArgument);
  // A text length far beyond the bytes that follow.
  cObjectPathMask mask;
  ASSERT_EQ(mask.m_s8.AssignText(u"*.tmp", varnel::kCodePageUtf16, 0), 0u);
  ASSERT_EQ(Serialize(&mask, mask.GetSerId(), corrupt), 0u);
  const std::uint32_t huge = 0x7FFFFFFF;
  // Overwrites the text's length, which lies 8 bytes into this stream. The reader has to compare
  // it with the bytes that are left before it relies on it.
  std::memcpy(&corrupt[8], &huge, 4);
  EXPECT_EQ(Deserialize(corrupt, &none), varnel::kInvalidArgument);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
