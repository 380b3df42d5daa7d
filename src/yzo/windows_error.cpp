/*
 * Turns Windows error codes into result codes and into readable exception text.
 * WindowsErrorException combines both, while Win32FailureToResult and LastErrorFailureResult serve
 * callers that return a result instead of throwing.
 */
#include "yzo/windows_error.h"

#include <windows.h>

#include "yzo/unique_any.h"

namespace windows_helpers {

namespace {

struct CodeMap {
  std::uint32_t code;
  yzo::result_t result;
};

// These rows take precedence over the general Win32 mapping. They are searched in order, so the
// first row with a matching code decides.
constexpr CodeMap kSystemCodes[] = {
    {0, 0},
    {0x80000005, 0x80000044},
    {0xc0000023, 0x80000044},
    {0x8000000a, 0x80000063},
    {0x80310000, 0x8000004f},
    {0x80310068, 0x8000005c},
    {0x80310080, 0x8000005c},
    {0x803100b5, 0x80000001},
    {0xc0000008, 0x80010101},
    {0xc000000d, 0x80000046},
    {0xc000090b, 0x80000046},
    {0xc0000017, 0x80000041},
    {0xc0000022, 0x80000045},
    {0xc0000043, 0x80010104},
    {0xc0000055, 0x80010104},
    {0xc000007f, 0x80000062},
    {0xc00000a6, 0x80010110},
    {0xc00000bb, 0x80000042},
    {0xc00002d1, 0x80010113},
    {0xc0150002, 0x80010108},
    {258, 0x80000221},
    {1115, 0x8000006a},
    {1503, 0xa0160001},
};

constexpr DWORD kEnglishUs = 1033;

}  // namespace

// For example, 258 is found in the table and gives 0x80000221, while 5 has no row and goes to
// Win32ErrorToResult.
yzo::result_t SystemCodeToResult(std::uint32_t systemCode) noexcept {
  for (const auto& row : kSystemCodes)
    if (row.code == systemCode) return row.result;
  return yzo::Win32ErrorToResult(systemCode);
}

yzo::message_t FormatSystemErrorText(std::uint32_t systemCode, const char* expression) {
  // FormatMessageW allocates the text, and this holder frees it. The view below points into it, so
  // the buffer must outlive the writing.
  yzo::unique_hlocal_ptr<wchar_t> buffer;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, systemCode, kEnglishUs, reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
  std::u16string_view message;
  if (length && buffer) message = std::u16string_view(reinterpret_cast<const char16_t*>(buffer.get()), length);
  // System messages usually end in a period and a line break; both go, as more text follows on the
  // same line.
  while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n' || message.back() == u'.'))
    message.remove_suffix(1);

  yzo::message_t text;
  yzo::detail::StringWriter writer(text);
  writer.WriteTextRef("System error: 0x");
  writer.WriteInteger(yzo::detail::HexArg(systemCode, 8, U'0'));
  writer.WriteTextRef(". ");
  writer.WriteUtf16(message);
  writer.WriteExpressionLabel();
  writer.WriteText(expression);
  writer.WriteTextRef("'");
  return text;
}

WindowsErrorException::WindowsErrorException(std::uint32_t systemCode, const char* expression)
    : ExceptionBase(SystemCodeToResult(systemCode), FormatSystemErrorText(systemCode, expression)),
      m_systemCode(systemCode) {}

// Called after something has failed, so a code that maps to success, as 0 may, must not be
// returned as such.
yzo::result_t Win32FailureToResult(std::uint32_t error) noexcept {
  const yzo::result_t result = yzo::Win32ErrorToResult(error);
  return yzo::Failed(result) ? result : yzo::ePlatformUnspecified;
}

// Call it straight after the failing function, before another call can replace the thread's last
// error.
yzo::result_t LastErrorFailureResult() noexcept { return Win32FailureToResult(::GetLastError()); }

}  // namespace windows_helpers
