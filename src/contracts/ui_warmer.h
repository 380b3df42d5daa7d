#pragma once
// Warming up the user interface of the active session: the module's UI warmer and the host's
// active-session object provider it asks.
//
// Slots are counted from AddRef (0), so the first own operation is slot 3.
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/vector.h"

// The interface id of the user-interface objects that warming up brings up.
constexpr yzo::iid_t kWarmUpObjectsIid = 0xe2d35272;

struct IActiveSessionObjectProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xccd853a8;
  // slots 3 and 4
  virtual yzo::result_t Reserved3() = 0;
  virtual yzo::result_t Reserved4() = 0;
  // slot 5: appends one referenced object for each object of the active Windows session that
  // answers iid; reserved is 0. Objects may be appended before a failure.
  virtual yzo::result_t GetObjects(yzo::iid_t iid, std::uint32_t reserved,
                                   yzo::types::vector_t<yzo::IObject*>* objects) = 0;
};

namespace product::facade {

struct IUiWarmer : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xe94c7501;
  // slot 3: always 0.
  virtual yzo::result_t WarmUp() = 0;
};

}  // namespace product::facade
