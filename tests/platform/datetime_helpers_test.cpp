/*
 * Checks the text made from dates and times, its fallback and its failures, and the conversions
 * between Unix time, ticks and FILETIME. Expected texts come from the same Windows functions, so
 * the tests hold for whatever locale the user has. To provoke failures, two tests patch this
 * module's kernel32 imports with static fakes that forward to the saved originals. The fakes keep
 * their state in static members, which each test has to set before the patched functions are
 * called.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "host/windows/import_patch.h"
#include "platform/datetime_helpers.h"
#include "yzo/datetime.h"
#include "yzo/windows_error.h"

namespace {

using yzo::datetime::kFileTimeEpoch;

// Builds the expected text: the user's default date and time formats joined by one space. The
// casts work because wchar_t has 16 bits on Windows. The buffers start zeroed, so a failed call is
// reported and adds an empty part instead of garbage.
std::u16string WindowsText(const SYSTEMTIME& time) {
  wchar_t date[128] = {}, clock[128] = {};
  EXPECT_GT(::GetDateFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, date, 128), 0);
  EXPECT_GT(::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, clock, 128), 0);
  return std::u16string(reinterpret_cast<const char16_t*>(date)) + u' ' + reinterpret_cast<const char16_t*>(clock);
}

TEST(DateTimeText, IsTheUsersDateAndTimeFormat) {
  // The third field is the day of the week: 5 is Friday, the 25th of December 2026.
  const SYSTEMTIME time{2026, 12, 5, 25, 19, 47, 31, 0};
  const std::u16string text = FormatDateTime(time);
  EXPECT_EQ(text, WindowsText(time));
  // The comparison above would also pass if both texts were wrong in the same way, so the year is
  // looked for separately.
  EXPECT_NE(text.find(u"2026"), std::u16string::npos);
}

// Fakes for the Windows calls of the formatting; the nth call of either fails with an error.
struct FormatFaults {
  // Date and Time share this counter, so call 3 is the first time call after two date calls.
  static inline int calls = 0;
  static inline int failingCall = 0;
  // May be 0, for a call that fails without leaving an error code.
  static inline DWORD error = 0;
  // The fakes call through these saved addresses; a call by name from this module would go through
  // the patched import and come back to the fake.
  static inline void* realDate = nullptr;
  static inline void* realTime = nullptr;

  // Counts every call, also those that succeed. Counting starts at 1, so a failingCall of 0 lets
  // them all through.
  static bool FailNow() {
    if (++calls != failingCall) return false;
    ::SetLastError(error);
    return true;
  }
  static int WINAPI Date(LCID l, DWORD f, const SYSTEMTIME* t, LPCWSTR p, LPWSTR out, int n) {
    if (FailNow()) return 0;
    return reinterpret_cast<decltype(&::GetDateFormatW)>(realDate)(l, f, t, p, out, n);
  }
  static int WINAPI Time(LCID l, DWORD f, const SYSTEMTIME* t, LPCWSTR p, LPWSTR out, int n) {
    if (FailNow()) return 0;
    return reinterpret_cast<decltype(&::GetTimeFormatW)>(realTime)(l, f, t, p, out, n);
  }
};

TEST(DateTimeText, EachFailingCallThrowsWithItsSite) {
  const HMODULE self = ::GetModuleHandleW(nullptr);
  auto date =
      refhost::ImportPatch::Apply(self, "kernel32.dll", "GetDateFormatW", reinterpret_cast<void*>(&FormatFaults::Date));
  auto time =
      refhost::ImportPatch::Apply(self, "kernel32.dll", "GetTimeFormatW", reinterpret_cast<void*>(&FormatFaults::Time));
  ASSERT_TRUE(date && time);
  // Both addresses must be stored before the first formatting call, as the fakes jump through them
  // without a null check.
  FormatFaults::realDate = date->original();
  FormatFaults::realTime = time->original();

  // The calls run in the order measure date, fill date, measure time, fill time. With failingCall
  // 4 the first three reach Windows and the last returns 0. The line and expression name the
  // throwing site in the helper's source, so they change when that source moves.
  struct Case {
    int failingCall;
    DWORD error;
    std::uint32_t line;
    const char* expression;
    yzo::result_t result;
  } const cases[] = {
      {1, ERROR_INVALID_PARAMETER, 98, "dateCharCount", 0x80000046},
      {2, ERROR_INSUFFICIENT_BUFFER, 101,
       "::GetDateFormatW(localeId, 0, &dateTime, nullptr, dateBuf.get(), dateCharCount)", 0x80000044},
      {3, ERROR_NOT_ENOUGH_MEMORY, 104, "timeCharCount", 0x80000041},
      {4, ERROR_INVALID_PARAMETER, 107,
       "::GetTimeFormatW(localeId, 0, &dateTime, nullptr, timeBuf.get(), timeCharCount)", 0x80000046},
      // A call that fails without an error code still gives a failure.
      {1, 0, 98, "dateCharCount", 0x80010100},
  };
  const SYSTEMTIME when{2026, 1, 4, 1, 0, 0, 0, 0};
  for (const Case& c : cases) {
    // The counter is static and would otherwise run on from the previous case, so that the chosen
    // call would never match.
    FormatFaults::calls = 0;
    FormatFaults::failingCall = c.failingCall;
    FormatFaults::error = c.error;
    try {
      FormatDateTime(when);
      ADD_FAILURE() << c.line;
    } catch (const windows_helpers::WindowsErrorException& e) {
      EXPECT_STREQ(e.GetFile(), "datetime_helpers");
      EXPECT_EQ(e.GetLine(), c.line);
      EXPECT_EQ(e.GetSystemCode(), c.error);
      EXPECT_EQ(e.GetResult(), c.result) << c.line;
      const std::u16string message(e.Message().view());
      // The expressions are plain ASCII, so widening them character by character gives the same
      // text in UTF-16.
      const std::string expression(c.expression);
      EXPECT_NE(message.find(std::u16string(expression.begin(), expression.end())), std::u16string::npos) << c.line;
    }
  }
}

// Fakes for the two steps from UTC to a local SYSTEMTIME: Local only counts and forwards, System
// can be told to fail.
struct ConversionFaults {
  static inline int localCalls = 0;
  static inline bool failSystemTime = false;
  static inline void* realLocal = nullptr;
  static inline void* realSystem = nullptr;

  static BOOL WINAPI Local(const FILETIME* utc, FILETIME* local) {
    ++localCalls;
    return reinterpret_cast<decltype(&::FileTimeToLocalFileTime)>(realLocal)(utc, local);
  }
  static BOOL WINAPI System(const FILETIME* time, SYSTEMTIME* out) {
    if (failSystemTime) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    return reinterpret_cast<decltype(&::FileTimeToSystemTime)>(realSystem)(time, out);
  }
};

TEST(DateTimeText, LocalTimeOrTheFallback) {
  const HMODULE self = ::GetModuleHandleW(nullptr);
  auto local = refhost::ImportPatch::Apply(self, "kernel32.dll", "FileTimeToLocalFileTime",
                                           reinterpret_cast<void*>(&ConversionFaults::Local));
  auto system = refhost::ImportPatch::Apply(self, "kernel32.dll", "FileTimeToSystemTime",
                                            reinterpret_cast<void*>(&ConversionFaults::System));
  ASSERT_TRUE(local && system);
  ConversionFaults::realLocal = local->original();
  ConversionFaults::realSystem = system->original();

  // 2026-12-25 19:47:31 UTC.
  const FileTimeValue value = FileTimeValue::FromUnixTime(1798228051);
  FILETIME utc, localTime;
  value.ToFILETIME(utc);
  SYSTEMTIME expected;
  // These calls also pass through the fakes, which is why the counter is reset before it is used
  // below.
  ASSERT_TRUE(::FileTimeToLocalFileTime(&utc, &localTime) && ::FileTimeToSystemTime(&localTime, &expected));
  EXPECT_EQ(FormatLocalDateTime(value, u"never"), std::u16string_view(WindowsText(expected)));

  ConversionFaults::localCalls = 0;
  EXPECT_EQ(FormatLocalDateTime(FileTimeValue(FileTimeValue::kUnset), u"not set"), u"not set");
  // An unset value yields the fallback before any conversion is tried.
  EXPECT_EQ(ConversionFaults::localCalls, 0);

  ConversionFaults::failSystemTime = true;
  EXPECT_EQ(FormatLocalDateTime(value, u""), u"");
  EXPECT_EQ(FormatLocalDateTime(value, u"unknown"), u"unknown");
  // The flag is static and outlives this test, so it is switched off again.
  ConversionFaults::failSystemTime = false;
}

TEST(FileTime, ValuesAndHalves) {
  // FILETIME counts 100 ns ticks from 1601. 1970 lies 11644473600 seconds later, and times
  // 10000000 that gives this number.
  EXPECT_EQ(FileTimeValue::FromUnixTime(0).Ticks(), 116444736000000000u);
  // The argument is signed: going back by the whole distance between the epochs lands exactly on
  // tick 0.
  EXPECT_EQ(FileTimeValue::FromUnixTime(-11644473600).Ticks(), 0u);
  EXPECT_EQ(FileTimeValue::FromUnixTime(1).Ticks(), 116444736010000000u);

  // The low half comes first in FILETIME, so these two values join to 0x0123456789abcdef.
  const FILETIME raw{0x89abcdef, 0x01234567};
  const FileTimeValue value(raw);
  EXPECT_EQ(value.Ticks(), 0x0123456789abcdefu);
  FILETIME back{};
  value.ToFILETIME(back);
  EXPECT_EQ(back.dwLowDateTime, raw.dwLowDateTime);
  EXPECT_EQ(back.dwHighDateTime, raw.dwHighDateTime);
  EXPECT_TRUE(value.IsSet());
  EXPECT_FALSE(FileTimeValue(FileTimeValue::kUnset).IsSet());
  // Just the one marker value means unset; its neighbour is an ordinary time.
  EXPECT_TRUE(FileTimeValue(FileTimeValue::kUnset - 1).IsSet());
}

}  // namespace
