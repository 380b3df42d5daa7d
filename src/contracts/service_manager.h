#pragma once
// The host's service manager: the settings it keeps for each product service, read into a
// caller's record or changed through a modifier that the caller lends for one call.
//
// Slots are counted from AddRef (0), so the first own operation is slot 3.
#include <cstdint>

#include "yzo/interfaces.h"

// A view of one settings record: the record, its settings type id, and an object reference that
// is null when handed in (a receiver may set one; the caller releases it afterwards).
struct TypedSettingsRef {
  void* record;
  std::uint32_t typeId;
  yzo::IObject* object;
};
static_assert(sizeof(TypedSettingsRef) == 12);

namespace app_core::facade {

// Changes a settings record in place.
struct ISettingsModifier : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x439f2e16;
  // slot 3: 0 when the referenced record was changed; a failure leaves it as it was.
  virtual yzo::result_t Modify(TypedSettingsRef* settings) = 0;
};

}  // namespace app_core::facade

struct IServiceManager : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x36d8aa31;
  // slots 3 to 5
  virtual yzo::result_t Reserved3() = 0;
  virtual yzo::result_t Reserved4() = 0;
  virtual yzo::result_t Reserved5() = 0;
  // slot 6: fills the referenced record with the stored settings of the service, when its type
  // id is theirs. result is an output word the caller sets to 0 and does not read.
  virtual yzo::result_t GetServiceSettings(std::uint32_t serviceId, TypedSettingsRef* settings,
                                           std::uint32_t* result) = 0;
  // slots 7 and 8
  virtual yzo::result_t Reserved7() = 0;
  virtual yzo::result_t Reserved8() = 0;
  // slot 9: calls modifier once, during the call, with a reference to the stored settings of the
  // service and keeps what it wrote; mode is 2 for the tray's changes. The answer is the
  // modifier's refusal, or 0. result as above.
  virtual yzo::result_t ModifyServiceSettings(std::uint32_t serviceId, std::uint32_t mode,
                                              app_core::facade::ISettingsModifier* modifier, std::uint32_t* result) = 0;
};
