/*
 * Keeps the default values of the settings tree in member initializers: a cBLSettings holds its
 * nested records by value, so building one builds and fills them all. The inline constructors call
 * UseTableOf for their own type once bases and members exist. Declaring the move constructor
 * removes the implicit copy constructor and copy assignment, so a duplicate is made by
 * constructing a target and calling CopyFrom, whose result_t tells whether it worked. Numbers in
 * field names such as m_a48 are byte offsets, so resizing or reordering a field shifts those
 * behind it.
 */
#pragma once
// The legacy product settings records: cBLSettings, the settings of the "Product" profile, and
// the records nested in it.
#include <cstdint>

#include "common/task_profile_records.h"

struct cProductStateWarnings : cSerializable {
  static constexpr std::uint32_t kSerId = 0x8a8cf06f;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  // Each element needs its own 1: a list shorter than the array would leave the remaining elements
  // 0, so a longer array also needs more entries here.
  std::uint32_t m_aWarnings[7] = {1, 1, 1, 1, 1, 1, 1};

  cProductStateWarnings() noexcept { UseTableOf<cProductStateWarnings>(); }
  cProductStateWarnings(cProductStateWarnings&&) noexcept = default;
  varnel::result_t CopyFrom(const cProductStateWarnings& source) noexcept;
};

struct cProductStateSettings : cPolicySettings {
  static constexpr std::uint32_t kSerId = 0x680b6b8;
  using base_type = cPolicySettings;

  cProductStateWarnings m_warnings;

  // The body runs after cPolicySettings and m_warnings have been constructed, so this call, which
  // names the outer type, comes last.
  cProductStateSettings() noexcept { UseTableOf<cProductStateSettings>(); }
  cProductStateSettings(cProductStateSettings&&) noexcept = default;
  varnel::result_t CopyFrom(const cProductStateSettings& source) noexcept;
};

struct cPrincipalAllowedAreas : cSerializable {
  static constexpr std::uint32_t kSerId = 0x6f06d399;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  cWideStr m_s8;
  std::uint32_t m_n20 = 0;

  cPrincipalAllowedAreas() noexcept { UseTableOf<cPrincipalAllowedAreas>(); }
  cPrincipalAllowedAreas(cPrincipalAllowedAreas&&) noexcept = default;
  varnel::result_t CopyFrom(const cPrincipalAllowedAreas& source) noexcept;
};

struct cPasswordProtectionSettings : cSerializable {
  static constexpr std::uint32_t kSerId = 0xbbab61b9;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  std::uint32_t m_nSwitch = 0;
  std::uint32_t m_nState = 0x8000283f;
  cWideStr m_s16;
  cWideStr m_s28;
  cWideStr m_s40;  // "QOAdmin" by default
  cVector<cPrincipalAllowedAreas> m_aAllowedAreas;

  // m_s40 has no initializer at its declaration, so its non-empty default has to be set in the
  // body of this constructor.
  cPasswordProtectionSettings() noexcept;
  cPasswordProtectionSettings(cPasswordProtectionSettings&&) noexcept = default;
  varnel::result_t CopyFrom(const cPasswordProtectionSettings& source) noexcept;
};

struct cBLSupportCustomLink : cSerializable {
  static constexpr std::uint32_t kSerId = 0x228d00;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  cWideStr m_s8;
  cWideStr m_s20;
  cWideStr m_s32;

  cBLSupportCustomLink() noexcept { UseTableOf<cBLSupportCustomLink>(); }
  cBLSupportCustomLink(cBLSupportCustomLink&&) noexcept = default;
  varnel::result_t CopyFrom(const cBLSupportCustomLink& source) noexcept;
};

struct cBLSupportCustomization : cPolicySettings {
  static constexpr std::uint32_t kSerId = 0x228e00;
  using base_type = cPolicySettings;

  cWideStr m_s40;
  cVector<cBLSupportCustomLink> m_aLinks;

  cBLSupportCustomization() noexcept { UseTableOf<cBLSupportCustomization>(); }
  cBLSupportCustomization(cBLSupportCustomization&&) noexcept = default;
  varnel::result_t CopyFrom(const cBLSupportCustomization& source) noexcept;
};

struct cBLReportSettings : cPolicySettings {
  static constexpr std::uint32_t kSerId = 0x229200;
  using base_type = cPolicySettings;

  // An element lies at byte 40 plus four times its index: the 30 is m_a40[3] at byte 52, the 1095
  // is m_a40[7] at byte 68.
  std::uint32_t m_a40[8] = {1, 1024, 1, 30, 1, 1024, 1, 1095};

  cBLReportSettings() noexcept { UseTableOf<cBLReportSettings>(); }
  cBLReportSettings(cBLReportSettings&&) noexcept = default;
  varnel::result_t CopyFrom(const cBLReportSettings& source) noexcept;
};

struct cBLNotifySettingsSet_ZEL : cSerializable {
  static constexpr std::uint32_t kSerId = 0x22ba00;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  // The same four-word set serves the root of the notification tree and each per-event entry, so
  // changing its length changes the layout of both.
  std::uint32_t m_aFlags[4] = {};

  cBLNotifySettingsSet_ZEL() noexcept { UseTableOf<cBLNotifySettingsSet_ZEL>(); }
  cBLNotifySettingsSet_ZEL(cBLNotifySettingsSet_ZEL&&) noexcept = default;
  varnel::result_t CopyFrom(const cBLNotifySettingsSet_ZEL& source) noexcept;
};

// Leaf of the notification tree. Component and severity are stored here as well as in the two
// enclosing records, so an entry moved to another branch keeps its old numbers until they are
// rewritten.
struct cBLNotifySettingsPerId_ZEL : cSerializable {
  static constexpr std::uint32_t kSerId = 0x22b900;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  std::uint32_t m_nComponent = 0;
  std::uint32_t m_nSeverity = 0;
  std::uint32_t m_nEventId = 0;
  cBLNotifySettingsSet_ZEL m_set;

  cBLNotifySettingsPerId_ZEL() noexcept { UseTableOf<cBLNotifySettingsPerId_ZEL>(); }
  cBLNotifySettingsPerId_ZEL(cBLNotifySettingsPerId_ZEL&&) noexcept = default;
  varnel::result_t CopyFrom(const cBLNotifySettingsPerId_ZEL& source) noexcept;
};

struct cBLNotifySettingsPerSeverity_ZEL : cSerializable {
  static constexpr std::uint32_t kSerId = 0x22b800;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  std::uint32_t m_nSeverity = 0;
  cVector<cBLNotifySettingsPerId_ZEL> m_aEvents;

  cBLNotifySettingsPerSeverity_ZEL() noexcept { UseTableOf<cBLNotifySettingsPerSeverity_ZEL>(); }
  cBLNotifySettingsPerSeverity_ZEL(cBLNotifySettingsPerSeverity_ZEL&&) noexcept = default;
  varnel::result_t CopyFrom(const cBLNotifySettingsPerSeverity_ZEL& source) noexcept;
};

struct cBLNotifySettingsPerComponent_ZEL : cSerializable {
  static constexpr std::uint32_t kSerId = 0x22b700;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  std::uint32_t m_nComponent = 0;
  cVector<cBLNotifySettingsPerSeverity_ZEL> m_aSeverities;

  cBLNotifySettingsPerComponent_ZEL() noexcept { UseTableOf<cBLNotifySettingsPerComponent_ZEL>(); }
  cBLNotifySettingsPerComponent_ZEL(cBLNotifySettingsPerComponent_ZEL&&) noexcept = default;
  varnel::result_t CopyFrom(const cBLNotifySettingsPerComponent_ZEL& source) noexcept;
};

// Root of the notification tree: components hold severities, severities hold events, and each
// event ends in a flag set. Built on its own it has no components and all flags of m_set are 0;
// the default list is added when a cBLSettings is constructed.
struct cBLNotifySettings_ZEL : cSerializable {
  static constexpr std::uint32_t kSerId = 0x22b600;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  cVector<cBLNotifySettingsPerComponent_ZEL> m_aComponents;
  cBLNotifySettingsSet_ZEL m_set;
  std::uint32_t m_n44 = 0;

  cBLNotifySettings_ZEL() noexcept { UseTableOf<cBLNotifySettings_ZEL>(); }
  cBLNotifySettings_ZEL(cBLNotifySettings_ZEL&&) noexcept = default;
  varnel::result_t CopyFrom(const cBLNotifySettings_ZEL& source) noexcept;
};

struct cProxySettings_ZEL : cPolicySettings {
  static constexpr std::uint32_t kSerId = 0x22bc00;
  using base_type = cPolicySettings;

  std::uint32_t m_a40[3] = {1, 1, 1};
  cWideStr m_s52;
  // Only bytes 64 and 65 belong to this field; 66 and 67 are alignment padding before the string
  // at 68.
  std::uint16_t m_w64 = 80;
  cWideStr m_s68;
  cWideStr m_s80;
  std::uint32_t m_n92 = 0;
  cWideStr m_s96;
  cWideStr m_s108;
  cWideStr m_s120;
  std::uint16_t m_w132 = 0;

  cProxySettings_ZEL() noexcept { UseTableOf<cProxySettings_ZEL>(); }
  cProxySettings_ZEL(cProxySettings_ZEL&&) noexcept = default;
  varnel::result_t CopyFrom(const cProxySettings_ZEL& source) noexcept;
};

struct cRemovableDrivesScanSettings : cSerializable {
  static constexpr std::uint32_t kSerId = 0x6ab5caaa;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  std::uint32_t m_n8 = 0;
  std::uint32_t m_n12 = 0;
  // Hiding and locking are separate words. With the defaults 1 and 0 the tasks are shown and can
  // be managed; setting just m_bLockScanTask to 1 leaves them shown but not manageable.
  std::uint32_t m_bShowScanTask = 1;  // 0 hides the "Scan_Removable_Drive" tasks
  std::uint32_t m_n20 = 0x1000;
  std::uint32_t m_bLockScanTask = 0;  // 1 forbids managing them

  cRemovableDrivesScanSettings() noexcept { UseTableOf<cRemovableDrivesScanSettings>(); }
  cRemovableDrivesScanSettings(cRemovableDrivesScanSettings&&) noexcept = default;
  varnel::result_t CopyFrom(const cRemovableDrivesScanSettings& source) noexcept;
};

struct cBLSettings : cTaskSettings {
  static constexpr std::uint32_t kSerId = 0x220100;
  using base_type = cTaskSettings;

  // 48 to 160: 140 the interface is displayed, 144 non-zero without an active policy.
  std::uint32_t m_a48[29] = {1, 1, 1,  0, 0, 0, 1, 0, 1, 100, 1, 30, 0,   100, 0,
                             1, 7, 14, 7, 3, 0, 1, 1, 1, 0,   0, 1,  100, 1800};
  cBLSupportCustomization m_supportCustomization;
  cWideStr m_s228;
  cWideStr m_s240;
  std::uint32_t m_n252 = 25;
  cWideStr m_s256;
  cWideStr m_s268;
  std::uint32_t m_n280 = 0;
  cTaskSchedule m_schedule284;
  cWideStr m_s396;
  cPasswordProtectionSettings m_passwordProtection;
  cRemovableDrivesScanSettings m_removableDrivesScan;
  cBLNotifySettings_ZEL m_notifySettings;
  // One 64-bit field with different halves: the low 32 bits are 1 and the high 32 bits are all
  // ones. In little-endian memory the 1 is at byte 552 and 0xFFFFFFFF at byte 556.
  std::uint64_t m_n552 = 0xFFFFFFFF00000001ull;
  std::uint32_t m_n560 = 1;
  cProxySettings_ZEL m_proxySettings;
  cWideStr m_s700;  // "6.0.0.0"
  cBLReportSettings m_reportSettings;
  std::uint32_t m_n784 = 1;
  cTaskSchedule m_schedule788;
  std::uint8_t m_a900[16] = {};
  cWideStr m_s916;
  // Twenty words cover bytes 928 to 1007. The three named words behind it take 1008, 1012 and
  // 1016, which is what places m_a1020 at 1020.
  std::uint32_t m_a928[20] = {300, 28800, 604800, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 2, 2, 1, 0, 0};
  std::uint32_t m_bShowNamedTasks = 1;
  std::uint32_t m_bShowKind4Tasks = 1;
  std::uint32_t m_bManageKind4Tasks = 0;
  std::uint32_t m_a1020[12] = {0, 0, 1, 1, 2, 1, 1, 1, 1, 10000, 1, 1};
  // Starts at 1068, after the twelve words from 1020, and takes 76 bytes: 40 for its
  // cPolicySettings part, 8 for the cSerializable part of m_warnings and 28 for the seven warning
  // words. That puts m_n1144 at 1144.
  cProductStateSettings m_productState;
  std::uint32_t m_n1144 = 0;  // 1: simplified mode

  // The defaults, with the full default notification list.
  cBLSettings() noexcept;
  cBLSettings(cBLSettings&&) noexcept = default;
  varnel::result_t CopyFrom(const cBLSettings& source) noexcept;

  // The word at byte 140: 1 when the product's interface is displayed (default 1).
  static constexpr std::size_t kInterfaceDisplayedWord = (140 - 48) / sizeof(std::uint32_t);
  // The index is (140 - 48) / 4 = 23, and element 23 of the m_a48 initializer is 1, the stated
  // default. A word inserted earlier in the array would make this read its neighbour.
  std::uint32_t InterfaceDisplayed() const noexcept { return m_a48[kInterfaceDisplayedWord]; }
};
