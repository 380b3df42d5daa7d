#include "yzo/datetime.h"

#include "yzo/exception.h"

namespace yzo::datetime {

FILETIME UtcTimeToFileTime(utc_time_t time) {
  // A range check, not a Windows call: the result is fixed.
  if (time < kFileTimeEpoch) throw TimeSystemError("Invalid utc timestamp for windows platform", eInvalidArgument);
  const std::uint64_t ticks = static_cast<std::uint64_t>(time - kFileTimeEpoch);
  FILETIME result;
  result.dwLowDateTime = static_cast<DWORD>(ticks);
  result.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return result;
}

}  // namespace yzo::datetime

namespace yzo::detail {

char16_t* AllocZeroedWideBuffer(std::size_t n) noexcept {
  return static_cast<char16_t*>(std::calloc(n, sizeof(char16_t)));
}

}  // namespace yzo::detail
