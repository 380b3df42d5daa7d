#pragma once
#include <cstdint>

#include "yzo/interfaces.h"

namespace yzo {

// Asked by the host's tracer whether a record of a category may be written.
struct ITracerCategoryFilter : IObject {
  static constexpr iid_t iid = 0x2b6ab0fb;
  // True when the text may be written.
  virtual bool Accept(std::uint32_t category, bool force) = 0;
};

}  // namespace yzo
