#pragma once
// The framework's UTC time and its conversion to Windows FILETIME values; the buffers that the
// date and time texts of Windows are written into.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace yzo::datetime {

// 100-nanosecond ticks since 1582-10-15 00:00 UTC (the UUID epoch).
using utc_time_t = std::int64_t;

// Ticks from the UUID epoch to 1601-01-01 00:00 UTC, the FILETIME epoch (6653 days).
constexpr utc_time_t kFileTimeEpoch = 5748192000000000;

// The FILETIME of a framework UTC time. A time before 1601 (negative ones included) throws
// yzo::datetime::TimeSystemError "Invalid utc timestamp for windows platform" with 0x80000046.
FILETIME UtcTimeToFileTime(utc_time_t time);

}  // namespace yzo::datetime

namespace yzo::detail {

struct CrtFree {
  void operator()(void* block) const noexcept { std::free(block); }
};
using wide_buffer_ptr = std::unique_ptr<char16_t[], CrtFree>;

// n zeroed UTF-16 units from the C run-time heap; null when they cannot be had (an overflowing
// byte size included).
char16_t* AllocZeroedWideBuffer(std::size_t n) noexcept;

}  // namespace yzo::detail

namespace yzo {
using detail::AllocZeroedWideBuffer;
using detail::wide_buffer_ptr;
}  // namespace yzo
