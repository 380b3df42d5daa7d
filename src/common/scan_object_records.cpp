/*
 * Pins the byte layout of the scan-object, scan-settings and request records at compile time and
 * implements their field-by-field copies. A record built on another one copies that base part
 * first, then its own fields, and gathers the result of each step that can fail, so one failed
 * text or vector does not keep later fields from being copied. The copies nest: a request copies
 * its header and then a whole cScanObjects, which descends through the protection, scan and task
 * settings. A caller that gets a failure therefore holds a partly copied record, not an untouched
 * one.
 */
#include "common/scan_object_records.h"

#include <cstddef>
#include <new>

// Wire formats: every size and field offset is checked (see task_profile_records.cpp).

using varnel::CopyResult;
using varnel::result_t;

// The text at 12 runs to the end at 24, so a cWideStr takes 12 bytes; the offsets below count on
// that.
static_assert(sizeof(cEnabledStrItem) == 24 && offsetof(cEnabledStrItem, m_n8) == 8 &&
              offsetof(cEnabledStrItem, m_s12) == 12);
static_assert(sizeof(cObjectPathMask) == 24 && offsetof(cObjectPathMask, m_s8) == 8 &&
              offsetof(cObjectPathMask, m_n20) == 20);
// The ten words from 36 end at 36 + 10 * 4 = 76, which leaves no padding in the record.
static_assert(sizeof(cScanObject) == 76 && offsetof(cScanObject, m_nKind) == 8 &&
              offsetof(cScanObject, m_sPath) == 12 && offsetof(cScanObject, m_sConvertedPath) == 24 &&
              offsetof(cScanObject, m_a36) == 36 && offsetof(cScanObject, m_a52) == 52 &&
              offsetof(cScanObject, m_n68) == 68 && offsetof(cScanObject, m_n72) == 72);
static_assert(sizeof(cScanSettingsBase) == 36);
// The task settings take 48 bytes and the nine words 36, hence 48 + 36 = 84, which is where the
// protection settings begin.
static_assert(sizeof(cScanSettings) == 84 && offsetof(cScanSettings, m_scanBase) == 48);
static_assert(sizeof(cProtectionSettings) == 360);
static_assert(offsetof(cProtectionSettings, m_a84) == 84 && offsetof(cProtectionSettings, m_a96) == 96 &&
              offsetof(cProtectionSettings, m_a136) == 136 && offsetof(cProtectionSettings, m_n156) == 156 &&
              offsetof(cProtectionSettings, m_aMasks160) == 160 && offsetof(cProtectionSettings, m_n172) == 172 &&
              offsetof(cProtectionSettings, m_aMasks176) == 176 && offsetof(cProtectionSettings, m_n188) == 188 &&
              offsetof(cProtectionSettings, m_aItems192) == 192 && offsetof(cProtectionSettings, m_n204) == 204 &&
              offsetof(cProtectionSettings, m_n208) == 208 && offsetof(cProtectionSettings, m_n212) == 212 &&
              offsetof(cProtectionSettings, m_p216) == 216 && offsetof(cProtectionSettings, m_n220) == 220 &&
              offsetof(cProtectionSettings, m_a224) == 224 && offsetof(cProtectionSettings, m_s252) == 252 &&
              offsetof(cProtectionSettings, m_a264) == 264 && offsetof(cProtectionSettings, m_n288) == 288 &&
              offsetof(cProtectionSettings, m_n292) == 292 && offsetof(cProtectionSettings, m_n296) == 296 &&
              offsetof(cProtectionSettings, m_n300) == 300 && offsetof(cProtectionSettings, m_a304) == 304 &&
              offsetof(cProtectionSettings, m_b324) == 324 && offsetof(cProtectionSettings, m_a328) == 328 &&
              offsetof(cProtectionSettings, m_b340) == 340 && offsetof(cProtectionSettings, m_n344) == 344 &&
              offsetof(cProtectionSettings, m_n348) == 348 && offsetof(cProtectionSettings, m_n352) == 352 &&
              offsetof(cProtectionSettings, m_b356) == 356);
// Both halves are held by value: 8 + 76 = 84 for the start of the settings and 84 + 360 = 444 for
// the whole. A change in the size of either record shows up here too.
static_assert(sizeof(cScanObjectSettingsPair) == 444 && offsetof(cScanObjectSettingsPair, m_object) == 8 &&
              offsetof(cScanObjectSettingsPair, m_settings) == 84);
static_assert(sizeof(cScanObjects) == 412 && offsetof(cScanObjects, m_aScanObjects) == 360 &&
              offsetof(cScanObjects, m_a372) == 372 && offsetof(cScanObjects, m_aPairs) == 396 &&
              offsetof(cScanObjects, m_n408) == 408);
static_assert(sizeof(cODSRuntimeParams) == 16 && offsetof(cODSRuntimeParams, m_nEnabled) == 8 &&
              offsetof(cODSRuntimeParams, m_nMode) == 12);
// The sixteen words end at 412 + 64 = 476. One byte follows, and three bytes of padding bring the
// last word to 480.
static_assert(sizeof(cODSSettings) == 484 && offsetof(cODSSettings, m_a412) == 412 &&
              offsetof(cODSSettings, m_b476) == 476 && offsetof(cODSSettings, m_n480) == 480);
static_assert(sizeof(cBrowseFile) == 72 && offsetof(cBrowseFile, m_sPath) == 56 &&
              offsetof(cBrowseFile, m_pad68) == 68);
static_assert(sizeof(cProfileAction) == 72 && offsetof(cProfileAction, m_s56) == 56 &&
              offsetof(cProfileAction, m_pad68) == 68);
// The embedded record starts at 56 and takes 412 bytes, so m_n468 follows at 468, the text at 472
// and the four spare bytes at 484.
static_assert(sizeof(cAskScanObjects) == 488 && offsetof(cAskScanObjects, m_scanObjects) == 56 &&
              offsetof(cAskScanObjects, m_n468) == 468 && offsetof(cAskScanObjects, m_s472) == 472 &&
              offsetof(cAskScanObjects, m_pad484) == 484);
// No word stands between the embedded record and the text here, so the text is at 468 and not at
// 472 as in cAskScanObjects.
static_assert(sizeof(cAskEncryptedObjects) == 480 && offsetof(cAskEncryptedObjects, m_scanObjects) == 56 &&
              offsetof(cAskEncryptedObjects, m_s468) == 468);

result_t cEnabledStrItem::CopyFrom(const cEnabledStrItem& source) noexcept {
  m_n8 = source.m_n8;
  return m_s12.Assign(source.m_s12);
}

result_t cObjectPathMask::CopyFrom(const cObjectPathMask& source) noexcept {
  // The result is kept while the word is copied, so m_n20 is taken over even when the text fails.
  const result_t r = m_s8.Assign(source.m_s8);
  m_n20 = source.m_n20;
  return r;
}

// A constructor has no result to return, so a failed copy becomes an exception. The members first
// get their default values, since the initialiser list names only the base, and CopyFrom then
// replaces them.
cScanObject::cScanObject(const cScanObject& other) : cSerializable(other) {
  UseTableOf<cScanObject>();
  if (varnel::Failed(CopyFrom(other))) throw std::bad_alloc();
}

result_t cScanObject::CopyFrom(const cScanObject& source) noexcept {
  CopyResult r;
  m_nKind = source.m_nKind;
  r(m_sPath.Assign(source.m_sPath));
  r(m_sConvertedPath.Assign(source.m_sConvertedPath));
  // The two members name the first and the last field of the run, both included: 36 to 75, forty
  // bytes or ten words.
  varnel::CopyPlain(*this, source, &cScanObject::m_a36, &cScanObject::m_n72);
  return r.get();
}

result_t cScanSettings::CopyFrom(const cScanSettings& source) noexcept {
  const result_t r = cTaskSettings::CopyFrom(source);
  // A plain structure assignment of nine words that cannot fail, so the result of the base copy is
  // the result of the whole.
  m_scanBase = source.m_scanBase;
  return r;
}

cProtectionSettings::cProtectionSettings() noexcept {
  UseTableOf<cProtectionSettings>();
  m_n44 = 1;
  // Sets words 0 to 7, offsets 48 to 76. Word 8 at offset 80 keeps the zero from its initialiser,
  // so the bound of 8 is not the array's length of 9.
  for (int i = 0; i < 8; ++i) m_scanBase.m_aWords[i] = 1;
}

// Alternates between runs of plain fields and single fields that manage storage. A run has to stop
// before each vector, text or held record, because those are copied by their own calls, which can
// fail. A new field must be put into the right run or given its own line.
result_t cProtectionSettings::CopyFrom(const cProtectionSettings& source) noexcept {
  CopyResult r;
  r(cScanSettings::CopyFrom(source));
  // Nineteen words: 3 + 10 + 5 + 1, from 84 up to the vector at 160.
  varnel::CopyPlain(*this, source, &cProtectionSettings::m_a84, &cProtectionSettings::m_n156);
  r(m_aMasks160.assign(source.m_aMasks160));
  m_n172 = source.m_n172;
  r(m_aMasks176.assign(source.m_aMasks176));
  m_n188 = source.m_n188;
  r(m_aItems192.assign(source.m_aItems192));
  varnel::CopyPlain(*this, source, &cProtectionSettings::m_n204, &cProtectionSettings::m_n212);
  // The expected record id goes along with the source's pointer, because the holder's own type
  // does not say which record it keeps.
  r(m_p216.CopyTyped(source.m_p216.get(), kHeldSerId));
  varnel::CopyPlain(*this, source, &cProtectionSettings::m_n220, &cProtectionSettings::m_a224);
  r(m_s252.Assign(source.m_s252));
  // Fifteen words from 264 to 323 and the three bytes at 324. The vector at 328 is left to its own
  // assign.
  varnel::CopyPlain(*this, source, &cProtectionSettings::m_a264, &cProtectionSettings::m_b324);
  r(m_a328.assign(source.m_a328));
  // Four bytes, three words and the single byte at 356; what remains up to 360 is padding.
  varnel::CopyPlain(*this, source, &cProtectionSettings::m_b340, &cProtectionSettings::m_b356);
  return r.get();
}

result_t cScanObjectSettingsPair::CopyFrom(const cScanObjectSettingsPair& source) noexcept {
  CopyResult r;
  r(m_object.CopyFrom(source.m_object));
  r(m_settings.CopyFrom(source.m_settings));
  return r.get();
}

result_t cScanObjects::CopyFrom(const cScanObjects& source) noexcept {
  CopyResult r;
  r(cProtectionSettings::CopyFrom(source));
  r(m_aScanObjects.assign(source.m_aScanObjects));
  // The same member as both ends of the run copies just that one array.
  varnel::CopyPlain(*this, source, &cScanObjects::m_a372, &cScanObjects::m_a372);
  r(m_aPairs.assign(source.m_aPairs));
  m_n408 = source.m_n408;
  return r.get();
}

cODSSettings::cODSSettings() noexcept {
  UseTableOf<cODSSettings>();
  // The base constructors have run by now, and cProtectionSettings has set words 0 to 7 to 1, so a
  // change of its loop does not alter these two. Word 2 lies at 48 + 2 * 4.
  m_scanBase.m_aWords[2] = 1;  // offset 56
  m_scanBase.m_aWords[3] = 1;  // offset 60
}

result_t cODSSettings::CopyFrom(const cODSSettings& source) noexcept {
  // The only step here that can fail; the fields after it are plain and are copied whatever it
  // returns.
  const result_t r = cScanObjects::CopyFrom(source);
  varnel::CopyPlain(*this, source, &cODSSettings::m_a412, &cODSSettings::m_a412);
  m_b476 = source.m_b476;
  m_n480 = source.m_n480;
  return r;
}

result_t cODSRuntimeParams::CopyFrom(const cODSRuntimeParams& source) noexcept {
  m_nEnabled = source.m_nEnabled;
  m_nMode = source.m_nMode;
  // Two plain words cannot fail to copy, so the result is a constant success.
  return 0;
}

result_t cBrowseFile::CopyFrom(const cBrowseFile& source) noexcept {
  CopyResult r;
  r(cTaskHeader::CopyFrom(source));
  r(m_sPath.Assign(source.m_sPath));
  return r.get();
}

cProfileAction::cProfileAction() noexcept {
  UseTableOf<cProfileAction>();
  m_s40.AssignText(nullptr, varnel::kCodePageNarrow, 0);
  m_s56.AssignText(nullptr, varnel::kCodePageNarrow, 0);
  // The header's ids start at offset 8, so element 3 is at 8 + 3 * 4 = 20. The field belongs to
  // cTaskHeader and is set after that base has been constructed.
  m_aIds[3] = 0xFFFFFFFF;  // offset 20
}

result_t cProfileAction::CopyFrom(const cProfileAction& source) noexcept {
  CopyResult r;
  r(cTaskHeader::CopyFrom(source));
  r(m_s56.Assign(source.m_s56));
  return r.get();
}

result_t cAskScanObjects::CopyFrom(const cAskScanObjects& source) noexcept {
  CopyResult r;
  r(cTaskHeader::CopyFrom(source));
  // Copies the whole embedded record, with its vectors of objects and pairs. It runs even when the
  // header failed, and its own failure does not hold back the word and the text below.
  r(m_scanObjects.CopyFrom(source.m_scanObjects));
  m_n468 = source.m_n468;
  r(m_s472.Assign(source.m_s472));
  return r.get();
}

result_t cAskEncryptedObjects::CopyFrom(const cAskEncryptedObjects& source) noexcept {
  CopyResult r;
  r(cTaskHeader::CopyFrom(source));
  r(m_scanObjects.CopyFrom(source.m_scanObjects));
  r(m_s468.Assign(source.m_s468));
  return r.get();
}
