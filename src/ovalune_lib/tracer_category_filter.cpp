/*
 * Holds trace categories back by a bit mask that is read once, at construction, so a later change
 * of the variable has no effect on this object.
 */
#include "ovalune_lib/tracer_category_filter.h"

#include "platform/env_helpers.h"
#include "yzo/trace.h"

namespace product::facade {
namespace {

std::uint32_t ReadMask(yzo::IServiceLocator* locator, yzo::ITracer* tracer) {
  const auto environment = yzo::GetInterface<IEnvironmentService>(locator);
  return ReadEnvironmentVariable(environment.get(), tracer, u"%TracingFilterMask%", 0);
}

}  // namespace

TracerCategoryFilter::TracerCategoryFilter(yzo::IServiceLocator* locator)
    : m_tracer(yzo::GetInterface<yzo::ITracer>(locator)), m_mask(ReadMask(locator, m_tracer.get())) {
  YZO_TRACE(m_tracer.get(), yzo::eTraceInfo) << "[product::facade::TracerCategoryFilter::TracerCategoryFilter] "
                                             << " tracing filter = " << m_mask;
}

bool TracerCategoryFilter::Accept(std::uint32_t category, bool force) {
  // With mask 6, category 2 is held back and category 10 passes, since bit 8 is not in the mask.
  // Category 0 is held back by any mask.
  return force || (m_mask & category) != category;
}

}  // namespace product::facade
