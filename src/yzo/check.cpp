#include "yzo/check.h"

#include <windows.h>

namespace yzo::detail {

void ThrowCheckResultFailed(const char* file, std::uint32_t line, result_t result) {
  throw CheckResultFailedException(file, line, result);
}

void ThrowCheckFailed(const char* file, std::uint32_t line, const char* condition) {
  throw CheckFailedException(file, line) << condition;
}

void ThrowLastWindowsError(const char* file, std::uint32_t line, const char* expression) {
  const DWORD error = ::GetLastError();
  windows_helpers::WindowsErrorException e(error, expression);
  if (Succeeded(e.GetResult())) e.SetResult(ePlatformUnspecified);
  SetThrowSite(e, ThrowInfoRef{file, line});
  throw e;
}

void TraceFailedCheck(ITracer* tracer, const CheckSite& site, result_t result) noexcept {
  YZO_TRACE(tracer, eTraceError) << site << "result = " << trace::hex32(result);
}

void TraceFailedCheck(ITracer* tracer, const CheckSite& site) noexcept {
  YZO_TRACE(tracer, eTraceError) << site << "result = false";
}

}  // namespace yzo::detail
