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

}  // namespace windows_helpers
