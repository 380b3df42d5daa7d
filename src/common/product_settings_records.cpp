/*
 * Checks the layout of the settings records, sets their defaults and copies them field by field.
 * Constructing a cBLSettings expands a flat number table into a tree of components, severities and
 * events, which becomes its default notification list. Copying follows the nesting of the records:
 * cBLSettings::CopyFrom passes each nested record to that record's own CopyFrom. The longer copies
 * collect results in a CopyResult and carry on after a failure, so a failed copy can leave a
 * target with a mix of new and old values. A new field needs a place in CopyFrom as well as in the
 * layout checks.
 */
#include "common/product_settings_records.h"

#include <cstddef>

// Wire formats: every size and field offset is checked (see task_profile_records.cpp).

using varnel::CopyResult;
using varnel::result_t;

static_assert(sizeof(cProductStateWarnings) == 36 && offsetof(cProductStateWarnings, m_aWarnings) == 8);
// The second condition adds the nested offsets, 40 + 8, to pin the first warning at byte 48 of the
// outer record.
static_assert(sizeof(cProductStateSettings) == 76 && offsetof(cProductStateSettings, m_warnings) == 40 &&
              offsetof(cProductStateSettings, m_warnings) + offsetof(cProductStateWarnings, m_aWarnings) == 48);
static_assert(sizeof(cPrincipalAllowedAreas) == 24 && offsetof(cPrincipalAllowedAreas, m_s8) == 8 &&
              offsetof(cPrincipalAllowedAreas, m_n20) == 20);
// The steps show the sizes this layout counts on: each string takes 12 bytes (16, 28, 40, 52), and
// the array at 52 takes the last 12 up to 64. A build in which either has another size stops here.
static_assert(sizeof(cPasswordProtectionSettings) == 64 && offsetof(cPasswordProtectionSettings, m_nSwitch) == 8 &&
              offsetof(cPasswordProtectionSettings, m_nState) == 12 &&
              offsetof(cPasswordProtectionSettings, m_s16) == 16 &&
              offsetof(cPasswordProtectionSettings, m_s28) == 28 &&
              offsetof(cPasswordProtectionSettings, m_s40) == 40 &&
              offsetof(cPasswordProtectionSettings, m_aAllowedAreas) == 52);
static_assert(sizeof(cBLSupportCustomLink) == 44 && offsetof(cBLSupportCustomLink, m_s8) == 8 &&
              offsetof(cBLSupportCustomLink, m_s20) == 20 && offsetof(cBLSupportCustomLink, m_s32) == 32);
// The record's own fields start at 40, behind the cPolicySettings part. The report, proxy and
// product state records begin their own fields at the same offset.
static_assert(sizeof(cBLSupportCustomization) == 64 && offsetof(cBLSupportCustomization, m_s40) == 40 &&
              offsetof(cBLSupportCustomization, m_aLinks) == 52);
static_assert(sizeof(cBLReportSettings) == 72 && offsetof(cBLReportSettings, m_a40) == 40);
static_assert(sizeof(cBLNotifySettingsSet_ZEL) == 24 && offsetof(cBLNotifySettingsSet_ZEL, m_aFlags) == 8);
// m_set is a whole record with 8 bytes ahead of its flags, so an event's flags start at 20 + 8 =
// 28, and 20 + 24 gives the size of 44.
static_assert(sizeof(cBLNotifySettingsPerId_ZEL) == 44 && offsetof(cBLNotifySettingsPerId_ZEL, m_nComponent) == 8 &&
              offsetof(cBLNotifySettingsPerId_ZEL, m_nSeverity) == 12 &&
              offsetof(cBLNotifySettingsPerId_ZEL, m_nEventId) == 16 &&
              offsetof(cBLNotifySettingsPerId_ZEL, m_set) == 20);
static_assert(sizeof(cBLNotifySettingsPerSeverity_ZEL) == 24 &&
              offsetof(cBLNotifySettingsPerSeverity_ZEL, m_nSeverity) == 8 &&
              offsetof(cBLNotifySettingsPerSeverity_ZEL, m_aEvents) == 12);
static_assert(sizeof(cBLNotifySettingsPerComponent_ZEL) == 24 &&
              offsetof(cBLNotifySettingsPerComponent_ZEL, m_nComponent) == 8 &&
              offsetof(cBLNotifySettingsPerComponent_ZEL, m_aSeverities) == 12);
static_assert(sizeof(cBLNotifySettings_ZEL) == 48 && offsetof(cBLNotifySettings_ZEL, m_aComponents) == 8 &&
              offsetof(cBLNotifySettings_ZEL, m_set) == 20 && offsetof(cBLNotifySettings_ZEL, m_n44) == 44);
static_assert(sizeof(cProxySettings_ZEL) == 136);
static_assert(offsetof(cProxySettings_ZEL, m_a40) == 40 && offsetof(cProxySettings_ZEL, m_s52) == 52 &&
              offsetof(cProxySettings_ZEL, m_w64) == 64 && offsetof(cProxySettings_ZEL, m_s68) == 68 &&
              offsetof(cProxySettings_ZEL, m_s80) == 80 && offsetof(cProxySettings_ZEL, m_n92) == 92 &&
              offsetof(cProxySettings_ZEL, m_s96) == 96 && offsetof(cProxySettings_ZEL, m_s108) == 108 &&
              offsetof(cProxySettings_ZEL, m_s120) == 120 && offsetof(cProxySettings_ZEL, m_w132) == 132);
static_assert(sizeof(cRemovableDrivesScanSettings) == 28 && offsetof(cRemovableDrivesScanSettings, m_n8) == 8 &&
              offsetof(cRemovableDrivesScanSettings, m_n12) == 12 &&
              offsetof(cRemovableDrivesScanSettings, m_bShowScanTask) == 16 &&
              offsetof(cRemovableDrivesScanSettings, m_n20) == 20 &&
              offsetof(cRemovableDrivesScanSettings, m_bLockScanTask) == 24);
static_assert(sizeof(cBLSettings) == 1152);
// Several nested records fill the space up to the next field exactly: 164 + 64 = 228, 408 + 64 =
// 472, 472 + 28 = 500, 564 + 136 = 700, 712 + 72 = 784 and 1068 + 76 = 1144. Growing one of these
// shifts what follows it, so this check fails along with the nested record's own.
static_assert(offsetof(cBLSettings, m_a48) == 48 && offsetof(cBLSettings, m_supportCustomization) == 164 &&
              offsetof(cBLSettings, m_s228) == 228 && offsetof(cBLSettings, m_s240) == 240 &&
              offsetof(cBLSettings, m_n252) == 252 && offsetof(cBLSettings, m_s256) == 256 &&
              offsetof(cBLSettings, m_s268) == 268 && offsetof(cBLSettings, m_n280) == 280 &&
              offsetof(cBLSettings, m_schedule284) == 284 && offsetof(cBLSettings, m_s396) == 396 &&
              offsetof(cBLSettings, m_passwordProtection) == 408 &&
              offsetof(cBLSettings, m_removableDrivesScan) == 472 && offsetof(cBLSettings, m_notifySettings) == 500 &&
              offsetof(cBLSettings, m_n552) == 552 && offsetof(cBLSettings, m_n560) == 560 &&
              offsetof(cBLSettings, m_proxySettings) == 564 && offsetof(cBLSettings, m_s700) == 700 &&
              offsetof(cBLSettings, m_reportSettings) == 712 && offsetof(cBLSettings, m_n784) == 784 &&
              offsetof(cBLSettings, m_schedule788) == 788 && offsetof(cBLSettings, m_a900) == 900 &&
              offsetof(cBLSettings, m_s916) == 916 && offsetof(cBLSettings, m_a928) == 928 &&
              offsetof(cBLSettings, m_bShowNamedTasks) == 1008 && offsetof(cBLSettings, m_bShowKind4Tasks) == 1012 &&
              offsetof(cBLSettings, m_bManageKind4Tasks) == 1016 && offsetof(cBLSettings, m_a1020) == 1020 &&
              offsetof(cBLSettings, m_productState) == 1068 && offsetof(cBLSettings, m_n1144) == 1144);
// Pins two fields of the nested record at their offsets within cBLSettings: 472 + 16 = 488 and 472
// + 24 = 496.
static_assert(offsetof(cBLSettings, m_removableDrivesScan) + offsetof(cRemovableDrivesScanSettings, m_bShowScanTask) ==
                  488 &&
              offsetof(cBLSettings, m_removableDrivesScan) + offsetof(cRemovableDrivesScanSettings, m_bLockScanTask) ==
                  496);

namespace {

// The default notification list: rows of {component, severity, event count, then event id and
// flags for each event}, components and severities in list order.
constexpr std::uint32_t kDefaultNotifications[] = {
    0x0,   0x1,   8,     0xc9,  3,     0xcb,  1,     0xce,  1,     0xcf,  1,     0xd1,  1,     0xe5,  3,     0xe7,
    3,     0x7e7, 1,     0x0,   0x2,   1,     0xd4,  1,     0x0,   0x3,   22,    0xed,  3,     0xcc,  1,     0xd0,
    1,     0xd2,  1,     0xd3,  1,     0xd6,  1,     0xd7,  1,     0xd8,  1,     0xdb,  3,     0xde,  1,     0xe0,
    1,     0xe1,  3,     0xe2,  1,     0xe8,  1,     0xe9,  1,     0xe6,  1,     0xf0,  3,     0x150, 1,     0x7d1,
    1,     0x7d3, 3,     0x7e5, 1,     0xf5,  3,     0x0,   0x4,   16,    0xeb,  3,     0xec,  3,     0xd5,  1,
    0xd9,  3,     0xdc,  1,     0xda,  3,     0xdd,  1,     0xdf,  1,     0xe3,  1,     0xee,  3,     0xef,  3,
    0x14f, 1,     0x7d0, 1,     0x7e4, 1,     0x7e6, 1,     0x7e8, 7,     0x1,   0x1,   6,     0x12e, 3,     0x138,
    1,     0x139, 1,     0x13d, 3,     0x1c4, 1,     0x1c5, 1,     0x1,   0x3,   11,    0x136, 1,     0x13a, 1,
    0x140, 1,     0x141, 1,     0x143, 1,     0x144, 1,     0x12f, 1,     0x150, 1,     0x133, 1,     0x132, 1,
    0x1c7, 1,     0x1,   0x4,   10,    0x12d, 0,     0x134, 1,     0x13b, 0,     0x13e, 0,     0x13f, 0,     0x147,
    1,     0x142, 1,     0x14c, 1,     0x14f, 1,     0x154, 3,     0x2,   0x1,   3,     0x12e, 3,     0x138, 1,
    0x13d, 3,     0x2,   0x3,   7,     0x13a, 1,     0x12f, 1,     0x141, 1,     0x150, 1,     0x133, 1,     0x132,
    1,     0x156, 1,     0x2,   0x4,   9,     0x12d, 0,     0x134, 1,     0x13e, 0,     0x13f, 0,     0x149, 1,
    0x14c, 1,     0x142, 1,     0x14f, 1,     0x154, 3,     0x4,   0x1,   5,     0x12e, 3,     0x16a, 3,     0x16b,
    3,     0x16c, 7,     0x13d, 3,     0x4,   0x3,   4,     0x12f, 1,     0x14b, 1,     0x155, 1,     0x141, 1,
    0x4,   0x4,   8,     0x12d, 0,     0x169, 0,     0x14c, 1,     0x13f, 0,     0x13e, 0,     0x142, 1,     0x154,
    3,     0x172, 3,     0xb,   0x1,   6,     0x12e, 3,     0x138, 1,     0x139, 1,     0x13d, 1,     0x1c4, 1,
    0x1c5, 1,     0xb,   0x3,   10,    0x136, 1,     0x13a, 1,     0x140, 1,     0x141, 1,     0x143, 1,     0x144,
    1,     0x12f, 1,     0x150, 1,     0x133, 1,     0x132, 1,     0xb,   0x4,   13,    0x12d, 0,     0x134, 1,
    0x13b, 0,     0x13e, 0,     0x13f, 0,     0x147, 1,     0x14c, 1,     0x142, 1,     0x14f, 1,     0x191, 1,
    0x192, 1,     0x193, 1,     0x154, 3,     0x2a,  0x1,   1,     0x12e, 1,     0x2a,  0x3,   4,     0x14b, 1,
    0x1c7, 1,     0x133, 1,     0x143, 1,     0x2a,  0x4,   4,     0x1c9, 1,     0x1ca, 1,     0x1cb, 1,     0x149,
    1,     0x2b,  0x1,   4,     0x12e, 1,     0x139, 1,     0x1c4, 1,     0x1c5, 1,     0x2b,  0x3,   6,     0x1c7,
    1,     0x14b, 1,     0x133, 1,     0x143, 1,     0x136, 1,     0x12f, 1,     0x2b,  0x4,   5,     0x1c9, 1,
    0x134, 1,     0x1ca, 1,     0x1cb, 1,     0x149, 1,     0x2c,  0x1,   1,     0x1f5, 7,     0x2c,  0x4,   1,
    0x1f6, 1,     0x26,  0x1,   1,     0x803, 7,     0x26,  0x3,   1,     0x804, 7,     0x26,  0x4,   1,     0x802,
    1,     0x2d,  0x1,   3,     0x12e, 3,     0x898, 1,     0x13d, 3,     0x2d,  0x3,   5,     0x13a, 1,     0x140,
    1,     0x141, 1,     0x12f, 1,     0x899, 1,     0x2d,  0x4,   7,     0x12d, 0,     0x13b, 0,     0x13e, 0,
    0x13f, 0,     0x142, 1,     0x14c, 1,     0x154, 3,     0x10,  0x1,   1,     0x25a, 3,     0x10,  0x4,   1,
    0x259, 1,     0x7,   0x1,   1,     0x28b, 1,     0x20,  0x1,   2,     0x2be, 7,     0x2c6, 1,     0x20,  0x2,
    1,     0x2c3, 1,     0x20,  0x3,   1,     0x2c4, 1,     0x20,  0x4,   3,     0x2bd, 0,     0x2bf, 1,     0x2c0,
    0,     0x21,  0x1,   1,     0x2f0, 1,     0x21,  0x3,   2,     0x2f1, 1,     0x2f2, 1,     0x21,  0x4,   2,
    0x2ef, 0,     0x2f4, 0,     0x22,  0x1,   2,     0x322, 7,     0x329, 7,     0x22,  0x3,   1,     0x323, 7,
    0x22,  0x4,   2,     0x321, 0,     0x328, 0,     0x80,  0x1,   6,     0x12e, 3,     0x138, 1,     0x139, 1,
    0x13d, 1,     0x1c4, 1,     0x1c5, 1,     0x80,  0x3,   11,    0x136, 1,     0x13a, 1,     0x140, 1,     0x141,
    1,     0x143, 1,     0x144, 1,     0x12f, 1,     0x150, 1,     0x133, 1,     0x132, 1,     0x1c7, 1,     0x80,
    0x4,   11,    0x12d, 0,     0x134, 1,     0x13b, 0,     0x13e, 0,     0x13f, 0,     0x147, 1,     0x14c, 1,
    0x142, 1,     0x14f, 1,     0x149, 1,     0x154, 3,     0x81,  0x1,   12,    0x3f3, 1,     0x3f4, 1,     0x3f6,
    1,     0x3f7, 1,     0x3f9, 1,     0x3fa, 1,     0x3fb, 1,     0x3fd, 1,     0x3ff, 1,     0x65,  3,     0x869,
    1,     0x86c, 1,     0x81,  0x3,   1,     0x3f8, 1,     0x81,  0x4,   18,    0x3e9, 1,     0x3ea, 1,     0x3eb,
    1,     0x3ec, 1,     0x3ed, 1,     0x3ee, 1,     0x3ef, 1,     0x3f0, 1,     0x3f1, 1,     0x3f2, 1,     0x3f5,
    1,     0x3fc, 1,     0x3fe, 1,     0x866, 1,     0x867, 1,     0x868, 1,     0x86a, 1,     0x86b, 1,     0x24,
    0x1,   12,    0x388, 3,     0x390, 3,     0x3ac, 7,     0x3b7, 3,     0x3b9, 3,     0x3a3, 3,     0x519, 3,
    0x51f, 3,     0x53c, 3,     0x520, 3,     0x53e, 3,     0x540, 3,     0x24,  0x3,   5,     0x387, 1,     0x392,
    0,     0x517, 1,     0x51a, 1,     0x541, 3,     0x24,  0x4,   29,    0x385, 1,     0x386, 1,     0x389, 1,
    0x38e, 0,     0x38f, 0,     0x391, 0,     0x3b6, 0,     0x3b8, 0,     0x515, 1,     0x516, 1,     0x518, 1,
    0x51e, 0,     0x51b, 0,     0x51c, 0,     0x51d, 0,     0x532, 0,     0x533, 0,     0x534, 0,     0x535, 0,
    0x536, 1,     0x537, 0,     0x538, 1,     0x539, 0,     0x53a, 0,     0x53b, 0,     0x53d, 3,     0x53f, 3,
    0x542, 3,     0x55a, 3,     0x8a,  0x3,   1,     0x7d2, 3,     0x29,  0x1,   1,     0x834, 1,     0x29,  0x3,
    9,     0x839, 7,     0x83a, 7,     0x840, 7,     0x841, 7,     0x83f, 7,     0x83e, 7,     0x83d, 7,     0x83b,
    7,     0x83c, 7,     0x29,  0x4,   4,     0x837, 1,     0x835, 1,     0x836, 1,     0x838, 1,     0x2e,  0x3,
    2,     0x8a4, 1,     0x8a5, 0,     0x2e,  0x4,   2,     0x8a2, 0,     0x8a3, 0,     0x8b,  0x1,   1,     0x8cc,
    1,     0x8b,  0x4,   2,     0x8cb, 1,     0x8cd, 1,
};

// Returns the entry for a component, appending one if the last entry is for another component.
// Earlier entries are not searched, so the table must keep the rows of a component together: of
// the four rows for 0x0 the first appends and the other three reuse its entry, while a 0x0 row
// further down would create a second one. Null means the append failed. Use the pointer before the
// next append to the list, which may move the entries.
cBLNotifySettingsPerComponent_ZEL* ComponentEntry(cBLNotifySettings_ZEL& list, std::uint32_t component) noexcept {
  // The empty test has to come first, because end()[-1] names no element in an empty array.
  if (!list.m_aComponents.empty() && list.m_aComponents.end()[-1].m_nComponent == component)
    return &list.m_aComponents.end()[-1];
  cBLNotifySettingsPerComponent_ZEL* entry = list.m_aComponents.Append();
  if (!entry) return nullptr;
  entry->m_nComponent = component;
  // Severities in the table run from 1 to 4, so room for 6 covers any component in it.
  entry->m_aSeverities.Reserve(6);
  return entry;
}

// Works like ComponentEntry one level down, looking only at the last severity of the given
// component. Rows {0x0, 0x1} and {0x0, 0x2} thus give two severities under one component, while
// {0x1, 0x1} starts afresh because its component entry is new and has no severities yet.
cBLNotifySettingsPerSeverity_ZEL* SeverityEntry(cBLNotifySettingsPerComponent_ZEL& component,
                                                std::uint32_t severity) noexcept {
  if (!component.m_aSeverities.empty() && component.m_aSeverities.end()[-1].m_nSeverity == severity)
    return &component.m_aSeverities.end()[-1];
  cBLNotifySettingsPerSeverity_ZEL* entry = component.m_aSeverities.Append();
  if (!entry) return nullptr;
  entry->m_nSeverity = severity;
  // The longest row in the table, component 0x24 with severity 0x4, has 29 events, which fits in
  // 50.
  entry->m_aEvents.Reserve(50);
  return entry;
}

// A heap that fails midway leaves the list as far as it got.
void BuildDefaultNotifications(cBLNotifySettings_ZEL& list) noexcept {
  // The list must be empty on entry, since rows are only appended and nothing here clears it. The
  // table names 22 different components, so 30 leaves some to spare.
  list.m_aComponents.Reserve(30);
  const std::uint32_t* p = kDefaultNotifications;
  const std::uint32_t* const end = p + std::size(kDefaultNotifications);
  while (p < end) {
    // Rows have no end mark, and only the count tells where the next one starts. The first row,
    // {0x0, 0x1, 8, ...}, takes 3 + 8 * 2 = 19 numbers, so the second, {0x0, 0x2, 1, ...}, begins
    // at index 19. A count that disagrees with its pairs would misread the rows after it and could
    // read beyond the table, because p is compared with end only between rows.
    const std::uint32_t component = p[0], severity = p[1], count = p[2];
    const std::uint32_t* events = p + 3;
    p = events + count * 2;
    cBLNotifySettingsPerComponent_ZEL* componentEntry = ComponentEntry(list, component);
    cBLNotifySettingsPerSeverity_ZEL* severityEntry =
        componentEntry ? SeverityEntry(*componentEntry, severity) : nullptr;
    // Covers a failure of either append, as severityEntry is also null when there is no component
    // entry. A component just added may then stay in the list without severities, and the caller
    // is not told.
    if (!severityEntry) return;
    for (std::uint32_t i = 0; i < count; ++i) {
      cBLNotifySettingsPerId_ZEL* event = severityEntry->m_aEvents.Append();
      if (!event) return;
      const std::uint32_t flags = events[i * 2 + 1];
      // The event repeats the component and severity of the entries above it, so it carries its
      // full key by itself. Code that moves an event to another branch has to change these as
      // well.
      event->m_nComponent = component;
      event->m_nSeverity = severity;
      event->m_nEventId = events[i * 2];
      // Bits 0, 1 and 2 go to the flags of the same index, but flag 3 comes from bit 4, and bit 3
      // is not read. Event 0xc9 with value 3 gets 1, 1, 0, 0, and a value of 7 gives 1, 1, 1, 0.
      // The table holds only 0, 1, 3 and 7, so flag 3 is 0 in each default event.
      event->m_set.m_aFlags[0] = flags & 1;
      event->m_set.m_aFlags[1] = (flags >> 1) & 1;
      event->m_set.m_aFlags[2] = (flags >> 2) & 1;
      event->m_set.m_aFlags[3] = (flags >> 4) & 1;
    }
  }
}

}  // namespace

result_t cProductStateWarnings::CopyFrom(const cProductStateWarnings& source) noexcept {
  // CopyPlain is given a first and a last member; naming the same one twice limits the copy to
  // that array. No result comes back from it to pass on, hence the fixed 0.
  varnel::CopyPlain(*this, source, &cProductStateWarnings::m_aWarnings, &cProductStateWarnings::m_aWarnings);
  return 0;
}

result_t cProductStateSettings::CopyFrom(const cProductStateSettings& source) noexcept {
  cPolicySettings::CopyFrom(source);
  return m_warnings.CopyFrom(source.m_warnings);
}

result_t cPrincipalAllowedAreas::CopyFrom(const cPrincipalAllowedAreas& source) noexcept {
  // The result is held until the end so that m_n20 is copied even if the string assignment fails.
  const result_t r = m_s8.Assign(source.m_s8);
  m_n20 = source.m_n20;
  return r;
}

cPasswordProtectionSettings::cPasswordProtectionSettings() noexcept {
  UseTableOf<cPasswordProtectionSettings>();
  // A new record starts with this text in m_s40, so the field differs from the other two strings,
  // which get no value here. CopyFrom later assigns the source's text over it.
  m_s40.AssignText(u"QOAdmin", varnel::kCodePageUtf16, 0);
}

// The steps do not depend on each other: if m_s16 fails, the two other strings and the allowed
// areas are still tried, and the failure shows only in the returned result. A caller that sees one
// should not use the target as a full copy.
result_t cPasswordProtectionSettings::CopyFrom(const cPasswordProtectionSettings& source) noexcept {
  CopyResult r;
  m_nSwitch = source.m_nSwitch;
  m_nState = source.m_nState;
  r(m_s16.Assign(source.m_s16));
  r(m_s28.Assign(source.m_s28));
  r(m_s40.Assign(source.m_s40));
  r(m_aAllowedAreas.assign(source.m_aAllowedAreas));
  return r.get();
}

result_t cBLSupportCustomLink::CopyFrom(const cBLSupportCustomLink& source) noexcept {
  CopyResult r;
  r(m_s8.Assign(source.m_s8));
  r(m_s20.Assign(source.m_s20));
  r(m_s32.Assign(source.m_s32));
  return r.get();
}

result_t cBLSupportCustomization::CopyFrom(const cBLSupportCustomization& source) noexcept {
  CopyResult r;
  // The base part is counted in r like the record's own fields, so a failure there is reported
  // without keeping the text and links from being copied.
  r(cPolicySettings::CopyFrom(source));
  r(m_s40.Assign(source.m_s40));
  r(m_aLinks.assign(source.m_aLinks));
  return r.get();
}

result_t cBLReportSettings::CopyFrom(const cBLReportSettings& source) noexcept {
  cPolicySettings::CopyFrom(source);
  varnel::CopyPlain(*this, source, &cBLReportSettings::m_a40, &cBLReportSettings::m_a40);
  return 0;
}

result_t cBLNotifySettingsSet_ZEL::CopyFrom(const cBLNotifySettingsSet_ZEL& source) noexcept {
  varnel::CopyPlain(*this, source, &cBLNotifySettingsSet_ZEL::m_aFlags, &cBLNotifySettingsSet_ZEL::m_aFlags);
  return 0;
}

// The three numbers are plain assignments, so the result of the nested set is the only one to
// return.
result_t cBLNotifySettingsPerId_ZEL::CopyFrom(const cBLNotifySettingsPerId_ZEL& source) noexcept {
  m_nComponent = source.m_nComponent;
  m_nSeverity = source.m_nSeverity;
  m_nEventId = source.m_nEventId;
  return m_set.CopyFrom(source.m_set);
}

result_t cBLNotifySettingsPerSeverity_ZEL::CopyFrom(const cBLNotifySettingsPerSeverity_ZEL& source) noexcept {
  // The key is set before the array is copied, so after a failed assign the entry already bears
  // the new severity, whatever its events then hold.
  m_nSeverity = source.m_nSeverity;
  return m_aEvents.assign(source.m_aEvents);
}

result_t cBLNotifySettingsPerComponent_ZEL::CopyFrom(const cBLNotifySettingsPerComponent_ZEL& source) noexcept {
  m_nComponent = source.m_nComponent;
  return m_aSeverities.assign(source.m_aSeverities);
}

// Within a cBLSettings the target already holds the default list from the constructor, so this
// overwrites a filled list rather than filling an empty one. The list, its own set of flags and
// m_n44 are separate steps, and the latter two are taken even if the list fails.
result_t cBLNotifySettings_ZEL::CopyFrom(const cBLNotifySettings_ZEL& source) noexcept {
  CopyResult r;
  r(m_aComponents.assign(source.m_aComponents));
  r(m_set.CopyFrom(source.m_set));
  m_n44 = source.m_n44;
  return r.get();
}

result_t cProxySettings_ZEL::CopyFrom(const cProxySettings_ZEL& source) noexcept {
  CopyResult r;
  r(cPolicySettings::CopyFrom(source));
  // The span stops at m_a40 because the next member, m_s52, is a string and has to go through
  // Assign. From there on strings and numbers alternate, so each is copied by its own statement.
  varnel::CopyPlain(*this, source, &cProxySettings_ZEL::m_a40, &cProxySettings_ZEL::m_a40);
  r(m_s52.Assign(source.m_s52));
  m_w64 = source.m_w64;
  r(m_s68.Assign(source.m_s68));
  r(m_s80.Assign(source.m_s80));
  m_n92 = source.m_n92;
  r(m_s96.Assign(source.m_s96));
  r(m_s108.Assign(source.m_s108));
  r(m_s120.Assign(source.m_s120));
  m_w132 = source.m_w132;
  return r.get();
}

result_t cRemovableDrivesScanSettings::CopyFrom(const cRemovableDrivesScanSettings& source) noexcept {
  // One span covers all five fields, from offset 8 to the end at 28, which makes the order of
  // declaration matter. A field added behind m_bLockScanTask would fall outside it, and one that
  // is not plain data does not belong between the two ends.
  varnel::CopyPlain(*this, source, &cRemovableDrivesScanSettings::m_n8, &cRemovableDrivesScanSettings::m_bLockScanTask);
  return 0;
}

cBLSettings::cBLSettings() noexcept {
  UseTableOf<cBLSettings>();
  m_n44 = 1;
  m_s700.AssignText(u"6.0.0.0", varnel::kCodePageUtf16, 0);
  // These flags belong to the list as a whole and are apart from those of its events. Flag 3 is
  // not touched here and keeps the value it had from its own construction.
  m_notifySettings.m_set.m_aFlags[0] = 1;
  m_notifySettings.m_set.m_aFlags[1] = 1;
  m_notifySettings.m_set.m_aFlags[2] = 1;
  // Runs on every default construction, so an object made only to receive a CopyFrom builds the
  // whole default list first. It relies on m_aComponents still being empty at this point.
  BuildDefaultNotifications(m_notifySettings);
}

// Takes the fields in the order of their offsets, so the body can be held against the layout check
// above when a field is added. Nested records go through their own CopyFrom, strings through
// Assign and plain fields by value or span. Each step that returns a result feeds r, and none of
// them ends the copy early.
result_t cBLSettings::CopyFrom(const cBLSettings& source) noexcept {
  CopyResult r;
  r(cTaskSettings::CopyFrom(source));
  varnel::CopyPlain(*this, source, &cBLSettings::m_a48, &cBLSettings::m_a48);
  r(m_supportCustomization.CopyFrom(source.m_supportCustomization));
  r(m_s228.Assign(source.m_s228));
  r(m_s240.Assign(source.m_s240));
  m_n252 = source.m_n252;
  r(m_s256.Assign(source.m_s256));
  r(m_s268.Assign(source.m_s268));
  m_n280 = source.m_n280;
  r(m_schedule284.CopyFrom(source.m_schedule284));
  r(m_s396.Assign(source.m_s396));
  r(m_passwordProtection.CopyFrom(source.m_passwordProtection));
  r(m_removableDrivesScan.CopyFrom(source.m_removableDrivesScan));
  r(m_notifySettings.CopyFrom(source.m_notifySettings));
  m_n552 = source.m_n552;
  m_n560 = source.m_n560;
  r(m_proxySettings.CopyFrom(source.m_proxySettings));
  r(m_s700.Assign(source.m_s700));
  r(m_reportSettings.CopyFrom(source.m_reportSettings));
  m_n784 = source.m_n784;
  r(m_schedule788.CopyFrom(source.m_schedule788));
  // m_a900 and m_a928 cannot share a span, because the string m_s916 lies between them at 916.
  varnel::CopyPlain(*this, source, &cBLSettings::m_a900, &cBLSettings::m_a900);
  r(m_s916.Assign(source.m_s916));
  // This span runs across several members. The checked offsets put m_bShowNamedTasks (1008),
  // m_bShowKind4Tasks (1012) and m_bManageKind4Tasks (1016) between its ends at 928 and 1020, and
  // no other statement here copies them. Moving one of them out of that range means giving it an
  // assignment of its own.
  varnel::CopyPlain(*this, source, &cBLSettings::m_a928, &cBLSettings::m_a1020);
  r(m_productState.CopyFrom(source.m_productState));
  m_n1144 = source.m_n1144;
  return r.get();
}
