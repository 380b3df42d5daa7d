#pragma once
// The legacy device control service's answer: every device it knows, as legacy device records.
#include <cstdint>

#include "common/legacy_serializable.h"
#include "common/report_event_records.h"

namespace product_connector_facade {

struct cDcDeviceInfoRequest : cSerializable {
  static constexpr std::uint32_t kSerId = 0x6339235a;
  using base_type = cSerializable;
  using table_type = varnel::SerializableTable;

  cVector<cDcDeviceInfo> m_aDevices;

  cDcDeviceInfoRequest() noexcept { UseTableOf<cDcDeviceInfoRequest>(); }
  cDcDeviceInfoRequest(cDcDeviceInfoRequest&&) noexcept = default;
  // Element by element: existing devices assigned, new ones made, surplus ones destroyed.
  varnel::result_t CopyFrom(const cDcDeviceInfoRequest& source) noexcept {
    return m_aDevices.assign(source.m_aDevices);
  }
};
static_assert(sizeof(cDcDeviceInfoRequest) == 20 && offsetof(cDcDeviceInfoRequest, m_aDevices) == 8);

}  // namespace product_connector_facade
