/*
 * Arranges the event records as an inheritance tree in which each level adds its fields behind
 * those of its base. One line runs from cTaskHeader through cObjectInfo, cDetectObjectInfo and
 * cRemoteDetectObjectInfo to cReportAACDetectObjectInfo; three more events derive directly from
 * cTaskHeader, and cDcDeviceInfo stands apart on cSerializable. A new record is duplicated by
 * CopyFrom onto a constructed target, since the declared move constructor removes implicit
 * copying; only cDcDeviceInfo adds a copy constructor. The number in a field name is its byte
 * offset.
 */
#pragma once
// The legacy report event records (all starting with the task header cTaskHeader) and the device
// record of the legacy device-control service. Fields named m_pad are bytes of the layout that no
// constructor writes and no copy touches.
#include <cstdint>

#include "common/legacy_serializable.h"

struct cTaskHeader : cSerializable {
  static constexpr std::uint32_t kSerId = 0x161600;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  // An id starts with all bits set, so a 0 found here was written later and is not the default.
  std::uint32_t m_aIds[5] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  cWideStr m_s28;
  cWideStr m_s40;
  std::uint32_t m_n52 = 0;

  cTaskHeader() noexcept { UseTableOf<cTaskHeader>(); }
  cTaskHeader(cTaskHeader&&) noexcept = default;
  varnel::result_t CopyFrom(const cTaskHeader& source) noexcept;
};

struct cObjectInfo : cTaskHeader {
  // A derived record has to redeclare kSerId and base_type: left out, both names would still
  // compile but mean those of cTaskHeader. table_type is inherited on purpose of lookup alone and
  // needs no repeat.
  static constexpr std::uint32_t kSerId = 0xf0400;
  using base_type = cTaskHeader;

  std::uint32_t m_a56[4] = {};
  cWideStr m_s72;
  std::uint32_t m_n84 = 0;

  // The base constructor has already called UseTableOf for cTaskHeader; this call runs after it,
  // so the last one names the actual type.
  cObjectInfo() noexcept { UseTableOf<cObjectInfo>(); }
  cObjectInfo(cObjectInfo&&) noexcept = default;
  varnel::result_t CopyFrom(const cObjectInfo& source) noexcept;
};

struct cDetectObjectInfo : cObjectInfo {
  static constexpr std::uint32_t kSerId = 0xf2400;
  using base_type = cObjectInfo;

  cWideStr m_s88;
  std::uint32_t m_a100[5] = {};
  cWideStr m_s120;
  cWideStr m_s132;
  std::uint32_t m_a144[3] = {};
  std::uint32_t m_pad156;
  std::uint32_t m_a160[3] = {};
  cWideStr m_s172;
  std::uint32_t m_n184 = 0;
  std::uint32_t m_pad188;
  std::uint32_t m_a192[8] = {};
  cVector<std::uint32_t> m_a224;
  std::uint32_t m_pad236;
  std::uint32_t m_a240[2] = {};
  cVector<std::uint8_t> m_a248;
  cVector<std::uint8_t> m_a260;
  cVector<std::uint8_t> m_a272;
  std::uint32_t m_a284[7] = {};
  cWideStr m_s312;
  cWideStr m_s324;
  std::uint32_t m_a336[6] = {};

  cDetectObjectInfo() noexcept { UseTableOf<cDetectObjectInfo>(); }
  cDetectObjectInfo(cDetectObjectInfo&&) noexcept = default;
  varnel::result_t CopyFrom(const cDetectObjectInfo& source) noexcept;
};

struct cRemoteDetectObjectInfo : cDetectObjectInfo {
  static constexpr std::uint32_t kSerId = 0x63d69e6a;
  using base_type = cDetectObjectInfo;

  std::uint32_t m_n360 = 0;
  std::uint32_t m_pad364;
  std::uint32_t m_a368[2] = {};
  cWideStr m_s376;
  cWideStr m_s388;
  std::uint32_t m_a400[2] = {};
  cWideStr m_s408;
  std::uint32_t m_pad420;

  // Besides calling UseTableOf it changes two defaults in the inherited m_a56, so a new record
  // differs from a new cDetectObjectInfo in inherited fields too.
  cRemoteDetectObjectInfo() noexcept;
  cRemoteDetectObjectInfo(cRemoteDetectObjectInfo&&) noexcept = default;
  varnel::result_t CopyFrom(const cRemoteDetectObjectInfo& source) noexcept;
};

struct cReportAACDetectObjectInfo : cRemoteDetectObjectInfo {
  static constexpr std::uint32_t kSerId = 0x768a5fe2;
  using base_type = cRemoteDetectObjectInfo;

  cWideStr m_s424;
  cWideStr m_s436;
  std::uint32_t m_n448 = 0;
  cWideStr m_aTexts452[8];
  std::uint32_t m_pad548;

  cReportAACDetectObjectInfo() noexcept { UseTableOf<cReportAACDetectObjectInfo>(); }
  cReportAACDetectObjectInfo(cReportAACDetectObjectInfo&&) noexcept = default;
  varnel::result_t CopyFrom(const cReportAACDetectObjectInfo& source) noexcept;
};

struct cEntAppControlEvent : cTaskHeader {
  static constexpr std::uint32_t kSerId = 0x60e8edb5;
  using base_type = cTaskHeader;

  std::uint32_t m_n56 = 0;
  std::uint8_t m_b60 = 0;
  std::uint32_t m_n64 = 0;
  std::uint32_t m_n68 = 0;
  // Unlike the two words before it this one does not start at 0, so filling the fields with zeros
  // does not give the default state.
  std::uint32_t m_n72 = 0xFFFFFFFF;
  cWideStr m_s76;
  cWideStr m_s88;
  std::uint32_t m_pad100;
  std::uint32_t m_a104[2] = {};
  cWideStr m_aTexts112[5];
  std::uint32_t m_n172 = 0;
  cWideStr m_s176;
  std::uint32_t m_n188 = 0;
  cWideStr m_s192;
  cWideStr m_s204;
  std::uint32_t m_n216 = 0;
  cWideStr m_s220;
  std::uint8_t m_b232 = 0;
  cWideStr m_aTexts236[7];
  std::uint32_t m_a320[7] = {};
  std::uint32_t m_pad348;

  cEntAppControlEvent() noexcept { UseTableOf<cEntAppControlEvent>(); }
  cEntAppControlEvent(cEntAppControlEvent&&) noexcept = default;
  varnel::result_t CopyFrom(const cEntAppControlEvent& source) noexcept;
};

struct cWebControlReportEvent : cTaskHeader {
  static constexpr std::uint32_t kSerId = 0x40ed0100;
  using base_type = cTaskHeader;

  std::uint32_t m_n56 = 0;
  std::uint8_t m_b60 = 0;
  std::uint32_t m_a64[3] = {};
  cWideStr m_s76;
  std::uint32_t m_n88 = 0;
  cWideStr m_s92;
  cVector<std::uint32_t> m_a104;
  std::uint8_t m_b116 = 0;
  cVector<std::uint32_t> m_a120;
  // Three separate vectors in a row. CopyFrom repeats the 3 as its loop bound, so the two have to
  // change together.
  cVector<cWideStr> m_aLists132[3];
  cWideStr m_s168;
  std::uint8_t m_b180 = 0;
  std::uint32_t m_a184[11] = {};
  std::uint32_t m_pad228;

  cWebControlReportEvent() noexcept { UseTableOf<cWebControlReportEvent>(); }
  cWebControlReportEvent(cWebControlReportEvent&&) noexcept = default;
  varnel::result_t CopyFrom(const cWebControlReportEvent& source) noexcept;
};

struct cDeviceControlEvent : cTaskHeader {
  static constexpr std::uint32_t kSerId = 0x4927944a;
  using base_type = cTaskHeader;

  std::uint32_t m_n56 = 0;
  std::uint32_t m_pad60;
  std::uint32_t m_a64[3] = {};
  cWideStr m_s76;
  std::uint8_t m_b88 = 0;
  std::uint32_t m_a92[2] = {};
  cWideStr m_aTexts100[3];
  std::uint32_t m_a136[3] = {};
  cWideStr m_aTexts148[3];
  std::uint8_t m_b184 = 0;
  std::uint32_t m_a188[2] = {};
  cWideStr m_s196;
  std::uint32_t m_a208[6] = {};
  cWideStr m_s232;
  cWideStr m_s244;
  std::uint32_t m_n256 = 0;
  cWideStr m_s260;
  cWideStr m_s272;
  std::uint32_t m_pad284;

  cDeviceControlEvent() noexcept { UseTableOf<cDeviceControlEvent>(); }
  cDeviceControlEvent(cDeviceControlEvent&&) noexcept = default;
  varnel::result_t CopyFrom(const cDeviceControlEvent& source) noexcept;
};

struct cDcDeviceInfo : cSerializable {
  static constexpr std::uint32_t kSerId = 0x537e9d1a;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  std::uint32_t m_n8 = 0;
  std::uint32_t m_n12 = 0;
  // CopyFrom deduces this length from the array, so a change here needs no edit there, but it
  // moves m_n88 and m_n92 and breaks the layout checks.
  cWideStr m_aTexts16[6];
  std::uint32_t m_n88 = 0;
  std::uint32_t m_n92 = 0;

  cDcDeviceInfo() noexcept { UseTableOf<cDcDeviceInfo>(); }
  // Throws std::bad_alloc when the copy cannot be completed.
  cDcDeviceInfo(const cDcDeviceInfo& other);
  // Has to be declared because the copy constructor above suppresses the implicit move; without it
  // a move would fall back to copying, which can throw.
  cDcDeviceInfo(cDcDeviceInfo&&) noexcept = default;
  // cDcDeviceInfo::operator=: exactly the fields above.
  varnel::result_t CopyFrom(const cDcDeviceInfo& source) noexcept;
};
