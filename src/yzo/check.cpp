/*
 * Reports failed checks in two ways: the Throw functions build an exception that carries the file
 * and line of the check and throw it, while the TraceFailedCheck overloads write one line at
 * eTraceError and return to the caller.
 */
#include "yzo/check.h"

#include <windows.h>

#include <string>

#include "yzo/text.h"

namespace yzo::detail {

void ThrowCheckResultFailed(const char* file, std::uint32_t line, result_t result, const char* message) {
  CheckResultFailedException e(file, line, result);
  if (message) e << message;
  throw e;
}

void ThrowGenericResultFailed(const char* file, std::uint32_t line, result_t result, const char* message) {
  // message must not be null here, unlike in ThrowCheckResultFailed, since std::string is built
  // from it directly.
  throw GenericException(std::string(message) + "0x" + ToHexString(result, 8), file, line);
}

void ThrowCheckFailed(const char* file, std::uint32_t line, const char* condition) {
  throw CheckFailedException(file, line) << condition;
}

void ThrowWindowsStatus(const char* file, std::uint32_t line, std::uint32_t status, const char* expression,
                        const char* message) {
  windows_helpers::WindowsErrorException e(status, expression);
  // Should the status map to a success code, ePlatformUnspecified takes its place, so that the
  // exception still reports a failure.
  if (Succeeded(e.GetResult())) e.SetResult(ePlatformUnspecified);
  if (message) e << message;
  SetThrowSite(e, ThrowInfoRef{file, line});
  throw e;
}

void ThrowLastWindowsError(const char* file, std::uint32_t line, const char* expression) {
  // The last error is read as an argument, before the code that builds the exception can change
  // it.
  ThrowWindowsStatus(file, line, ::GetLastError(), expression, nullptr);
}

void TraceFailedCheck(ITracer* tracer, const CheckSite& site, result_t result) noexcept {
  YZO_TRACE(tracer, eTraceError) << site << "result = " << trace::hex32(result);
}

void TraceFailedCheck(ITracer* tracer, const CheckSite& site) noexcept {
  YZO_TRACE(tracer, eTraceError) << site << "result = false";
}

void TraceFailedCheck(ITracer* tracer, const CheckSite& site, result_t result, std::string_view message) noexcept {
  YZO_TRACE(tracer, eTraceError) << site << "result = " << trace::hex32(result) << message;
}

void TraceFailedCheck(ITracer* tracer, const CheckSite& site, std::string_view message) noexcept {
  YZO_TRACE(tracer, eTraceError) << site << "result = false" << message;
}

}  // namespace yzo::detail
