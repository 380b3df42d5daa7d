#pragma once
// Check routines: a failed check throws a framework exception carrying the site's source name and
// line. The _AT forms take both; the short forms name the source by the constant kSource that the
// calling file declares (the name its diagnostics are known by, or the file's short name) and the
// caller's line. The _MSG forms add a narrow text (a const char* or a std::string), evaluated only
// when the check fails.
#include <cstdint>
#include <string>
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

// A GenericException whose text is message followed by "0x" and the result's eight lower-case
// hexadecimal digits.
[[noreturn]] void ThrowGenericResultFailed(const char* file, std::uint32_t line, result_t result, const char* message);

// The message of a _MSG check macro as a C text.
constexpr const char* MessageText(const char* message) noexcept { return message; }
inline const char* MessageText(const std::string& message) noexcept { return message.c_str(); }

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
using detail::ThrowGenericResultFailed;
using detail::ThrowLastWindowsError;
using detail::ThrowWindowsStatus;
using detail::TraceFailedCheck;
}  // namespace yzo

// Evaluates result once; a failure calls thrower(source, line, result, the message's text).
#define YZO_DETAIL_CHECK_RESULT_WITH(thrower, source, line, result, message) \
  do { \
    const ::yzo::result_t yzoCheckResult_ = (result); \
    if (::yzo::Failed(yzoCheckResult_)) \
      thrower((source), (line), yzoCheckResult_, ::yzo::detail::MessageText(message)); \
  } while (false)

// Evaluates expr once; a failure throws yzo::CheckResultFailedException(source, line, result).
#define YZO_CHECK_RESULT_AT(source, line, expr) YZO_CHECK_RESULT_MSG_AT(source, line, expr, nullptr)
// The same with message appended to the exception's message.
#define YZO_CHECK_RESULT_MSG_AT(source, line, expr, message) \
  YZO_DETAIL_CHECK_RESULT_WITH(::yzo::detail::ThrowCheckResultFailed, source, line, expr, message)

// Evaluates expr once; a failure throws GenericException(message, "0x" and the result's eight
// hexadecimal digits; source, line), for sites outside the framework's exception family.
#define YZO_CHECK_GENERIC_RESULT_MSG_AT(source, line, expr, message) \
  YZO_DETAIL_CHECK_RESULT_WITH(::yzo::detail::ThrowGenericResultFailed, source, line, expr, message)

// A false condition throws yzo::CheckFailedException(source, line) with the condition's text.
#define YZO_CHECK_AT(source, line, cond) YZO_CHECK_MSG_AT(source, line, cond, #cond)
// The same with message in place of the condition's text.
#define YZO_CHECK_MSG_AT(source, line, cond, message) \
  do { \
    if (!(cond)) ::yzo::detail::ThrowCheckFailed((source), (line), ::yzo::detail::MessageText(message)); \
  } while (false)

// A false condition (a failed Windows call) throws windows_helpers::WindowsErrorException with
// the thread's last error and exprText, and the site's source and line.
#define YZO_CHECK_WIN32_AT(source, line, cond, exprText) \
  do { \
    if (!(cond)) ::yzo::detail::ThrowLastWindowsError((source), (line), (exprText)); \
  } while (false)

// A status other than 0 (ERROR_SUCCESS, RPC_S_OK) that a Windows call returned throws
// windows_helpers::WindowsErrorException with that code and exprText, and the site's source and
// line.
#define YZO_CHECK_STATUS_AT(source, line, status, exprText) \
  YZO_CHECK_STATUS_MSG_AT(source, line, status, exprText, nullptr)
// The same with message appended to the exception's message.
#define YZO_CHECK_STATUS_MSG_AT(source, line, status, exprText, message) \
  do { \
    const ::std::uint32_t yzoCheckStatus_ = static_cast<::std::uint32_t>(status); \
    if (yzoCheckStatus_ != 0) \
      ::yzo::detail::ThrowWindowsStatus((source), (line), yzoCheckStatus_, (exprText), \
                                        ::yzo::detail::MessageText(message)); \
  } while (false)

// Evaluates expr, a legacy result, once; one that vn_yzo::VarnelErrorToYzoResult maps to a failure
// throws yzo::CheckResultFailedException(source, line, the mapped result).
#define YZO_CHECK_LEGACY_AT(source, line, expr) YZO_CHECK_LEGACY_MSG_AT(source, line, expr, nullptr)
// The same with message appended to the exception's message.
#define YZO_CHECK_LEGACY_MSG_AT(source, line, expr, message) \
  YZO_DETAIL_CHECK_RESULT_WITH(::yzo::detail::ThrowCheckResultFailed, source, line, \
                               ::vn_yzo::VarnelErrorToYzoResult(expr), message)

#define YZO_CHECK_RESULT(expr) YZO_CHECK_RESULT_AT(kSource, __LINE__, expr)
#define YZO_CHECK_RESULT_MSG(expr, message) YZO_CHECK_RESULT_MSG_AT(kSource, __LINE__, expr, message)
#define YZO_CHECK_STATUS(status) YZO_CHECK_STATUS_AT(kSource, __LINE__, status, #status)
#define YZO_CHECK_LEGACY(expr) YZO_CHECK_LEGACY_AT(kSource, __LINE__, expr)
#define YZO_CHECK_LEGACY_MSG(expr, message) YZO_CHECK_LEGACY_MSG_AT(kSource, __LINE__, expr, message)
#define YZO_CHECK(cond) YZO_CHECK_AT(kSource, __LINE__, cond)
#define YZO_CHECK_MSG(cond, message) YZO_CHECK_MSG_AT(kSource, __LINE__, cond, message)
#define YZO_CHECK_WIN32(cond) YZO_CHECK_WIN32_AT(kSource, __LINE__, cond, #cond)
