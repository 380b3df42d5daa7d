#pragma once
// Result codes of the framework and their texts.
#include <cstdint>
#include <string>
#include <string_view>

namespace yzo {

using result_t = std::uint32_t;

constexpr result_t eOk = 0;
constexpr result_t eFalse = 1;
constexpr result_t eNoInterface = 0x80000001;
constexpr result_t eUnexpected = 0x80000040;
constexpr result_t eOutOfMemory = 0x80000041;
constexpr result_t eNotSupported = 0x80000042;
constexpr result_t eNotImplemented = 0x80000043;
constexpr result_t eBufferTooSmall = 0x80000044;
constexpr result_t eAccessDenied = 0x80000045;
constexpr result_t eInvalidArgument = 0x80000046;
constexpr result_t eUnspecified = 0x8000004b;
constexpr result_t eNotFound = 0x8000004c;
constexpr result_t eTypeMismatch = 0x8000005d;
constexpr result_t eNotReady = 0x80000063;
constexpr result_t eAlreadyDone = 0x80000067;
constexpr result_t eInvalidState = 0x8000006a;
constexpr result_t eInsufficientResources = 0x8000006c;
constexpr result_t eUnknownException = 0x80000072;
constexpr result_t ePlatformUnspecified = 0x80010100;
constexpr result_t eAlreadyExists = 0x80010105;
constexpr result_t eWaitAbandoned = 0x80010106;

constexpr bool Failed(result_t r) noexcept { return (r & 0x80000000u) != 0; }
constexpr bool Succeeded(result_t r) noexcept { return (r & 0x80000000u) == 0; }

namespace detail {
// Narrow text of a facility-0 code, or an empty view (data() null) when it has none.
std::string_view GetResultCodeText(result_t code) noexcept;
// Narrow text of any code: facility 0 and 1 texts, else "Unknown result code".
std::string_view GetResultCodeTextAny(result_t code) noexcept;
}  // namespace detail
using detail::GetResultCodeTextAny;

// UTF-16 text of a code; "Unknown result code" when it has none.
std::u16string GetResultCodeDescription(result_t code);

// Maps a Windows error code into the framework's code space.
result_t Win32ErrorToResult(std::uint32_t error) noexcept;

}  // namespace yzo

namespace vn_yzo {
// Maps a result of the legacy framework into the framework's code space.
yzo::result_t VarnelErrorToYzoResult(std::uint32_t legacy) noexcept;
}  // namespace vn_yzo
