/*
 * Answers state queries by taking a new reader for each call and forwarding to it. LockReader
 * reports failure by throwing, so both queries call it inside the boundary, which yields their
 * result code.
 */
#include "ovalune_lib/product_state_reader_impl.h"

#include <string>

#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product::facade {
namespace {

constexpr char kSource[] = "product_state_reader_impl";

constexpr char kConstructor[] = "[product::facade::ProductStateReaderImpl::ProductStateReaderImpl] ";
constexpr char kGetStatesSet[] = "[product::facade::ProductStateReaderImpl::GetStatesSet] ";
constexpr char kIsStateSet[] = "[product::facade::ProductStateReaderImpl::IsStateSet] ";

}  // namespace

ProductStateReaderImpl::ProductStateReaderImpl(yzo::IServiceLocator* locator) {
  // This strong reference ends with the constructor, so the object does not keep the controller
  // alive.
  const auto controller = yzo::GetInterface<IProductStateController>(locator);
  m_tracer = yzo::GetInterface<yzo::ITracer>(locator);
  m_productStateController = yzo::weak_ref<IProductStateController>(controller.get());
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kConstructor;
}

yzo::intrusive_ptr<ProductStateReaderImpl::IProductStateReader> ProductStateReaderImpl::LockReader(const char* method) {
  // The strong reference is held until return, so the controller cannot go away while it creates
  // the reader.
  const yzo::intrusive_ptr<IProductStateController> controller = m_productStateController.TryLock();
  if (!controller) {
    const std::string condition =
        std::string(method) + ": yzo::weak_ref::TryLock<IProductStateController>(m_productStateController) failed";
    yzo::ThrowCheckFailed(kSource, __LINE__, condition.c_str());
  }
  yzo::intrusive_ptr<IProductStateReader> reader;
  YZO_CHECK_RESULT_MSG(controller->CreateNewLockedReader(reader.put()),
                       "CreateNewLockedReader failed.");
  // Success with a null reader is refused too, so callers can dereference the result unchecked.
  if (!reader) yzo::ThrowCheckFailed(kSource, __LINE__, "reader");
  return reader;
}

yzo::result_t ProductStateReaderImpl::GetStatesSet(yzo::types::vector_t<std::uint32_t>* states) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kGetStatesSet, [&] {
    // The reader is a temporary, released once this statement ends; a later IsStateSet gets
    // another one, so nothing here ties the two answers to the same moment.
    YZO_CHECK_RESULT_MSG(LockReader("product::facade::ProductStateReaderImpl::GetStatesSet")->GetStatesSet(states),
                         "GetStatesSet failed.");
  });
}

yzo::result_t ProductStateReaderImpl::IsStateSet(std::uint32_t state, bool* isSet) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kIsStateSet, [&] {
    YZO_CHECK_RESULT(LockReader("product::facade::ProductStateReaderImpl::IsStateSet")->IsStateSet(state, isSet));
  });
}

}  // namespace product::facade
