#pragma once
// What every object of the container shares besides the services it keeps (yzo::ComponentServices):
// the context of its level-300 lines, byte vectors on the host's allocator, the argument check.
#include <cstdint>

#include "yzo/allocator.h"
#include "yzo/boundary.h"
#include "yzo/exception.h"
#include "yzo/object.h"
#include "yzo/types/vector.h"

namespace emergency_container {

// The context of every level-300 line the container's operations write.
inline constexpr char kTraceTag[] = "em_cont\t";

// An empty byte vector on allocator (the host's), for an object's working copies.
inline yzo::types::vector_t<std::uint8_t> NewBytes(yzo::IAllocator* allocator) noexcept {
  return yzo::types::vector_t<std::uint8_t>(yzo::abi_v1_allocator(allocator));
}

// An argument the caller must give; null throws yzo::InvalidArgumentException (0x80000046) at the
// line of the check under the source name of the file (its kSource).
#define EC_REQUIRE_ARGUMENT(pointer) \
  do { \
    if (!(pointer)) throw ::yzo::InvalidArgumentException(kSource, __LINE__, "null argument " #pointer); \
  } while (false)

}  // namespace emergency_container
