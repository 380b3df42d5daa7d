/*
 * Asks the active-session provider for a set of objects and releases them as soon as the call is
 * over. The request itself is the useful effect; the objects are not used.
 */
#include "product_tray_facade_lib/ui_warmer_impl.h"

#include "yzo/boundary.h"
#include "yzo/trace.h"

namespace product::facade {
namespace {

constexpr char kWarmUp[] = "[product::facade::UiWarmerImpl::WarmUp] ";

// The objects a provider hands out: each released once, whatever the provider answered.
class HandedOutObjects {
 public:
  HandedOutObjects() = default;
  HandedOutObjects(const HandedOutObjects&) = delete;
  HandedOutObjects& operator=(const HandedOutObjects&) = delete;
  ~HandedOutObjects() {
    // Null entries are skipped, so a partly filled list is released correctly.
    for (yzo::IObject* object : m_objects)
      if (object) object->Release();
  }
  yzo::types::vector_t<yzo::IObject*>* get() noexcept { return &m_objects; }

 private:
  yzo::types::vector_t<yzo::IObject*> m_objects;
};

}  // namespace

UiWarmerImpl::UiWarmerImpl(yzo::IServiceLocator* locator) {
  m_provider = yzo::GetInterface<IActiveSessionObjectProvider>(locator);
  m_tracer = yzo::GetInterface<yzo::ITracer>(locator);
}

yzo::result_t UiWarmerImpl::WarmUp() {
  yzo::CallWithBoundary<yzo::eTraceDebug>(m_tracer.get(), kWarmUp, [&] {
    // Lives inside the lambda, so its destructor releases whatever was handed out, even when the
    // provider reports a failure or an exception leaves the lambda.
    HandedOutObjects objects;
    const yzo::result_t r = m_provider->GetObjects(kWarmUpObjectsIid, 0, objects.get());
    if (yzo::Failed(r))
      YZO_TRACE(m_tracer.get(), yzo::eTraceWarning)
          << kWarmUp << "warming up for UI active session failed: result = " << yzo::trace::hex32(r);
  });
  return yzo::eOk;
}

}  // namespace product::facade
