// The records that the reference runtime implements itself: the profile family (its profiles,
// their configurations and sub-profiles), the product settings and the anti-malware statistics
// that it hands out, the report events, and the scan objects with their settings and requests.
// Offsets, defaults and clearings as the runtime lays its records out.
#include "host/legacy/records.h"

namespace refhost::legacy {

namespace {

// The base id of a record that builds on no other. It equals kAll, which is a value for words, so
// the two names keep the uses apart.
constexpr std::uint32_t kBase = 0xFFFFFFFF;
constexpr std::uint32_t kAll = 0xFFFFFFFF;

// These shorthands build one field entry each. What the third member means depends on the kind: a
// record's type id for Nested, Records, Holders and TypedHolder, and a size for Values.
FieldLayout Text(std::uint32_t offset) { return {offset, FieldKind::kText}; }
FieldLayout Holder(std::uint32_t offset) { return {offset, FieldKind::kHolder}; }
FieldLayout Nested(std::uint32_t offset, std::uint32_t id) { return {offset, FieldKind::kNested, id}; }
FieldLayout Records(std::uint32_t offset, std::uint32_t id) { return {offset, FieldKind::kRecords, id}; }
FieldLayout Values(std::uint32_t offset, std::uint32_t size) { return {offset, FieldKind::kValues, size}; }
FieldLayout Holders(std::uint32_t offset, std::uint32_t id) { return {offset, FieldKind::kHolders, id}; }
FieldLayout TypedHolder(std::uint32_t offset, std::uint32_t id) { return {offset, FieldKind::kTypedHolder, id}; }
FieldLayout Texts(std::uint32_t offset) { return {offset, FieldKind::kTexts}; }
FieldLayout Skip(std::uint32_t offset) { return {offset, FieldKind::kSkip, 4}; }

// count texts of 12 bytes from offset on.
void TextRun(std::vector<FieldLayout>& out, std::uint32_t offset, std::uint32_t count) {
  // Offset 16 with count 6 gives 16, 28, 40, 52, 64 and 76; the run ends at 88, where the next
  // word of cDcDeviceInfo lies.
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(Text(offset + 12 * i));
}
// The runs are appended behind the single fields, so the result is not sorted by offset:
// cDeviceControlEvent lists 284 before 100.
std::vector<FieldLayout> Fields(std::initializer_list<FieldLayout> fields,
                                std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> textRuns = {}) {
  std::vector<FieldLayout> out(fields);
  for (const auto& [offset, count] : textRuns) TextRun(out, offset, count);
  return out;
}

// Consecutive words from offset on.
void Words(std::vector<ValueDefault>& out, std::uint32_t offset, std::initializer_list<std::uint32_t> values) {
  for (std::uint32_t value : values) {
    out.push_back({offset, value});
    offset += 4;
  }
}

// Turns runs into single word entries: {84, {4, 15, 9216}} gives 4 at 84, 15 at 88 and 9216 at 92.
// A zero inside a run holds the place of its word, so that the later values land on their offsets.
std::vector<ValueDefault> Defaults(
    std::initializer_list<std::pair<std::uint32_t, std::initializer_list<std::uint32_t>>> runs) {
  std::vector<ValueDefault> out;
  for (const auto& [offset, values] : runs) Words(out, offset, values);
  return out;
}

// Each entry gives the type id, name, size in bytes, base id and fields, then the defaults.
// Offsets count from the start of the whole record, base included, so a derived record's own part
// begins at the size of its base: cCfgEx adds its first text at 436, the size of cCfg. Records
// refer to each other by id, so an entry may name one that is added further down.
std::vector<RecordLayout> MakeLayouts() {
  std::vector<RecordLayout> l;
  // Task profiles.
  l.push_back({0x600, "cPolicySettings", 40, kBase});
  l.push_back({0x200, "cTaskSettings", 48, 0x600, {Holder(40)}});
  {
    RecordLayout schedule{0xe2b80200, "cTaskSchedule", 112, kBase};
    schedule.values = Defaults({{12, {2}}, {24, {1, 1}}, {60, {1}}, {100, {3, 2, 2}}});
    // Two values of two bytes each, side by side at 20 and 22. Defaults makes whole words only, so
    // they are added singly with their width.
    schedule.values.push_back({20, 1, 2});
    schedule.values.push_back({22, 1, 2});
    l.push_back(schedule);
  }
  l.push_back({0x161400, "cTaskRunAs", 36, kBase, {Text(12), Text(24)}});
  l.push_back({0x161a00, "cTaskSleepingAppItem", 28, kBase, {Text(12)}});
  l.push_back({0x161700, "cTaskSleepingMode", 68, 0x600, {Records(56, 0x161a00)}});
  l.push_back({0x161800, "cHXUnsupportedField", 24, kBase, {Text(12)}});
  l.push_back({0x161900, "cHXUnsupportedFields", 20, kBase, {Records(8, 0x161800)}});
  l.push_back({0x6444d279, "cYZOSerializable<TaskSchedule>", 136, kBase, {{8, FieldKind::kSchedule}}});
  // The nested offsets follow from the sizes of the embedded records: 64 + 112 = 176, 176 + 36 =
  // 212, 212 + 68 = 280, 280 + 20 = 300 and 300 + 136 = 436, the record's own size. Changing one
  // of these sizes moves what comes after it, and the records based on this one as well.
  l.push_back({0x160a00,
               "cCfg",
               436,
               0x600,
               {Holder(60), Nested(64, 0xe2b80200), Nested(176, 0x161400), Nested(212, 0x161700), Nested(280, 0x161900),
                Nested(300, 0x6444d279)},
               Defaults({{56, {1}}}),
               {},
               0,
               {{44}, {48}, {60}}});
  // The list at 460 holds records of this same type, so configurations can nest.
  l.push_back({0x160b00,
               "cCfgEx",
               472,
               0x160a00,
               {Text(436), Text(448), Records(460, 0x160b00)},
               {},
               {},
               0,
               {{436}, {448}, {460}}});
  // The text at 24 is the name that ProductServices reads through its own kProfileNameOffset; the
  // two must change together.
  l.push_back({0x160c00,
               "cProfileBase",
               80,
               kBase,
               {Text(12), Text(24), Text(36)},
               Defaults({{8, {kAll}}, {48, {kAll}}}),
               {},
               0,
               {{12}, {24}, {36}, {68}}});
  // Some entries reach into other parts of the record: 124 is offset 40 of the cCfg embedded at
  // 84, and 56 and 60 lie in the 80 bytes of the base. The embedded cCfg ends at 84 + 436 = 520,
  // where the holder follows.
  l.push_back({0x160d00,
               "cProfile",
               576,
               0x160c00,
               {Nested(84, 0x160a00), Holder(520), Text(524), Text(564)},
               Defaults({{80, {0x300}}, {124, {0x397}}, {544, {1}}}),
               {},
               1,
               {{84}, {520}, {536}, {540}, {56}, {60}, {544, 1}, {552}, {556}, {560}}});
  // This list and cProfileEx refer to each other: it holds records of type 0x160e00, and each of
  // those embeds such a list at 576. As the list refers to them through holders, its 20 bytes do
  // not depend on their size.
  l.push_back({0x161000, "cProfileExList", 20, kBase, {Holders(8, 0x160e00)}, {}, {}, 0, {{8}}});
  l.push_back({0x160600,
               "cTaskReportDsc",
               60,
               kBase,
               {Text(8), Text(20), Text(32), Values(48, 4)},
               {},
               {},
               0,
               {{8}, {20}, {44, kAll}, {48}}});
  l.push_back({0x160e00,
               "cProfileEx",
               608,
               0x160d00,
               {Nested(576, 0x161000), Records(596, 0x160600)},
               {},
               {},
               2,
               {{576}, {596}}});
  // Statistics.
  l.push_back({0x160200, "cTaskStatistics", 24, kBase, {}, Defaults({{16, {kAll, kAll}}})});
  // Adds no fields or defaults, but links cAVSStatistics to cTaskStatistics, whose defaults at 16
  // and 20 lie in the part both inherit.
  l.push_back({0xf6100, "cAVSPerformance", 40, 0x160200});
  // The second run covers 76 to 92 and ends at 96, the record's size. The words from 60 to 72 have
  // no default here.
  l.push_back({0xf6000,
               "cAVSStatistics",
               96,
               0xf6100,
               {},
               Defaults({{48, {kAll, kAll, kAll}}, {76, {kAll, kAll, kAll, kAll, kAll}}})});
  // Product settings.
  l.push_back({0x8a8cf06f, "cProductStateWarnings", 36, kBase, {}, Defaults({{8, {1, 1, 1, 1, 1, 1, 1}}})});
  l.push_back({0x680b6b8, "cProductStateSettings", 76, 0x600, {Nested(40, 0x8a8cf06f)}});
  l.push_back({0x6f06d399, "cPrincipalAllowedAreas", 24, kBase, {Text(8)}});
  // The text default at 40 belongs to the text field listed at that same offset.
  l.push_back({0xbbab61b9,
               "cPasswordProtectionSettings",
               64,
               kBase,
               {Text(16), Text(28), Text(40), Records(52, 0x6f06d399)},
               Defaults({{12, {0x8000283f}}}),
               {{40, u"QOAdmin"}}});
  l.push_back({0x228d00, "cBLSupportCustomLink", 44, kBase, {Text(8), Text(20), Text(32)}});
  l.push_back({0x228e00, "cBLSupportCustomization", 64, 0x600, {Text(40), Records(52, 0x228d00)}});
  // Eight words from 40 on end at 40 + 8 * 4 = 72, so the run covers all that this record adds to
  // its base.
  l.push_back({0x229200, "cBLReportSettings", 72, 0x600, {}, Defaults({{40, {1, 1024, 1, 30, 1, 1024, 1, 1095}}})});
  // The notification records are built from the inside out: 0x22b600 lists 0x22b700, which lists
  // 0x22b800, which lists 0x22b900. This innermost record is embedded both in 0x22b900 and in the
  // outermost one.
  l.push_back({0x22ba00, "cBLNotifySettingsSet_ZEL", 24, kBase});
  l.push_back({0x22b900, "cBLNotifySettingsPerId_ZEL", 44, kBase, {Nested(20, 0x22ba00)}});
  l.push_back({0x22b800, "cBLNotifySettingsPerSeverity_ZEL", 24, kBase, {Records(12, 0x22b900)}});
  l.push_back({0x22b700, "cBLNotifySettingsPerComponent_ZEL", 24, kBase, {Records(12, 0x22b800)}});
  l.push_back({0x22b600, "cBLNotifySettings_ZEL", 48, kBase, {Records(8, 0x22b700), Nested(20, 0x22ba00)}});
  {
    RecordLayout proxy{0x22bc00,
                       "cProxySettings_ZEL",
                       136,
                       0x600,
                       {Text(52), Text(68), Text(80), Text(96), Text(108), Text(120)},
                       Defaults({{40, {1, 1, 1}}})};
    // Two bytes wide, directly behind the text at 52, which ends at 64.
    proxy.values.push_back({64, 80, 2});
    l.push_back(proxy);
  }
  // cBLSettings embeds this record at 472, so its size sets where the next nested one starts: 472
  // + 28 = 500.
  l.push_back({0x6ab5caaa, "cRemovableDrivesScanSettings", 28, kBase, {}, Defaults({{16, {1, 0x1000}}})});
  // The runtime's product settings: the defaults of the record, with an empty notification list.
  l.push_back({0x220100,
               "cBLSettings",
               1152,
               0x200,
               {Nested(164, 0x228e00),
                Text(228),
                Text(240),
                Text(256),
                Text(268),
                Nested(284, 0xe2b80200),
                Text(396),
                Nested(408, 0xbbab61b9),
                Nested(472, 0x6ab5caaa),
                Nested(500, 0x22b600),
                {548, FieldKind::kSkip, 4},
                Nested(564, 0x22bc00),
                Text(700),
                Nested(712, 0x229200),
                Nested(788, 0xe2b80200),
                Text(916),
                Nested(1068, 0x680b6b8),
                {1148, FieldKind::kSkip, 4}},
               Defaults({{44, {1, 1, 1, 1,  0, 0, 0, 1, 0, 1, 100, 1, 30, 0,   100,
                               0, 1, 7, 14, 7, 3, 0, 1, 1, 1, 0,   0, 1,  100, 1800}},
                         {252, {25}},
                         {528, {1, 1, 1}},
                         {552, {1, kAll, 1}},
                         {784, {1}},
                         {928, {300, 28800, 604800, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1,     2, 2, 1,
                                0,   0,     1,      1, 0, 0, 0, 1, 1, 2, 1, 1, 1, 1, 10000, 1, 1}}}),
               {{700, u"6.0.0.0"}}});
  // The record that protection settings keep at offset 216.
  l.push_back({0xf1a00, "cProtectionSettingsData", 12, kBase});
  // Report events: the task header and the records based on it, and the device record.
  l.push_back(
      {0x161600, "cTaskHeader", 56, kBase, {Text(28), Text(40)}, Defaults({{8, {kAll, kAll, kAll, kAll, kAll}}})});
  l.push_back({0xf0400, "cObjectInfo", 88, 0x161600, {Text(72)}});
  // A Values list takes 12 bytes in the record whatever its second number is: the one at 224 ends
  // at 236, and those at 248, 260 and 272 follow each other directly.
  l.push_back({0xf2400,
               "cDetectObjectInfo",
               360,
               0xf0400,
               {Text(88), Text(120), Text(132), Skip(156), Text(172), Skip(188), Values(224, 4), Skip(236),
                Values(248, 1), Values(260, 1), Values(272, 1), Text(312), Text(324)}});
  // The defaults at 64 and 68 lie in the inherited part, within the 88 bytes of cObjectInfo; this
  // record's own part starts at 360.
  l.push_back({0x63d69e6a,
               "cRemoteDetectObjectInfo",
               424,
               0xf2400,
               {Skip(364), Text(376), Text(388), Text(408), Skip(420)},
               Defaults({{64, {1, kAll}}})});
  // Two texts from 424 end at 448 and eight from 452 end at 548, where the skipped word closes the
  // record at 552.
  l.push_back({0x768a5fe2, "cReportAACDetectObjectInfo", 552, 0x63d69e6a, Fields({Skip(548)}, {{424, 2}, {452, 8}})});
  l.push_back({0x60e8edb5, "cEntAppControlEvent", 352, 0x161600,
               Fields({Skip(100), Text(176), Text(220), Skip(348)}, {{76, 2}, {112, 5}, {192, 2}, {236, 7}}),
               Defaults({{72, {kAll}}})});
  l.push_back(
      {0x40ed0100,
       "cWebControlReportEvent",
       232,
       0x161600,
       {Text(76), Text(92), Values(104, 4), Values(120, 4), Texts(132), Texts(144), Texts(156), Text(168), Skip(228)}});
  l.push_back({0x4927944a, "cDeviceControlEvent", 288, 0x161600,
               Fields({Skip(60), Text(76), Text(196), Skip(284)}, {{100, 3}, {148, 3}, {232, 2}, {260, 2}})});
  l.push_back({0x537e9d1a, "cDcDeviceInfo", 96, kBase, Fields({}, {{16, 6}})});
  l.push_back({0x6339235a, "cDcDeviceInfoRequest", 20, kBase, {Records(8, 0x537e9d1a)}});
  // Scan objects, their settings and the requests that carry them.
  l.push_back({0x300, "cEnabledStrItem", 24, kBase, {Text(12)}});
  l.push_back({0xf0700, "cObjectPathMask", 24, kBase, {Text(8)}});
  l.push_back({0xf1100, "cScanObject", 76, kBase, {Text(12), Text(24)}, Defaults({{36, {1, 1, 1, 1}}, {68, {1}}})});
  l.push_back({0xf5200, "cScanSettings", 84, 0x200});
  {
    // The run at 44 presets words of the inherited part, which ends at 84. The run at 84 holds 18
    // words and ends at 156, shortly before the list at 160; leaving out one of its zeros would
    // move each later value down by 4 bytes.
    RecordLayout protection{0xf5100,
                            "cProtectionSettings",
                            360,
                            0xf5200,
                            {Records(160, 0xf0700), Records(176, 0xf0700), Records(192, 0x300),
                             TypedHolder(216, 0xf1a00), Text(252), Values(328, 4)},
                            Defaults({{44, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
                                      {84, {4, 15, 9216, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 100, 0, 1}},
                                      {212, {1}},
                                      {220, {kAll}},
                                      {264, {0, 0, 1, 0, 1, 0}},
                                      {292, {1000}},
                                      {304, {3, 0, 15, 1}},
                                      {348, {1}}})};
    // Single bytes, added one by one because a word entry would also write the three bytes behind
    // them.
    protection.values.push_back({324, 1, 1});
    protection.values.push_back({340, 1, 1});
    l.push_back(protection);
  }
  // Both parts are embedded whole: 8 + 76 = 84 and 84 + 360 = 444.
  l.push_back({0xf1e00, "cScanObjectSettingsPair", 444, kBase, {Nested(8, 0xf1100), Nested(84, 0xf5100)}});
  // The six words from 372 fill the gap between the two lists and end at 396. The elements of the
  // second list embed a cProtectionSettings, the type this record is itself based on.
  l.push_back({0xbf7f0300,
               "cScanObjects",
               412,
               0xf5100,
               {Records(360, 0xf1100), Records(396, 0xf1e00)},
               Defaults({{372, {0, 1, 1, 1, 0, 1}}})});
  {
    // The 16 words from 412 end at 476, where the single byte added below sits; the word at 480
    // then closes the record at 484.
    RecordLayout ods{0xbf7e5000, "cODSSettings",
                     484,        0xbf7f0300,
                     {},         Defaults({{412, {1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 1}}, {480, {kAll}}})};
    ods.values.push_back({476, 1, 1});
    l.push_back(ods);
  }
  l.push_back({0xbf7e0700, "cODSRuntimeParams", 16, kBase, {}, Defaults({{12, {1}}})});
  l.push_back({0x130100, "cBrowseFile", 72, 0x161600, {Text(56), Skip(68)}});
  l.push_back({0x130200, "cProfileAction", 72, 0x161600, {Text(56), Skip(68)}});
  // The embedded cScanObjects ends at 56 + 412 = 468. Here the text starts one word later, at 472,
  // while in cAskEncryptedObjects it follows at once.
  l.push_back({0x130400, "cAskScanObjects", 488, 0x161600, {Nested(56, 0xbf7f0300), Text(472), Skip(484)}});
  l.push_back({0x135200, "cAskEncryptedObjects", 480, 0x161600, {Nested(56, 0xbf7f0300), Text(468)}});
  // The file-encryption component's settings; the words at 172 to 188 are those the archive
  // window takes. Its name, size and defaults are ours.
  l.push_back({0x94232afc, "cFileEncryptionSettings", 192, kBase, {}, Defaults({{172, {3, 1, 1, 0, 1}}})});
  // A profile error as the product services word it.
  l.push_back({0x132b00, "cMsgParams", 80, kBase, Fields({}, {{32, 4}})});
  // ProductServices reads the component at 88 and the error code at 84 through its own constants,
  // so a moved field has to be changed there too.
  l.push_back({0x130500, "cGuiErrorInfo", 100, 0x132b00, {Text(88)}});
  l.push_back({0x13c800, "cLocalizedGuiErrorInfo", 112, 0x130500, {Text(100)}});
  return l;
}

}  // namespace

const std::vector<RecordLayout>& RuntimeRecordLayouts() {
  // Built once, on the first call; the language makes that initialization thread-safe. The vector
  // is const and stays until the program ends, so callers may keep the reference.
  static const std::vector<RecordLayout> layouts = MakeLayouts();
  return layouts;
}

}  // namespace refhost::legacy
