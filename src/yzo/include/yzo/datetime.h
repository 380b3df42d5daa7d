#pragma once
// The framework's UTC time and its conversion to Windows FILETIME values.
#include <windows.h>

#include <cstdint>

namespace yzo::datetime {

// 100-nanosecond ticks since 1582-10-15 00:00 UTC (the UUID epoch).
using utc_time_t = std::int64_t;

// Ticks from the UUID epoch to 1601-01-01 00:00 UTC, the FILETIME epoch (6653 days).
constexpr utc_time_t kFileTimeEpoch = 5748192000000000;

// The FILETIME of a framework UTC time. A time before 1601 (negative ones included) throws
// yzo::datetime::TimeSystemError "Invalid utc timestamp for windows platform".
FILETIME UtcTimeToFileTime(utc_time_t time);

}  // namespace yzo::datetime
