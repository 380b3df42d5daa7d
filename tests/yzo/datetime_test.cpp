/*
 * Checks the conversion of a 64-bit UTC count to FILETIME: kFileTimeEpoch becomes zero, later
 * values keep their distance from it, and the earlier ones tried throw an exception with fixed
 * details.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "yzo/datetime.h"
#include "yzo/exception.h"

namespace {

using yzo::datetime::kFileTimeEpoch;

TEST(UtcTime, ConvertsFrom1601AndRefusesEarlierTimes) {
  const FILETIME epoch = yzo::datetime::UtcTimeToFileTime(kFileTimeEpoch);
  EXPECT_EQ(epoch.dwLowDateTime, 0u);
  EXPECT_EQ(epoch.dwHighDateTime, 0u);
  // The distance from the epoch is split at 32 bits: 0x100000002 gives high part 1 and low part 2.
  const FILETIME later = yzo::datetime::UtcTimeToFileTime(kFileTimeEpoch + 0x100000002);
  EXPECT_EQ(later.dwLowDateTime, 2u);
  EXPECT_EQ(later.dwHighDateTime, 1u);

  // Covers the value just below the limit and the smallest 64-bit value.
  for (const std::int64_t early : {kFileTimeEpoch - 1, std::int64_t(-1), std::numeric_limits<std::int64_t>::min()}) {
    // A range check: a last error left by an earlier call has no say in the result.
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    try {
      yzo::datetime::UtcTimeToFileTime(early);
      ADD_FAILURE() << early;
    } catch (const yzo::datetime::TimeSystemError& e) {
      EXPECT_STREQ(e.what(), "TimeSystemError");
      EXPECT_STREQ(e.GetFile(), "datetime");
      EXPECT_EQ(e.GetLine(), 388u);
      EXPECT_EQ(e.Message(), u"Invalid utc timestamp for windows platform");
      EXPECT_EQ(e.GetResult(), yzo::eInvalidArgument);
    }
  }
}

}  // namespace
