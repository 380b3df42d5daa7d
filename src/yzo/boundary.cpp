/*
 * Turns the exception in flight into a result code, so that callers across an interface see codes
 * and not C++ exceptions. The entry points all end in Classify, which rethrows the exception and
 * lets the order of its handlers pick the code; they differ in the tracer, context and level they
 * pass on. Outside a catch handler there is nothing to classify, and the answer is eUnexpected.
 */
#include "yzo/boundary.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "yzo/exception.h"
#include "yzo/trace.h"

namespace yzo {

namespace detail {

namespace {

const char* OrEmpty(const char* text) noexcept { return text ? text : ""; }

// Classifies the exception in flight; traces when tracer is set.
result_t Classify(ITracer* tracer, const char* context, std::uint32_t level) noexcept {
  // A bare throw with no exception in flight would call std::terminate, so this case is answered
  // first.
  if (!std::current_exception()) return eUnexpected;
  try {
    // The handlers below go from derived to base; with Exception ahead of ResultCodeException, the
    // specific code would be lost to eUnknownException.
    throw;
  } catch (const ResultCodeException& e) {
    YZO_TRACE(tracer, level) << OrEmpty(context) << e;
    // An exception never reports success.
    return Succeeded(e.GetResult()) ? eUnexpected : e.GetResult();
  } catch (const Exception& e) {
    YZO_TRACE(tracer, level) << OrEmpty(context) << e;
    return eUnknownException;
  } catch (const std::bad_alloc& e) {
    YZO_TRACE(tracer, level) << OrEmpty(context) << e.what();
    return eOutOfMemory;
  } catch (const std::length_error& e) {
    YZO_TRACE(tracer, level) << OrEmpty(context) << e.what();
    return eOutOfMemory;
  } catch (const std::exception& e) {
    YZO_TRACE(tracer, level) << OrEmpty(context) << e.what();
    return eUnknownException;
  } catch (...) {
    return eUnknownException;
  }
}

}  // namespace

result_t CurrentExceptionToResultTraced(ITracer* tracer, const char* context, std::uint32_t level) noexcept {
  return Classify(tracer, context, level);
}

}  // namespace detail

result_t CurrentExceptionToResult() noexcept { return detail::Classify(nullptr, nullptr, 0); }

result_t ExceptionToResultTraced(ITracer* tracer, std::uint32_t level, const char* context) noexcept {
  return detail::Classify(tracer, context, level);
}

result_t ExceptionToResultWithTracer(ITracer* tracer, const char* context) noexcept {
  return detail::Classify(tracer, context, eTraceError);
}

result_t ExceptionToResultWithLocator(IServiceLocator* locator, const char* context) noexcept {
  void* tracer = nullptr;
  if (locator && Succeeded(locator->GetInterface(ITracer::iid, 0, &tracer)) && tracer) {
    auto* t = static_cast<ITracer*>(tracer);
    const result_t r = detail::Classify(t, context, eTraceError);
    // Classify is noexcept, so this Release is reached whatever the exception was.
    t->Release();
    return r;
  }
  return CurrentExceptionToResult();
}

}  // namespace yzo
