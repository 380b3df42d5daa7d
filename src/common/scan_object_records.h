/*
 * Lays out each record as a struct whose fields sit at fixed offsets, which the numbered field
 * names state. The settings grow by inheritance, from cTaskSettings through cScanSettings,
 * cProtectionSettings and cScanObjects to cODSSettings, while the request records start from
 * cTaskHeader and embed what they carry. Each constructor of a serializable record selects the
 * table of its own type, and CopyFrom reports failure as a result. The declared move constructors
 * remove the implicit copies, so CopyFrom is the way to duplicate a record, with cScanObject alone
 * also offering a copy constructor.
 */
#pragma once
// The legacy scan-object records: objects to scan, protection and on-demand scan settings, and
// the request records that ask the product to scan, to browse for a file or to act on a profile.
// Fields named m_pad are bytes of the layout that no constructor writes and no copy touches.
#include <cstdint>

#include "common/report_event_records.h"
#include "common/task_profile_records.h"

// Element of the vector at 192 of the protection settings. The word stands before the text here
// and after it in cObjectPathMask, so the two are not interchangeable although both take 24 bytes.
struct cEnabledStrItem : cSerializable {
  static constexpr std::uint32_t kSerId = 0x300;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  std::uint32_t m_n8 = 0;
  cWideStr m_s12;

  cEnabledStrItem() noexcept { UseTableOf<cEnabledStrItem>(); }
  cEnabledStrItem(cEnabledStrItem&&) noexcept = default;
  varnel::result_t CopyFrom(const cEnabledStrItem& source) noexcept;
};

// Element type of both mask vectors of the protection settings, at 160 and at 176.
struct cObjectPathMask : cSerializable {
  static constexpr std::uint32_t kSerId = 0xf0700;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  cWideStr m_s8;
  std::uint32_t m_n20 = 0;

  cObjectPathMask() noexcept { UseTableOf<cObjectPathMask>(); }
  cObjectPathMask(cObjectPathMask&&) noexcept = default;
  varnel::result_t CopyFrom(const cObjectPathMask& source) noexcept;
};

struct cScanObject : cSerializable {
  static constexpr std::uint32_t kSerId = 0xf1100;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  std::uint32_t m_nKind = 0;  // the object kind
  cWideStr m_sPath;           // the path as the client gave it
  // A separate text beside m_sPath. CopyFrom takes over both as they are and does not derive one
  // from the other.
  cWideStr m_sConvertedPath;
  // The words from 36 to 51 and the one at 68 start at 1, the others at 0, so a zero-filled record
  // is not the same as a constructed one.
  std::uint32_t m_a36[4] = {1, 1, 1, 1};
  std::uint32_t m_a52[4] = {};
  std::uint32_t m_n68 = 1;
  std::uint32_t m_n72 = 0;

  cScanObject() noexcept { UseTableOf<cScanObject>(); }
  // Throws std::bad_alloc when the copy cannot be completed.
  cScanObject(const cScanObject& other);
  cScanObject(cScanObject&&) noexcept = default;
  // cScanObject::operator=: the word, the two texts, the ten words.
  varnel::result_t CopyFrom(const cScanObject& source) noexcept;
};

// The nine words at 48 to 80 of the scan settings, copied as one block.
struct cScanSettingsBase {
  // Word i lies at 48 + 4 * i of the settings record, so word 8 is at 80.
  std::uint32_t m_aWords[9];
};

struct cScanSettings : cTaskSettings {
  static constexpr std::uint32_t kSerId = 0xf5200;
  using base_type = cTaskSettings;

  // All nine words start at zero in a plain cScanSettings; the constructor of cProtectionSettings
  // changes eight of them.
  cScanSettingsBase m_scanBase = {};

  cScanSettings() noexcept { UseTableOf<cScanSettings>(); }
  cScanSettings(cScanSettings&&) noexcept = default;
  varnel::result_t CopyFrom(const cScanSettings& source) noexcept;
};

struct cProtectionSettings : cScanSettings {
  static constexpr std::uint32_t kSerId = 0xf5100;
  using base_type = cScanSettings;
  // The record type kept at offset 216.
  static constexpr std::uint32_t kHeldSerId = 0xf1a00;

  // Element i lies at 84 + 4 * i, so 9216 is the word at 92. The defaults are tied to position,
  // and reordering them changes what a new record holds at each offset.
  std::uint32_t m_a84[3] = {4, 15, 9216};
  std::uint32_t m_a96[10] = {1, 1, 0, 1, 0, 1, 1, 0, 1, 0};
  std::uint32_t m_a136[5] = {1, 0, 100, 0, 1};
  std::uint32_t m_n156 = 0;
  cVector<cObjectPathMask> m_aMasks160;
  std::uint32_t m_n172 = 0;
  cVector<cObjectPathMask> m_aMasks176;
  std::uint32_t m_n188 = 0;
  cVector<cEnabledStrItem> m_aItems192;
  std::uint32_t m_n204 = 0;
  std::uint32_t m_n208 = 0;
  std::uint32_t m_n212 = 1;
  // Null until a record is put in. CopyFrom hands kHeldSerId to the copy, as cSerObj<> names no
  // record type.
  cSerObj<> m_p216;  // a record of id 0xf1a00
  // Starts with all bits set, unlike the neighbouring words that start at zero.
  std::uint32_t m_n220 = 0xFFFFFFFF;
  std::uint32_t m_a224[7] = {};
  cWideStr m_s252;
  std::uint32_t m_a264[6] = {0, 0, 1, 0, 1, 0};
  std::uint32_t m_n288 = 0;
  std::uint32_t m_n292 = 1000;
  std::uint32_t m_n296 = 0;
  std::uint32_t m_n300 = 0;
  std::uint32_t m_a304[5] = {3, 0, 15, 1, 0};
  // Occupies 324 to 326; the compiler adds one byte of padding so that the vector starts at 328.
  std::uint8_t m_b324[3] = {1, 0, 0};
  cVector<std::uint32_t> m_a328;
  std::uint8_t m_b340[4] = {1, 0, 0, 0};
  std::uint32_t m_n344 = 0;
  std::uint32_t m_n348 = 1;
  std::uint32_t m_n352 = 0;
  // The last field is one byte at 356, and alignment rounds the record up to 360, where
  // cScanObjects places its first field.
  std::uint8_t m_b356 = 0;

  cProtectionSettings() noexcept;
  cProtectionSettings(cProtectionSettings&&) noexcept = default;
  varnel::result_t CopyFrom(const cProtectionSettings& source) noexcept;
};

// One object together with a full set of protection settings of its own. The settings half is a
// cProtectionSettings and not a cScanObjects, so a pair cannot contain further pairs.
struct cScanObjectSettingsPair : cSerializable {
  static constexpr std::uint32_t kSerId = 0xf1e00;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  cScanObject m_object;
  cProtectionSettings m_settings;

  cScanObjectSettingsPair() noexcept { UseTableOf<cScanObjectSettingsPair>(); }
  cScanObjectSettingsPair(cScanObjectSettingsPair&&) noexcept = default;
  varnel::result_t CopyFrom(const cScanObjectSettingsPair& source) noexcept;
};

// Adds the objects to the protection settings in two forms: plain objects in m_aScanObjects, and
// objects that bring their own settings in m_aPairs.
struct cScanObjects : cProtectionSettings {
  static constexpr std::uint32_t kSerId = 0xbf7f0300;
  using base_type = cProtectionSettings;

  cVector<cScanObject> m_aScanObjects;
  // Six words from 372 to 395, directly between the two vectors.
  std::uint32_t m_a372[6] = {0, 1, 1, 1, 0, 1};
  cVector<cScanObjectSettingsPair> m_aPairs;
  std::uint32_t m_n408 = 0;

  cScanObjects() noexcept { UseTableOf<cScanObjects>(); }
  cScanObjects(cScanObjects&&) noexcept = default;
  varnel::result_t CopyFrom(const cScanObjects& source) noexcept;
};

struct cODSSettings : cScanObjects {
  static constexpr std::uint32_t kSerId = 0xbf7e5000;
  using base_type = cScanObjects;

  std::uint32_t m_a412[16] = {1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 1};
  // A single byte at 476; the three bytes after it are padding before the word at 480.
  std::uint8_t m_b476 = 1;
  std::uint32_t m_n480 = 0xFFFFFFFF;

  cODSSettings() noexcept;
  cODSSettings(cODSSettings&&) noexcept = default;
  varnel::result_t CopyFrom(const cODSSettings& source) noexcept;
};

// The run-time parameters of an on-demand scan task, exchanged with the task manager.
struct cODSRuntimeParams : cSerializable {
  static constexpr std::uint32_t kSerId = 0xbf7e0700;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  std::uint32_t m_nEnabled = 0;  // 0 or 1
  // Starts at 1, while m_nEnabled starts at 0.
  std::uint32_t m_nMode = 1;

  cODSRuntimeParams() noexcept { UseTableOf<cODSRuntimeParams>(); }
  cODSRuntimeParams(cODSRuntimeParams&&) noexcept = default;
  varnel::result_t CopyFrom(const cODSRuntimeParams& source) noexcept;
};

struct cBrowseFile : cTaskHeader {
  static constexpr std::uint32_t kSerId = 0x130100;
  using base_type = cTaskHeader;

  cWideStr m_sPath;  // the file path
  // Has no initialiser, so its value is indeterminate after construction. Two records with equal
  // fields may differ here when compared byte by byte.
  std::uint32_t m_pad68;

  cBrowseFile() noexcept { UseTableOf<cBrowseFile>(); }
  cBrowseFile(cBrowseFile&&) noexcept = default;
  varnel::result_t CopyFrom(const cBrowseFile& source) noexcept;
};

struct cProfileAction : cTaskHeader {
  static constexpr std::uint32_t kSerId = 0x130200;
  using base_type = cTaskHeader;

  cWideStr m_s56;
  std::uint32_t m_pad68;

  // Defined out of line because it also sets fields of the header, which member initialisers of
  // this struct cannot reach.
  cProfileAction() noexcept;
  cProfileAction(cProfileAction&&) noexcept = default;
  varnel::result_t CopyFrom(const cProfileAction& source) noexcept;
};

struct cAskScanObjects : cTaskHeader {
  static constexpr std::uint32_t kSerId = 0x130400;
  using base_type = cTaskHeader;

  // Held by value, which puts all 412 bytes inside the request, from 56 to 467.
  cScanObjects m_scanObjects;
  std::uint32_t m_n468 = 0;
  cWideStr m_s472;
  std::uint32_t m_pad484;

  cAskScanObjects() noexcept { UseTableOf<cAskScanObjects>(); }
  cAskScanObjects(cAskScanObjects&&) noexcept = default;
  varnel::result_t CopyFrom(const cAskScanObjects& source) noexcept;
};

// Same start as cAskScanObjects, but without the word at 468 and the spare bytes at the end. From
// 468 on, one must not be read as the other.
struct cAskEncryptedObjects : cTaskHeader {
  static constexpr std::uint32_t kSerId = 0x135200;
  using base_type = cTaskHeader;

  cScanObjects m_scanObjects;
  cWideStr m_s468;

  cAskEncryptedObjects() noexcept { UseTableOf<cAskEncryptedObjects>(); }
  cAskEncryptedObjects(cAskEncryptedObjects&&) noexcept = default;
  varnel::result_t CopyFrom(const cAskEncryptedObjects& source) noexcept;
};
