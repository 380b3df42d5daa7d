#pragma once
// Windows failures as framework exceptions.
#include <cstdint>

#include "yzo/exception.h"

namespace windows_helpers {

// "System error: 0x%08x. <the system's English message>. Expression: '<expression>'"; the message
// loses its trailing carriage returns, line feeds and full stops, and is empty when Windows has none.
yzo::message_t FormatSystemErrorText(std::uint32_t systemCode, const char* expression);

// The framework result of a Windows error, status or HRESULT.
yzo::result_t SystemCodeToResult(std::uint32_t systemCode) noexcept;

// A failed Windows call: the reported code, its result and FormatSystemErrorText as the message.
// what() stays "ResultCodeException".
class WindowsErrorException : public yzo::ExceptionBase<WindowsErrorException, yzo::ResultCodeException> {
 public:
  WindowsErrorException(std::uint32_t systemCode, const char* expression);
  std::uint32_t GetSystemCode() const noexcept { return m_systemCode; }

 private:
  std::uint32_t m_systemCode;
};

// yzo::Win32ErrorToResult of the error of a call that is known to have failed, or 0x80010100
// when that would read as success (an error of 0, or one of 0x10000 and more), so that a failed
// call never reports success.
yzo::result_t Win32FailureToResult(std::uint32_t error) noexcept;
// Win32FailureToResult of the thread's last error.
yzo::result_t LastErrorFailureResult() noexcept;

}  // namespace windows_helpers
