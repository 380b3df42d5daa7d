// The records that the reference runtime implements itself: the profile family (its profiles,
// their configurations and sub-profiles), the product settings and the anti-malware statistics
// that it hands out, and the record kept by protection settings. Offsets and defaults as the
// runtime lays its records out.
#include "host/legacy/records.h"

namespace refhost::legacy {

namespace {

constexpr std::uint32_t kBase = 0xFFFFFFFF;
constexpr std::uint32_t kAll = 0xFFFFFFFF;

FieldSpec Text(std::uint32_t offset) { return {offset, FieldKind::kText}; }
FieldSpec Holder(std::uint32_t offset) { return {offset, FieldKind::kHolder}; }
FieldSpec Nested(std::uint32_t offset, std::uint32_t id) { return {offset, FieldKind::kNested, id}; }
FieldSpec Records(std::uint32_t offset, std::uint32_t id) { return {offset, FieldKind::kRecords, id}; }
FieldSpec Values(std::uint32_t offset, std::uint32_t size) { return {offset, FieldKind::kValues, size}; }
FieldSpec Holders(std::uint32_t offset, std::uint32_t id) { return {offset, FieldKind::kHolders, id}; }

// Consecutive words from offset on.
void Words(std::vector<ValueDefault>& out, std::uint32_t offset, std::initializer_list<std::uint32_t> values) {
  for (std::uint32_t value : values) {
    out.push_back({offset, value});
    offset += 4;
  }
}

std::vector<ValueDefault> Defaults(std::initializer_list<std::pair<std::uint32_t, std::initializer_list<std::uint32_t>>> runs) {
  std::vector<ValueDefault> out;
  for (const auto& [offset, values] : runs) Words(out, offset, values);
  return out;
}

std::vector<RecordLayout> MakeLayouts() {
  std::vector<RecordLayout> l;
  // Task profiles.
  l.push_back({0x600, "cPolicySettings", 40, kBase});
  l.push_back({0x200, "cTaskSettings", 48, 0x600, {Holder(40)}});
  {
    RecordLayout schedule{0xe2b80200, "cTaskSchedule", 112, kBase};
    schedule.values = Defaults({{12, {2}}, {24, {1, 1}}, {60, {1}}, {100, {3, 2, 2}}});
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
  l.push_back({0x160a00, "cCfg", 436, 0x600,
               {Holder(60), Nested(64, 0xe2b80200), Nested(176, 0x161400), Nested(212, 0x161700),
                Nested(280, 0x161900), Nested(300, 0x6444d279)},
               Defaults({{56, {1}}})});
  l.push_back({0x160b00, "cCfgEx", 472, 0x160a00, {Text(436), Text(448), Records(460, 0x160b00)}});
  l.push_back({0x160c00, "cProfileBase", 80, kBase, {Text(12), Text(24), Text(36)},
               Defaults({{8, {kAll}}, {48, {kAll}}})});
  l.push_back({0x160d00, "cProfile", 576, 0x160c00, {Nested(84, 0x160a00), Holder(520), Text(524), Text(564)},
               Defaults({{80, {0x300}}, {124, {0x397}}, {544, {1}}}), {}, 1});
  l.push_back({0x161000, "cProfileExList", 20, kBase, {Holders(8, 0x160e00)}});
  l.push_back({0x160600, "cTaskReportDsc", 60, kBase, {Text(8), Text(20), Text(32), Values(48, 4)}});
  l.push_back({0x160e00, "cProfileEx", 608, 0x160d00, {Nested(576, 0x161000), Records(596, 0x160600)}, {}, {}, 2});
  // Statistics.
  l.push_back({0x160200, "cTaskStatistics", 24, kBase, {}, Defaults({{16, {kAll, kAll}}})});
  l.push_back({0xf6100, "cAVSPerformance", 40, 0x160200});
  l.push_back({0xf6000, "cAVSStatistics", 96, 0xf6100, {},
               Defaults({{48, {kAll, kAll, kAll}}, {76, {kAll, kAll, kAll, kAll, kAll}}})});
  // Product settings.
  l.push_back({0x8a8cf06f, "cProductStateWarnings", 36, kBase, {}, Defaults({{8, {1, 1, 1, 1, 1, 1, 1}}})});
  l.push_back({0x680b6b8, "cProductStateSettings", 76, 0x600, {Nested(40, 0x8a8cf06f)}});
  l.push_back({0x6f06d399, "cPrincipalAllowedAreas", 24, kBase, {Text(8)}});
  l.push_back({0xbbab61b9, "cPasswordProtectionSettings", 64, kBase,
               {Text(16), Text(28), Text(40), Records(52, 0x6f06d399)}, Defaults({{12, {0x8000283f}}}),
               {{40, u"QOAdmin"}}});
  l.push_back({0x228d00, "cBLSupportCustomLink", 44, kBase, {Text(8), Text(20), Text(32)}});
  l.push_back({0x228e00, "cBLSupportCustomization", 64, 0x600, {Text(40), Records(52, 0x228d00)}});
  l.push_back({0x229200, "cBLReportSettings", 72, 0x600, {}, Defaults({{40, {1, 1024, 1, 30, 1, 1024, 1, 1095}}})});
  l.push_back({0x22ba00, "cBLNotifySettingsSet_ZEL", 24, kBase});
  l.push_back({0x22b900, "cBLNotifySettingsPerId_ZEL", 44, kBase, {Nested(20, 0x22ba00)}});
  l.push_back({0x22b800, "cBLNotifySettingsPerSeverity_ZEL", 24, kBase, {Records(12, 0x22b900)}});
  l.push_back({0x22b700, "cBLNotifySettingsPerComponent_ZEL", 24, kBase, {Records(12, 0x22b800)}});
  l.push_back({0x22b600, "cBLNotifySettings_ZEL", 48, kBase, {Records(8, 0x22b700), Nested(20, 0x22ba00)}});
  {
    RecordLayout proxy{0x22bc00, "cProxySettings_ZEL", 136, 0x600,
                       {Text(52), Text(68), Text(80), Text(96), Text(108), Text(120)}, Defaults({{40, {1, 1, 1}}})};
    proxy.values.push_back({64, 80, 2});
    l.push_back(proxy);
  }
  l.push_back({0x6ab5caaa, "cRemovableDrivesScanSettings", 28, kBase, {}, Defaults({{16, {1, 0x1000}}})});
  // The runtime's product settings: the defaults of the record, with an empty notification list.
  l.push_back({0x220100, "cBLSettings", 1152, 0x200,
               {Nested(164, 0x228e00), Text(228), Text(240), Text(256), Text(268), Nested(284, 0xe2b80200), Text(396),
                Nested(408, 0xbbab61b9), Nested(472, 0x6ab5caaa), Nested(500, 0x22b600), {548, FieldKind::kSkip, 4},
                Nested(564, 0x22bc00), Text(700), Nested(712, 0x229200), Nested(788, 0xe2b80200), Text(916),
                Nested(1068, 0x680b6b8), {1148, FieldKind::kSkip, 4}},
               Defaults({{44, {1, 1, 1, 1, 0, 0, 0, 1, 0, 1, 100, 1, 30, 0, 100, 0, 1, 7, 14, 7, 3, 0, 1, 1, 1, 0, 0, 1,
                               100, 1800}},
                         {252, {25}},
                         {528, {1, 1, 1}},
                         {552, {1, kAll, 1}},
                         {784, {1}},
                         {928, {300, 28800, 604800, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 2, 2, 1, 0, 0, 1, 1, 0, 0, 0, 1,
                                1, 2, 1, 1, 1, 1, 10000, 1, 1}}}),
               {{700, u"6.0.0.0"}}});
  // The record that protection settings keep at offset 216.
  l.push_back({0xf1a00, "cProtectionSettingsData", 12, kBase});
  return l;
}

}  // namespace

const std::vector<RecordLayout>& RuntimeRecordLayouts() {
  static const std::vector<RecordLayout> layouts = MakeLayouts();
  return layouts;
}

}  // namespace refhost::legacy
