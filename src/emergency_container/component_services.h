#pragma once
// What every object of the container keeps from the locator it is made with, and the boundary
// its operations run in.
#include <utility>

#include <cstdint>

#include "yzo/boundary.h"
#include "yzo/object.h"
#include "yzo/types/vector.h"

namespace emergency_container {

// The context of every level-300 line the container's operations write.
inline constexpr char kTraceTag[] = "em_cont\t";

class ComponentServices {
 public:
  // A locator that gives no allocator or tracer throws yzo::GetInterfaceException.
  explicit ComponentServices(yzo::IServiceLocator* locator)
      : m_allocator(yzo::GetInterface<yzo::IAllocator>(locator)),
        m_tracer(yzo::GetInterface<yzo::ITracer>(locator)),
        m_locator(locator) {}
  ComponentServices(const ComponentServices&) = delete;
  ComponentServices& operator=(const ComponentServices&) = delete;

  yzo::IAllocator* allocator() const noexcept { return m_allocator.get(); }
  yzo::ITracer* tracer() const noexcept { return m_tracer.get(); }
  yzo::IServiceLocator* locator() const noexcept { return m_locator.get(); }
  // An empty byte vector on the host's allocator, for the object's working copies.
  yzo::types::vector_t<std::uint8_t> NewBytes() const noexcept {
    return yzo::types::vector_t<std::uint8_t>(yzo::abi_v1_allocator(m_allocator.get()));
  }

  // Runs an operation's body; an exception becomes its result after one level-300 line.
  template <class F>
  yzo::result_t Guard(F&& body) const noexcept {
    return yzo::CallWithBoundary(m_tracer.get(), kTraceTag, std::forward<F>(body));
  }

 private:
  // Taken in this order, released in the reverse one.
  yzo::intrusive_ptr<yzo::IAllocator> m_allocator;
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  yzo::intrusive_ptr<yzo::IServiceLocator> m_locator;
};

// An argument the caller must give; null throws yzo::InvalidArgumentException (0x80000046).
#define EC_REQUIRE_ARGUMENT(pointer)                                                                     \
  do {                                                                                                   \
    if (!(pointer)) throw ::yzo::InvalidArgumentException(__FILE__, __LINE__, "null argument " #pointer); \
  } while (false)

}  // namespace emergency_container
