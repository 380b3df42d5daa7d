#pragma once
// The interface boundary: inside a catch-all, the exception in flight becomes a result code and,
// in the traced forms, one level-300 trace line made of a context text and the exception's text.
// A method is one call that takes its context once:
//
//   result_t StateImpl::GetState(std::uint32_t* state) {
//     return yzo::CallWithBoundary<yzo::eTraceDebug>(GetTracer(), "[StateImpl::GetState]: ",
//                                                    [&] { ... return yzo::eOk; });
//   }
#include <cstdint>
#include <type_traits>
#include <utility>

#include "yzo/interfaces.h"
#include "yzo/result.h"
#include "yzo/trace.h"

namespace yzo {

namespace detail {

// CurrentExceptionToResult with one trace line at level: the context directly followed by the
// exception chain (framework exceptions) or what() (standard ones); nothing for exceptions outside
// both families.
result_t CurrentExceptionToResultTraced(ITracer* tracer, const char* context, std::uint32_t level) noexcept;

}  // namespace detail

// The exception in flight as its result: a yzo::ResultCodeException gives its result (0x80000040
// when that is not a failure), any other yzo::Exception and any other std::exception 0x80000072,
// std::bad_alloc and std::length_error 0x80000041, anything else 0x80000072. Called outside a
// handler it answers 0x80000040.
result_t CurrentExceptionToResult() noexcept;

result_t ExceptionToResultTraced(ITracer* tracer, std::uint32_t level, const char* context) noexcept;
// The traced form at level 300.
result_t ExceptionToResultWithTracer(ITracer* tracer, const char* context) noexcept;
// The traced form at level 300 with the locator's tracer; untraced when there is no locator or it
// gives no tracer.
result_t ExceptionToResultWithLocator(IServiceLocator* locator, const char* context) noexcept;

namespace detail {

// A method without begin and end lines.
struct NoTraceScope {
  NoTraceScope(ITracer*, const char*) noexcept {}
};

// body's result, or 0 for a body that returns nothing.
template <class F>
result_t RunBody(F& body) {
  if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
    body();
    return eOk;
  } else {
    return static_cast<result_t>(body());
  }
}

template <class Scope, class F>
result_t RunInBoundary(ITracer* tracer, const char* context, F& body) noexcept {
  try {
    const Scope scope(tracer, context);
    return RunBody(body);
  } catch (...) {
    return ExceptionToResultWithTracer(tracer, context);
  }
}

}  // namespace detail

// Runs body (returning a result_t, or nothing for 0); an exception becomes its result through
// ExceptionToResultWithTracer(tracer, context). With a null tracer nothing is traced.
template <class F>
result_t CallWithBoundary(ITracer* tracer, const char* context, F&& body) noexcept {
  return detail::RunInBoundary<detail::NoTraceScope>(tracer, context, body);
}

// The same inside a trace scope at ScopeLevel (700 or 800) named context: "<context> begin"
// before the body, "<context> end" when it is left, before the level-300 line of an exception.
template <std::uint32_t ScopeLevel, class F>
result_t CallWithBoundary(ITracer* tracer, const char* context, F&& body) noexcept {
  return detail::RunInBoundary<TraceScope<ScopeLevel>>(tracer, context, body);
}

// For entries that keep no tracer (factories, the module entry): an exception becomes its result
// through ExceptionToResultWithLocator(locator, context).
template <class F>
result_t CallWithLocatorBoundary(IServiceLocator* locator, const char* context, F&& body) noexcept {
  try {
    return detail::RunBody(body);
  } catch (...) {
    return ExceptionToResultWithLocator(locator, context);
  }
}

}  // namespace yzo
