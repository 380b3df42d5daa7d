/*
 * Pins the memory layout of the records at compile time and implements their copying. In a record
 * built on another record, CopyFrom first has its direct base copy the inherited fields, then
 * takes its own in layout order: plain words by assignment or CopyPlain, strings and vectors
 * through calls that report a result. Those results are gathered in a CopyResult and returned at
 * the end, so a failure does not stop the copy and can leave the target only partly updated.
 */
#include "common/report_event_records.h"

#include <cstddef>
#include <new>

// Wire formats: every size and field offset is checked (see task_profile_records.cpp).

using varnel::CopyResult;
using varnel::result_t;

// The offsets add up field by field: five ids from 8 end at 28, each string takes 12 bytes, and
// the word at 52 ends the record at 56. The records derived from cTaskHeader start their own
// fields there, so a change of this size moves them all.
static_assert(sizeof(cTaskHeader) == 56 && offsetof(cTaskHeader, m_aIds) == 8 && offsetof(cTaskHeader, m_s28) == 28 &&
              offsetof(cTaskHeader, m_s40) == 40 && offsetof(cTaskHeader, m_n52) == 52);
static_assert(sizeof(cObjectInfo) == 88 && offsetof(cObjectInfo, m_a56) == 56 && offsetof(cObjectInfo, m_s72) == 72 &&
              offsetof(cObjectInfo, m_n84) == 84);
static_assert(sizeof(cDetectObjectInfo) == 360);
// The m_pad words take part in the sums: m_a144 ends at 156, and only m_pad156 puts m_a160 at 160.
// In the same way m_pad188 and m_pad236 fill the words before m_a192 and m_a240.
static_assert(offsetof(cDetectObjectInfo, m_s88) == 88 && offsetof(cDetectObjectInfo, m_a100) == 100 &&
              offsetof(cDetectObjectInfo, m_s120) == 120 && offsetof(cDetectObjectInfo, m_s132) == 132 &&
              offsetof(cDetectObjectInfo, m_a144) == 144 && offsetof(cDetectObjectInfo, m_pad156) == 156 &&
              offsetof(cDetectObjectInfo, m_a160) == 160 && offsetof(cDetectObjectInfo, m_s172) == 172 &&
              offsetof(cDetectObjectInfo, m_n184) == 184 && offsetof(cDetectObjectInfo, m_pad188) == 188 &&
              offsetof(cDetectObjectInfo, m_a192) == 192 && offsetof(cDetectObjectInfo, m_a224) == 224 &&
              offsetof(cDetectObjectInfo, m_pad236) == 236 && offsetof(cDetectObjectInfo, m_a240) == 240 &&
              offsetof(cDetectObjectInfo, m_a248) == 248 && offsetof(cDetectObjectInfo, m_a260) == 260 &&
              offsetof(cDetectObjectInfo, m_a272) == 272 && offsetof(cDetectObjectInfo, m_a284) == 284 &&
              offsetof(cDetectObjectInfo, m_s312) == 312 && offsetof(cDetectObjectInfo, m_s324) == 324 &&
              offsetof(cDetectObjectInfo, m_a336) == 336);
// The size includes the trailing m_pad420; without it the record would end at 420 and the fields
// of cReportAACDetectObjectInfo would begin four bytes early.
static_assert(sizeof(cRemoteDetectObjectInfo) == 424);
static_assert(offsetof(cRemoteDetectObjectInfo, m_n360) == 360 && offsetof(cRemoteDetectObjectInfo, m_pad364) == 364 &&
              offsetof(cRemoteDetectObjectInfo, m_a368) == 368 && offsetof(cRemoteDetectObjectInfo, m_s376) == 376 &&
              offsetof(cRemoteDetectObjectInfo, m_s388) == 388 && offsetof(cRemoteDetectObjectInfo, m_a400) == 400 &&
              offsetof(cRemoteDetectObjectInfo, m_s408) == 408 && offsetof(cRemoteDetectObjectInfo, m_pad420) == 420);
static_assert(sizeof(cReportAACDetectObjectInfo) == 552 && offsetof(cReportAACDetectObjectInfo, m_s424) == 424 &&
              offsetof(cReportAACDetectObjectInfo, m_s436) == 436 &&
              offsetof(cReportAACDetectObjectInfo, m_n448) == 448 &&
              offsetof(cReportAACDetectObjectInfo, m_aTexts452) == 452 &&
              offsetof(cReportAACDetectObjectInfo, m_pad548) == 548);
// m_b60 and m_b232 are single bytes, each followed by three bytes of alignment padding because the
// next field needs a multiple of 4. The gaps at 100 and 348 are whole words, which alignment alone
// would not leave, so they are declared members.
static_assert(sizeof(cEntAppControlEvent) == 352);
static_assert(offsetof(cEntAppControlEvent, m_n56) == 56 && offsetof(cEntAppControlEvent, m_b60) == 60 &&
              offsetof(cEntAppControlEvent, m_n64) == 64 && offsetof(cEntAppControlEvent, m_n68) == 68 &&
              offsetof(cEntAppControlEvent, m_n72) == 72 && offsetof(cEntAppControlEvent, m_s76) == 76 &&
              offsetof(cEntAppControlEvent, m_s88) == 88 && offsetof(cEntAppControlEvent, m_pad100) == 100 &&
              offsetof(cEntAppControlEvent, m_a104) == 104 && offsetof(cEntAppControlEvent, m_aTexts112) == 112 &&
              offsetof(cEntAppControlEvent, m_n172) == 172 && offsetof(cEntAppControlEvent, m_s176) == 176 &&
              offsetof(cEntAppControlEvent, m_n188) == 188 && offsetof(cEntAppControlEvent, m_s192) == 192 &&
              offsetof(cEntAppControlEvent, m_s204) == 204 && offsetof(cEntAppControlEvent, m_n216) == 216 &&
              offsetof(cEntAppControlEvent, m_s220) == 220 && offsetof(cEntAppControlEvent, m_b232) == 232 &&
              offsetof(cEntAppControlEvent, m_aTexts236) == 236 && offsetof(cEntAppControlEvent, m_a320) == 320 &&
              offsetof(cEntAppControlEvent, m_pad348) == 348);
// The sums rely on a vector taking 12 bytes whether it holds numbers or strings: m_a104 ends at
// 116, and the three lists from 132 end at 168.
static_assert(sizeof(cWebControlReportEvent) == 232);
static_assert(offsetof(cWebControlReportEvent, m_n56) == 56 && offsetof(cWebControlReportEvent, m_b60) == 60 &&
              offsetof(cWebControlReportEvent, m_a64) == 64 && offsetof(cWebControlReportEvent, m_s76) == 76 &&
              offsetof(cWebControlReportEvent, m_n88) == 88 && offsetof(cWebControlReportEvent, m_s92) == 92 &&
              offsetof(cWebControlReportEvent, m_a104) == 104 && offsetof(cWebControlReportEvent, m_b116) == 116 &&
              offsetof(cWebControlReportEvent, m_a120) == 120 && offsetof(cWebControlReportEvent, m_aLists132) == 132 &&
              offsetof(cWebControlReportEvent, m_s168) == 168 && offsetof(cWebControlReportEvent, m_b180) == 180 &&
              offsetof(cWebControlReportEvent, m_a184) == 184 && offsetof(cWebControlReportEvent, m_pad228) == 228);
static_assert(sizeof(cDeviceControlEvent) == 288);
static_assert(offsetof(cDeviceControlEvent, m_n56) == 56 && offsetof(cDeviceControlEvent, m_pad60) == 60 &&
              offsetof(cDeviceControlEvent, m_a64) == 64 && offsetof(cDeviceControlEvent, m_s76) == 76 &&
              offsetof(cDeviceControlEvent, m_b88) == 88 && offsetof(cDeviceControlEvent, m_a92) == 92 &&
              offsetof(cDeviceControlEvent, m_aTexts100) == 100 && offsetof(cDeviceControlEvent, m_a136) == 136 &&
              offsetof(cDeviceControlEvent, m_aTexts148) == 148 && offsetof(cDeviceControlEvent, m_b184) == 184 &&
              offsetof(cDeviceControlEvent, m_a188) == 188 && offsetof(cDeviceControlEvent, m_s196) == 196 &&
              offsetof(cDeviceControlEvent, m_a208) == 208 && offsetof(cDeviceControlEvent, m_s232) == 232 &&
              offsetof(cDeviceControlEvent, m_s244) == 244 && offsetof(cDeviceControlEvent, m_n256) == 256 &&
              offsetof(cDeviceControlEvent, m_s260) == 260 && offsetof(cDeviceControlEvent, m_s272) == 272 &&
              offsetof(cDeviceControlEvent, m_pad284) == 284);
// Derives straight from cSerializable, so its own fields start at 8 and not at 56; six strings
// from 16 end at 88.
static_assert(sizeof(cDcDeviceInfo) == 96 && offsetof(cDcDeviceInfo, m_n8) == 8 &&
              offsetof(cDcDeviceInfo, m_n12) == 12 && offsetof(cDcDeviceInfo, m_aTexts16) == 16 &&
              offsetof(cDcDeviceInfo, m_n88) == 88 && offsetof(cDcDeviceInfo, m_n92) == 92);

namespace {
// Taking both arrays by reference with one N makes arrays of different lengths a compile error, so
// the loop cannot run past either. The result object is passed by reference too, so each string's
// outcome reaches the caller.
template <std::size_t N>
void AssignTexts(CopyResult& r, cWideStr (&target)[N], const cWideStr (&source)[N]) noexcept {
  for (std::size_t i = 0; i < N; ++i) r(target[i].Assign(source[i]));
}
}  // namespace

// The cSerializable part, the 8 bytes before m_aIds, is not copied, so the target keeps what its
// own constructor set up there.
result_t cTaskHeader::CopyFrom(const cTaskHeader& source) noexcept {
  CopyResult r;
  // Naming the same member as first and last limits the copy to that member, here the whole
  // five-word array.
  varnel::CopyPlain(*this, source, &cTaskHeader::m_aIds, &cTaskHeader::m_aIds);
  r(m_s28.Assign(source.m_s28));
  r(m_s40.Assign(source.m_s40));
  m_n52 = source.m_n52;
  return r.get();
}

result_t cObjectInfo::CopyFrom(const cObjectInfo& source) noexcept {
  CopyResult r;
  // The base has to be named: a plain CopyFrom(source) would find this very method and recurse
  // without end.
  r(cTaskHeader::CopyFrom(source));
  varnel::CopyPlain(*this, source, &cObjectInfo::m_a56, &cObjectInfo::m_a56);
  r(m_s72.Assign(source.m_s72));
  m_n84 = source.m_n84;
  return r.get();
}

result_t cDetectObjectInfo::CopyFrom(const cDetectObjectInfo& source) noexcept {
  CopyResult r;
  r(cObjectInfo::CopyFrom(source));
  r(m_s88.Assign(source.m_s88));
  varnel::CopyPlain(*this, source, &cDetectObjectInfo::m_a100, &cDetectObjectInfo::m_a100);
  r(m_s120.Assign(source.m_s120));
  r(m_s132.Assign(source.m_s132));
  // m_a144 and m_a160 get a call each, since one span from the first to the second would take in
  // m_pad156 between them.
  varnel::CopyPlain(*this, source, &cDetectObjectInfo::m_a144, &cDetectObjectInfo::m_a144);
  varnel::CopyPlain(*this, source, &cDetectObjectInfo::m_a160, &cDetectObjectInfo::m_a160);
  r(m_s172.Assign(source.m_s172));
  m_n184 = source.m_n184;
  varnel::CopyPlain(*this, source, &cDetectObjectInfo::m_a192, &cDetectObjectInfo::m_a192);
  // The outcome of a vector assign goes into the result as well; dropping it would let an
  // incomplete copy be reported as a success.
  r(m_a224.assign(source.m_a224));
  varnel::CopyPlain(*this, source, &cDetectObjectInfo::m_a240, &cDetectObjectInfo::m_a240);
  r(m_a248.assign(source.m_a248));
  r(m_a260.assign(source.m_a260));
  r(m_a272.assign(source.m_a272));
  varnel::CopyPlain(*this, source, &cDetectObjectInfo::m_a284, &cDetectObjectInfo::m_a284);
  r(m_s312.Assign(source.m_s312));
  r(m_s324.Assign(source.m_s324));
  varnel::CopyPlain(*this, source, &cDetectObjectInfo::m_a336, &cDetectObjectInfo::m_a336);
  return r.get();
}

cRemoteDetectObjectInfo::cRemoteDetectObjectInfo() noexcept {
  UseTableOf<cRemoteDetectObjectInfo>();
  // m_a56 belongs to cObjectInfo, and a constructor cannot initialize an inherited member in its
  // initializer list, so the values are assigned after the base has set all four to 0. The ones
  // that really change are 1 at byte 64 and 0xFFFFFFFF at byte 68. A cReportAACDetectObjectInfo
  // starts with them too, because this constructor runs before its own.
  m_a56[0] = 0;
  m_a56[1] = 0;
  m_a56[2] = 1;
  m_a56[3] = 0xFFFFFFFF;
}

result_t cRemoteDetectObjectInfo::CopyFrom(const cRemoteDetectObjectInfo& source) noexcept {
  CopyResult r;
  // This climbs the chain: cDetectObjectInfo calls cObjectInfo, which calls cTaskHeader. The
  // fields are therefore copied from the lowest offset up, and a failure at any level comes back
  // through the returned result.
  r(cDetectObjectInfo::CopyFrom(source));
  m_n360 = source.m_n360;
  varnel::CopyPlain(*this, source, &cRemoteDetectObjectInfo::m_a368, &cRemoteDetectObjectInfo::m_a368);
  r(m_s376.Assign(source.m_s376));
  r(m_s388.Assign(source.m_s388));
  varnel::CopyPlain(*this, source, &cRemoteDetectObjectInfo::m_a400, &cRemoteDetectObjectInfo::m_a400);
  r(m_s408.Assign(source.m_s408));
  return r.get();
}

result_t cReportAACDetectObjectInfo::CopyFrom(const cReportAACDetectObjectInfo& source) noexcept {
  CopyResult r;
  r(cRemoteDetectObjectInfo::CopyFrom(source));
  r(m_s424.Assign(source.m_s424));
  r(m_s436.Assign(source.m_s436));
  m_n448 = source.m_n448;
  AssignTexts(r, m_aTexts452, source.m_aTexts452);
  return r.get();
}

result_t cEntAppControlEvent::CopyFrom(const cEntAppControlEvent& source) noexcept {
  CopyResult r;
  r(cTaskHeader::CopyFrom(source));
  m_n56 = source.m_n56;
  m_b60 = source.m_b60;
  // Here first and last differ: the span covers m_n64, m_n68 and m_n72, three adjacent words or 12
  // bytes. A string or vector put between them would have to be left out of the span and copied by
  // its own assign call.
  varnel::CopyPlain(*this, source, &cEntAppControlEvent::m_n64, &cEntAppControlEvent::m_n72);
  r(m_s76.Assign(source.m_s76));
  r(m_s88.Assign(source.m_s88));
  varnel::CopyPlain(*this, source, &cEntAppControlEvent::m_a104, &cEntAppControlEvent::m_a104);
  AssignTexts(r, m_aTexts112, source.m_aTexts112);
  m_n172 = source.m_n172;
  r(m_s176.Assign(source.m_s176));
  m_n188 = source.m_n188;
  r(m_s192.Assign(source.m_s192));
  r(m_s204.Assign(source.m_s204));
  m_n216 = source.m_n216;
  r(m_s220.Assign(source.m_s220));
  m_b232 = source.m_b232;
  AssignTexts(r, m_aTexts236, source.m_aTexts236);
  varnel::CopyPlain(*this, source, &cEntAppControlEvent::m_a320, &cEntAppControlEvent::m_a320);
  return r.get();
}

result_t cWebControlReportEvent::CopyFrom(const cWebControlReportEvent& source) noexcept {
  CopyResult r;
  r(cTaskHeader::CopyFrom(source));
  m_n56 = source.m_n56;
  m_b60 = source.m_b60;
  varnel::CopyPlain(*this, source, &cWebControlReportEvent::m_a64, &cWebControlReportEvent::m_a64);
  r(m_s76.Assign(source.m_s76));
  m_n88 = source.m_n88;
  r(m_s92.Assign(source.m_s92));
  r(m_a104.assign(source.m_a104));
  m_b116 = source.m_b116;
  r(m_a120.assign(source.m_a120));
  // Each element is itself a vector, so AssignTexts does not fit. A list that fails does not keep
  // the next from being tried.
  for (int i = 0; i < 3; ++i) r(m_aLists132[i].assign(source.m_aLists132[i]));
  r(m_s168.Assign(source.m_s168));
  m_b180 = source.m_b180;
  varnel::CopyPlain(*this, source, &cWebControlReportEvent::m_a184, &cWebControlReportEvent::m_a184);
  return r.get();
}

result_t cDeviceControlEvent::CopyFrom(const cDeviceControlEvent& source) noexcept {
  CopyResult r;
  r(cTaskHeader::CopyFrom(source));
  m_n56 = source.m_n56;
  // m_n56 and m_a64 are copied separately because m_pad60 lies between them.
  varnel::CopyPlain(*this, source, &cDeviceControlEvent::m_a64, &cDeviceControlEvent::m_a64);
  r(m_s76.Assign(source.m_s76));
  m_b88 = source.m_b88;
  varnel::CopyPlain(*this, source, &cDeviceControlEvent::m_a92, &cDeviceControlEvent::m_a92);
  AssignTexts(r, m_aTexts100, source.m_aTexts100);
  varnel::CopyPlain(*this, source, &cDeviceControlEvent::m_a136, &cDeviceControlEvent::m_a136);
  AssignTexts(r, m_aTexts148, source.m_aTexts148);
  m_b184 = source.m_b184;
  varnel::CopyPlain(*this, source, &cDeviceControlEvent::m_a188, &cDeviceControlEvent::m_a188);
  r(m_s196.Assign(source.m_s196));
  varnel::CopyPlain(*this, source, &cDeviceControlEvent::m_a208, &cDeviceControlEvent::m_a208);
  r(m_s232.Assign(source.m_s232));
  r(m_s244.Assign(source.m_s244));
  m_n256 = source.m_n256;
  r(m_s260.Assign(source.m_s260));
  r(m_s272.Assign(source.m_s272));
  return r.get();
}

cDcDeviceInfo::cDcDeviceInfo(const cDcDeviceInfo& other) : cSerializable(other) {
  // Fields missing from the initializer list start with their declared defaults, and CopyFrom then
  // overwrites them.
  UseTableOf<cDcDeviceInfo>();
  // A constructor cannot return a result, so a failed copy becomes std::bad_alloc whatever code
  // the result held. The language then destroys the strings already built, and no half-copied
  // object remains.
  if (varnel::Failed(CopyFrom(other))) throw std::bad_alloc();
}

// There is no base call because the cSerializable part is left alone here; in the copy constructor
// cSerializable(other) takes care of it.
result_t cDcDeviceInfo::CopyFrom(const cDcDeviceInfo& source) noexcept {
  CopyResult r;
  m_n8 = source.m_n8;
  m_n12 = source.m_n12;
  AssignTexts(r, m_aTexts16, source.m_aTexts16);
  m_n88 = source.m_n88;
  m_n92 = source.m_n92;
  return r.get();
}
