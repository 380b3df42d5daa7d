#pragma once
// FILETIME values and the date-time text of the user's locale.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "yzo/types/basic_string.h"

// A Windows FILETIME (100-nanosecond ticks since 1601-01-01 UTC) held as its two 32-bit halves.
// Both halves all ones means that no time is set.
class FileTimeValue {
 public:
  static constexpr std::uint64_t kUnset = ~std::uint64_t(0);

  constexpr FileTimeValue() noexcept = default;
  constexpr explicit FileTimeValue(std::uint64_t ticks) noexcept
      : m_low(static_cast<std::uint32_t>(ticks)), m_high(static_cast<std::uint32_t>(ticks >> 32)) {}
  constexpr explicit FileTimeValue(const FILETIME& time) noexcept
      : m_low(time.dwLowDateTime), m_high(time.dwHighDateTime) {}

  // (seconds + 11644473600) * 10000000 in unsigned 64-bit arithmetic.
  static constexpr FileTimeValue FromUnixTime(std::int64_t seconds) noexcept {
    return FileTimeValue((static_cast<std::uint64_t>(seconds) + 11644473600u) * 10000000u);
  }

  void ToFILETIME(FILETIME& out) const noexcept {
    out.dwLowDateTime = m_low;
    out.dwHighDateTime = m_high;
  }
  constexpr std::uint64_t Ticks() const noexcept { return (std::uint64_t(m_high) << 32) | m_low; }
  constexpr bool IsSet() const noexcept { return Ticks() != kUnset; }
  constexpr std::uint32_t Low() const noexcept { return m_low; }
  constexpr std::uint32_t High() const noexcept { return m_high; }

  friend constexpr bool operator==(const FileTimeValue& a, const FileTimeValue& b) noexcept {
    return a.Ticks() == b.Ticks();
  }

 private:
  std::uint32_t m_low = 0;
  std::uint32_t m_high = 0;
};
static_assert(sizeof(FileTimeValue) == sizeof(FILETIME));

// The date, one blank and the time, each in the user's default format. A failing Windows call
// throws windows_helpers::WindowsErrorException.
std::u16string FormatDateTime(const SYSTEMTIME& dateTime);

// FormatDateTime of the value in local time; the fallback when the value is unset or Windows
// cannot convert it to local time. Failures of the formatting itself throw.
yzo::types::basic_string_t<char16_t> FormatLocalDateTime(const FileTimeValue& value, std::u16string_view fallback);
