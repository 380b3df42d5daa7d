#pragma once
// The category filter of the host's tracer; its mask comes from "%TracingFilterMask%".
#include <cstdint>

#include "contracts/trace_category_filter.h"
#include "yzo/object.h"

namespace product::facade {

constexpr yzo::clsid_t kTracerCategoryFilterClsid = 0x2e5a24a3;

// Holds back a category whose bits are all in the mask, unless the record is forced.
class TracerCategoryFilter : public yzo::object::Ifaces<yzo::ITracerCategoryFilter> {
 public:
  explicit TracerCategoryFilter(yzo::IServiceLocator* locator);

  bool Accept(std::uint32_t category, bool force) override;

 private:
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  std::uint32_t m_mask;
};

}  // namespace product::facade
