/*
 * Hands an object id to the skip service and turns its refusal into the returned code.
 */
#include "product_tray_facade_lib/object_skipper_impl.h"

#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {

constexpr char kSource[] = "object_skipper_impl";
constexpr char kSkipObject[] = "product::facade::tray::ObjectSkipper::SkipObject: ";

}  // namespace

// Assigned in the body because an initializer list would follow the declaration order and take the
// tracer first.
ObjectSkipper::ObjectSkipper(yzo::IServiceLocator* locator) {
  m_service = yzo::GetInterface<IObjectSkipService>(locator);
  m_tracer = yzo::GetInterface<yzo::ITracer>(locator);
}

yzo::result_t ObjectSkipper::SkipObject(const std::uint32_t& objectId) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kSkipObject, [&] {
    YZO_CHECK_AT(kSource, 29, m_service);
    // A refusal throws here, and the boundary converts it to the result.
    YZO_CHECK_RESULT_AT(kSource, 30, m_service->SkipObject(objectId));
    return yzo::eOk;
  });
}

}  // namespace product::facade::tray
