#pragma once
// Check routines: a failed check throws a framework exception carrying the site's file and line.
// Sites whose file text and line are fixed pass them explicitly (the _AT forms).
#include <cstdint>

#include "yzo/exception.h"
#include "yzo/interfaces.h"
#include "yzo/trace.h"
#include "yzo/windows_error.h"

namespace yzo::detail {

[[noreturn]] void ThrowCheckResultFailed(const char* file, std::uint32_t line, result_t result);
// Appends the condition's text to the message.
[[noreturn]] void ThrowCheckFailed(const char* file, std::uint32_t line, const char* condition);
// A WindowsErrorException of the thread's last error; a call that failed without an error code
// gets 0x80010100 rather than a result that reads as success.
[[noreturn]] void ThrowLastWindowsError(const char* file, std::uint32_t line, const char* expression);

// Failed checks that are only traced, at level 300: the site, then "result = 0x%08x" or
// "result = false".
void TraceFailedCheck(ITracer* tracer, const CheckSite& site, result_t result) noexcept;
void TraceFailedCheck(ITracer* tracer, const CheckSite& site) noexcept;

}  // namespace yzo::detail

// Evaluates expr once; a failure throws yzo::CheckResultFailedException(source, line, result).
#define YZO_CHECK_RESULT_AT(source, line, expr)                                                   \
  do {                                                                                            \
    const ::yzo::result_t yzoCheckResult_ = (expr);                                               \
    if (::yzo::Failed(yzoCheckResult_)) ::yzo::detail::ThrowCheckResultFailed((source), (line), yzoCheckResult_); \
  } while (false)

// A false condition throws yzo::CheckFailedException(source, line) with the condition's text.
#define YZO_CHECK_AT(source, line, cond)                                                \
  do {                                                                                  \
    if (!(cond)) ::yzo::detail::ThrowCheckFailed((source), (line), #cond);              \
  } while (false)

// A false condition (a failed Windows call) throws windows_helpers::WindowsErrorException with
// the thread's last error and exprText, and the site's file and line.
#define YZO_CHECK_WIN32_AT(source, line, cond, exprText)                                \
  do {                                                                                  \
    if (!(cond)) ::yzo::detail::ThrowLastWindowsError((source), (line), (exprText));    \
  } while (false)

#define YZO_CHECK_RESULT(expr) YZO_CHECK_RESULT_AT(__FILE__, __LINE__, expr)
#define YZO_CHECK(cond) YZO_CHECK_AT(__FILE__, __LINE__, cond)
#define YZO_CHECK_WIN32(cond) YZO_CHECK_WIN32_AT(__FILE__, __LINE__, cond, #cond)
