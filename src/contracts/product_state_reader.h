#pragma once
// The product's state set as the host's product-state controller keeps it, and the module's
// reader that reaches the controller only through a weak reference.
//
// The argument types of the reader are our choice (the controller's reader fixes them in the
// product): the set is the list of the state ids that are set, and IsStateSet asks for one id.
// CreateNewLockedReader is the controller's first own operation, also our choice.
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/vector.h"

namespace product_platform::product_states {

struct IProductStateReader : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x13bdb951;
  virtual yzo::result_t GetStatesSet(yzo::types::vector_t<std::uint32_t>* states) = 0;
  // isSet: whether state is in the set.
  virtual yzo::result_t IsStateSet(std::uint32_t state, bool* isSet) = 0;
};

struct IProductStateController : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xa212344d;
  // A new reader of the state set as it is now, with one reference for the caller.
  virtual yzo::result_t CreateNewLockedReader(IProductStateReader** reader) = 0;
};

}  // namespace product_platform::product_states
