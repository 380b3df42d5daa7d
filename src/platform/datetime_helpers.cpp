/*
 * Turns a system time or a stored FILETIME into text by the user's locale. The FILETIME path tests
 * for the unset value, converts UTC to local time and hands over to the SYSTEMTIME path, which
 * asks Windows for date and time separately and joins them.
 */
#include "platform/datetime_helpers.h"

#include <new>

#include "yzo/check.h"
#include "yzo/datetime.h"

namespace {

constexpr char kSource[] = "datetime_helpers";

yzo::wide_buffer_ptr ZeroedBuffer(int units) {
  yzo::wide_buffer_ptr buffer(yzo::AllocZeroedWideBuffer(static_cast<std::size_t>(units)));
  if (!buffer) throw std::bad_alloc();
  return buffer;
}

// wchar_t is 16 bits wide on Windows, so the char16_t buffer fits the W functions unit for unit.
wchar_t* AsWide(const yzo::wide_buffer_ptr& buffer) noexcept { return reinterpret_cast<wchar_t*>(buffer.get()); }

}  // namespace

std::u16string FormatDateTime(const SYSTEMTIME& dateTime) {
  const LCID localeId = LOCALE_USER_DEFAULT;

  // A buffer size of 0 makes Windows return the size needed, terminating NUL included: 11 for a
  // date of ten characters. The second call then fills a buffer of just that size.
  const int dateCharCount = ::GetDateFormatW(localeId, 0, &dateTime, nullptr, nullptr, 0);
  YZO_CHECK_WIN32_AT(kSource, 98, dateCharCount != 0, "dateCharCount");
  const auto dateBuf = ZeroedBuffer(dateCharCount);
  const int dateWritten = ::GetDateFormatW(localeId, 0, &dateTime, nullptr, AsWide(dateBuf), dateCharCount);
  YZO_CHECK_WIN32_AT(kSource, 101, dateWritten != 0,
                     "::GetDateFormatW(localeId, 0, &dateTime, nullptr, dateBuf.get(), dateCharCount)");

  const int timeCharCount = ::GetTimeFormatW(localeId, 0, &dateTime, nullptr, nullptr, 0);
  YZO_CHECK_WIN32_AT(kSource, 104, timeCharCount != 0, "timeCharCount");
  const auto timeBuf = ZeroedBuffer(timeCharCount);
  const int timeWritten = ::GetTimeFormatW(localeId, 0, &dateTime, nullptr, AsWide(timeBuf), timeCharCount);
  YZO_CHECK_WIN32_AT(kSource, 107, timeWritten != 0,
                     "::GetTimeFormatW(localeId, 0, &dateTime, nullptr, timeBuf.get(), timeCharCount)");

  // The counts written include the terminating NUL.
  std::u16string text(dateBuf.get(), static_cast<std::size_t>(dateWritten - 1));
  text += u' ';
  text.append(timeBuf.get(), static_cast<std::size_t>(timeWritten - 1));
  return text;
}

yzo::types::basic_string_t<char16_t> FormatLocalDateTime(const FileTimeValue& value, std::u16string_view fallback) {
  if (!value.IsSet()) return yzo::types::basic_string_t<char16_t>(fallback);
  FILETIME utc;
  value.ToFILETIME(utc);
  FILETIME local;
  SYSTEMTIME localTime;
  // The first conversion applies the time zone bias in force now, not the one at the value's date.
  // The second refuses ticks from 2^63 on.
  if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &localTime))
    return yzo::types::basic_string_t<char16_t>(fallback);
  return yzo::types::basic_string_t<char16_t>(std::u16string_view(FormatDateTime(localTime)));
}
