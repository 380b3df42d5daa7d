#pragma once
// Check routines: a failed check throws a framework exception carrying the site's file and line.
// Sites whose file text and line are fixed pass them explicitly (the _AT forms).
#include <cstdint>
#include <string_view>

#include "yzo/exception.h"
#include "yzo/interfaces.h"
#include "yzo/trace.h"
#include "yzo/windows_error.h"

namespace yzo::detail {

// message, when not null, is appended to the exception's message.
[[noreturn]] void ThrowCheckResultFailed(const char* file, std::uint32_t line, result_t result,
                                         const char* message = nullptr);
// Appends the condition's text to the message.
[[noreturn]] void ThrowCheckFailed(const char* file, std::uint32_t line, const char* condition);
// A WindowsErrorException of the thread's last error; a call that failed without an error code
// gets 0x80010100 rather than a result that reads as success.
[[noreturn]] void ThrowLastWindowsError(const char* file, std::uint32_t line, const char* expression);
// The same for a failed status that a call returned (LSTATUS, RPC_STATUS); message, when not
// null, is appended to the exception's message.
[[noreturn]] void ThrowWindowsStatus(const char* file, std::uint32_t line, std::uint32_t status, const char* expression,
                                     const char* message);

// The optional message of a check macro: none, or one narrow text.
constexpr const char* OptionalMessage() noexcept { return nullptr; }
constexpr const char* OptionalMessage(const char* message) noexcept { return message; }

// Failed checks that are only traced, at level 300: the site, then "result = 0x%08x" or
// "result = false".
void TraceFailedCheck(ITracer* tracer, const CheckSite& site, result_t result) noexcept;
void TraceFailedCheck(ITracer* tracer, const CheckSite& site) noexcept;
// The same lines with a text written right after the result.
void TraceFailedCheck(ITracer* tracer, const CheckSite& site, result_t result, std::string_view message) noexcept;
void TraceFailedCheck(ITracer* tracer, const CheckSite& site, std::string_view message) noexcept;

}  // namespace yzo::detail

namespace yzo {
// The routines behind the check macros, for sites that build their own message or trace a
// failed check without throwing.
using detail::ThrowCheckFailed;
using detail::ThrowCheckResultFailed;
using detail::ThrowLastWindowsError;
using detail::ThrowWindowsStatus;
using detail::TraceFailedCheck;
}  // namespace yzo

// Evaluates expr once; a failure throws yzo::CheckResultFailedException(source, line, result).
#define YZO_CHECK_RESULT_AT(source, line, expr) \
  do { \
    const ::yzo::result_t yzoCheckResult_ = (expr); \
    if (::yzo::Failed(yzoCheckResult_)) ::yzo::detail::ThrowCheckResultFailed((source), (line), yzoCheckResult_); \
  } while (false)

// A false condition throws yzo::CheckFailedException(source, line) with the condition's text.
#define YZO_CHECK_AT(source, line, cond) \
  do { \
    if (!(cond)) ::yzo::detail::ThrowCheckFailed((source), (line), #cond); \
  } while (false)

// A false condition (a failed Windows call) throws windows_helpers::WindowsErrorException with
// the thread's last error and exprText, and the site's file and line.
#define YZO_CHECK_WIN32_AT(source, line, cond, exprText) \
  do { \
    if (!(cond)) ::yzo::detail::ThrowLastWindowsError((source), (line), (exprText)); \
  } while (false)

// A status other than 0 (ERROR_SUCCESS, RPC_S_OK) that a Windows call returned throws
// windows_helpers::WindowsErrorException with that code and exprText, and the site's file and
// line; an optional last argument is a narrow text appended to the message.
#define YZO_CHECK_STATUS_AT(source, line, status, exprText, ...) \
  do { \
    const ::std::uint32_t yzoCheckStatus_ = static_cast<::std::uint32_t>(status); \
    if (yzoCheckStatus_ != 0) \
      ::yzo::detail::ThrowWindowsStatus((source), (line), yzoCheckStatus_, (exprText), \
                                        ::yzo::detail::OptionalMessage(__VA_ARGS__)); \
  } while (false)

// Evaluates expr, a legacy result, once; one that vn_yzo::VarnelErrorToYzoResult maps to a failure
// throws yzo::CheckResultFailedException(source, line, the mapped result); an optional last
// argument is a narrow text appended to the message.
#define YZO_CHECK_LEGACY_AT(source, line, expr, ...) \
  do { \
    const ::yzo::result_t yzoCheckLegacy_ = ::vn_yzo::VarnelErrorToYzoResult(expr); \
    if (::yzo::Failed(yzoCheckLegacy_)) \
      ::yzo::detail::ThrowCheckResultFailed((source), (line), yzoCheckLegacy_, \
                                            ::yzo::detail::OptionalMessage(__VA_ARGS__)); \
  } while (false)

#define YZO_CHECK_RESULT(expr) YZO_CHECK_RESULT_AT(__FILE__, __LINE__, expr)
#define YZO_CHECK_STATUS(status) YZO_CHECK_STATUS_AT(__FILE__, __LINE__, status, #status)
#define YZO_CHECK_LEGACY(expr) YZO_CHECK_LEGACY_AT(__FILE__, __LINE__, expr)
#define YZO_CHECK(cond) YZO_CHECK_AT(__FILE__, __LINE__, cond)
#define YZO_CHECK_WIN32(cond) YZO_CHECK_WIN32_AT(__FILE__, __LINE__, cond, #cond)
