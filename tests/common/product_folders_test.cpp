/*
 * Exercises the registry, path and folder helpers against the live Windows registry and file
 * system, with stub functions where an API has to fail on demand. Result codes are compared
 * directly, while thrown framework exceptions go through Catch, which turns them into a Thrown for
 * comparison field by field. The path stubs share the counter g_calls, which has to be reset
 * before each use. The trace folder cases write below HKEY_LOCAL_MACHINE, so the process needs the
 * right to do that, and they clear the product key before each row so that no row sees the values
 * of the one before.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "common/filesystem.h"
#include "common/registry.h"
#include "common/specialname.h"
#include "fixtures/registry_key.h"
#include "yzo/exception.h"
#include "yzo/unique_any.h"

namespace {

using wstring_t = yzo::types::basic_string_t<char16_t>;

std::u16string ToU16(const wstring_t& text) { return std::u16string(text.view()); }
// Converts unit by unit. wchar_t has 16 bits on Windows, so nothing is cut off and surrogate pairs
// stay intact.
std::u16string ToU16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

// On success GetTempPathW returns the length without the NUL, and the path ends with a backslash.
// Callers rely on that backslash when they append a folder name directly.
std::wstring TempFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  return std::wstring(buffer, length);
}

// A framework exception thrown by f, with its site, result and message.
struct Thrown {
  // The strings are owned copies, because the exception is gone once the handler in Catch ends.
  std::string file;
  std::uint32_t line = 0;
  yzo::result_t result = 0;
  std::u16string message;
};
// Only ResultCodeException is caught; another exception type passes through to the test framework.
// If f returns normally, the failure is recorded without stopping the test, and the empty Thrown
// makes the caller's comparisons fail as well.
template <class F>
Thrown Catch(F&& f) {
  try {
    f();
  } catch (const yzo::ResultCodeException& e) {
    return {e.GetFile(), e.GetLine(), e.GetResult(), ToU16(e.Message())};
  }
  ADD_FAILURE() << "nothing thrown";
  return {};
}

TEST(ProductFolders, EnvironmentKeyPath) {
  // An empty product root selects the built-in one. A given root replaces it completely, and only
  // "\environment" is appended.
  EXPECT_EQ(ToU16(GetEnvironmentKeyPath(u"")), u"Software\\VelmoraLab\\protected\\ZEL\\environment");
  EXPECT_EQ(ToU16(GetEnvironmentKeyPath(u"Software\\Other")), u"Software\\Other\\environment");
}

class RegistryValues : public ::testing::Test {
 protected:
  // m_key is opened while the fixture is constructed, before SetUp runs. The fatal assertion here
  // keeps the test body from running with an unusable key.
  void SetUp() override { ASSERT_TRUE(m_key.ok()); }
  // The size is in bytes and is stored as given, so a test can write data with an odd length or
  // without a terminating NUL.
  void Set(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(::RegSetValueExW(m_key.get(), name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  }
  fixtures::ProcessKey m_key{HKEY_CURRENT_USER, L"Values"};
};

TEST_F(RegistryValues, OddSizedValueFitsItsBuffer) {
  const BYTE fiveBytes[] = {'a', 0, 'b', 0, 'c'};
  Set(L"odd", REG_SZ, fiveBytes, sizeof(fiveBytes));
  const auto value = win32_utils::QueryValue(m_key.get(), u"odd");
  EXPECT_EQ(value.type, static_cast<std::uint32_t>(REG_SZ));
  // Five bytes fill two and a half UTF-16 units, so 3 units are needed. Rounding down to 2 would
  // leave 4 bytes, too few for the value.
  ASSERT_EQ(value.units.size(), 3u);
  EXPECT_EQ(value.units[2], u'c');  // the fifth byte, with a high byte of 0
  // The stored data has no NUL, so the end of the text has to come from the unit count.
  EXPECT_EQ(ToU16(win32_utils::QueryStringValue(m_key.get(), u"odd")), u"abc");
}

TEST_F(RegistryValues, StringValues) {
  struct Case {
    const wchar_t* name;
    DWORD type;
    std::wstring data;  // stored with its terminating NUL unless empty
    std::u16string expected;
  } const cases[] = {
      {L"plain", REG_SZ, L"C:\\Traces", u"C:\\Traces"},
      {L"expand", REG_EXPAND_SZ, L"%SystemRoot%\\Traces", u"%SystemRoot%\\Traces"},
      {L"empty", REG_SZ, L"", u""},
      {L"embedded", REG_SZ, std::wstring(L"ab\0cd", 5), u"ab"},
  };
  for (const auto& c : cases) {
    // "C:\Traces" has 9 characters and is stored as (9 + 1) * 2 = 20 bytes. The empty case stores
    // 0 bytes, without even a NUL.
    const DWORD size = c.data.empty() ? 0 : static_cast<DWORD>((c.data.size() + 1) * sizeof(wchar_t));
    Set(c.name, c.type, c.data.c_str(), size);
    // Environment variables in a REG_EXPAND_SZ value are expected back unexpanded, and text ends
    // at the first NUL: "ab\0cd" comes back as "ab".
    EXPECT_EQ(ToU16(win32_utils::QueryStringValue(m_key.get(), reinterpret_cast<const char16_t*>(c.name))), c.expected);
  }
}

// The two failures are raised at different depths: a wrong type by QueryStringValue itself, a
// missing value already while the buffer is being sized. Site, result and message are matched
// exactly, so a change to what is reported has to be repeated here.
TEST_F(RegistryValues, FailuresCarryTheirSite) {
  const DWORD number = 7;
  Set(L"number", REG_DWORD, &number, sizeof(number));
  const Thrown wrongType = Catch([&] { win32_utils::QueryStringValue(m_key.get(), u"number"); });
  EXPECT_EQ(wrongType.file, "registry");
  EXPECT_EQ(wrongType.line, 50u);
  EXPECT_EQ(wrongType.result, 0x8000005du);
  EXPECT_EQ(wrongType.message, u"win32_utils::QueryStringValue failed ");

  const Thrown missing = Catch([&] { win32_utils::QueryStringValue(m_key.get(), u"missing"); });
  EXPECT_EQ(missing.file, "registry");
  EXPECT_EQ(missing.line, 16u);
  EXPECT_EQ(missing.result, 0x80010102u);  // ERROR_FILE_NOT_FOUND
  EXPECT_EQ(missing.message, u"win32_utils::GetQueryValueBufferSize failed ");
}

// A global, because the stubs have the fixed signature of a Win32 path function and cannot carry
// state of their own.
int g_calls = 0;
DWORD WINAPI AlwaysAsksForMore(DWORD size, LPWSTR) {
  ++g_calls;
  // One more than whatever was offered, so no buffer is ever large enough. The caller is expected
  // to give up after 5 calls with eBufferTooSmall.
  return size + 1;
}
// Returns 0, the failure value, with the last error cleared. There is no Win32 code to convert, so
// the expected result is ePlatformUnspecified.
DWORD WINAPI FailsWithoutError(DWORD, LPWSTR) {
  ++g_calls;
  ::SetLastError(0);
  return 0;
}
DWORD WINAPI FailsWithAccessDenied(DWORD, LPWSTR) {
  ++g_calls;
  ::SetLastError(ERROR_ACCESS_DENIED);
  return 0;
}
DWORD WINAPI AsksForAnImpossibleBuffer(DWORD, LPWSTR) {
  ++g_calls;
  // A request this large is to be refused at once, without a second call.
  return 0xffffffff;
}
// Follows the Win32 convention: a buffer that is too small gets the needed size with the NUL, 300,
// and success gets the length without it, 299. The two expected calls are one to learn the size
// and one to fill the buffer.
DWORD WINAPI Needs300(DWORD size, LPWSTR buffer) {
  ++g_calls;
  if (size < 300) return 300;
  std::fill_n(buffer, 299, L'x');
  buffer[299] = L'\0';
  return 299;
}

TEST(PathFunctions, GetPathByFunction) {
  struct Case {
    PathFunction function;
    yzo::result_t expected;
    int calls;
    std::u16string out;
  } const cases[] = {
      {AlwaysAsksForMore, yzo::eBufferTooSmall, 5, u"unchanged"},
      {FailsWithoutError, yzo::ePlatformUnspecified, 1, u"unchanged"},
      {FailsWithAccessDenied, yzo::Win32ErrorToResult(ERROR_ACCESS_DENIED), 1, u"unchanged"},
      {AsksForAnImpossibleBuffer, yzo::eUnspecified, 1, u"unchanged"},
      {Needs300, yzo::eOk, 2, std::u16string(299, u'x')},
  };
  for (const auto& c : cases) {
    g_calls = 0;
    // The preset text shows that a failing call leaves the output alone.
    wstring_t out(u"unchanged");
    EXPECT_EQ(GetPathByFunction(c.function, out), c.expected) << c.calls;
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(ToU16(out), c.out);
  }
  wstring_t temp;
  EXPECT_EQ(GetPathByFunction(::GetTempPathW, temp), yzo::eOk);
  EXPECT_EQ(ToU16(temp), ToU16(TempFolder()));
  EXPECT_EQ(ToU16(GetTemporaryFolder()), ToU16(TempFolder()));
}

HRESULT WINAPI FailingFolderPath(HWND, int, HANDLE, DWORD, LPWSTR) { return E_FAIL; }

TEST(PathFunctions, GetPathByCSIDL) {
  wchar_t expected[MAX_PATH] = {};
  ASSERT_EQ(::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, expected), S_OK);
  EXPECT_EQ(ToU16(GetPathByCSIDL(::SHGetFolderPathW)), ToU16(std::wstring(expected)));

  const Thrown failed = Catch([] { GetPathByCSIDL(FailingFolderPath); });
  EXPECT_EQ(failed.file, "filesystem");
  EXPECT_EQ(failed.line, 105u);
  // The HRESULT arrives unchanged as the result, unlike a Win32 error, which goes through
  // Win32ErrorToResult.
  EXPECT_EQ(failed.result, static_cast<yzo::result_t>(E_FAIL));
  EXPECT_EQ(failed.message, u"GetPathByCSIDL failed ");
}

TEST(FolderWritable, ProcessAccountDecides) {
  const wstring_t temp(ToU16(TempFolder()));
  const wstring_t missing(ToU16(TempFolder() + L"ovalune_missing_folder"));
  // Kept in a lambda so that the same checks run first with the plain process token and then while
  // the thread impersonates.
  const auto check = [&] {
    bool writable = false;
    EXPECT_EQ(CheckFolderWritable(temp, writable), yzo::eOk);
    EXPECT_TRUE(writable);
    EXPECT_TRUE(IsFolderWritable(temp));

    writable = true;
    EXPECT_TRUE(yzo::Failed(CheckFolderWritable(missing, writable)));
    EXPECT_TRUE(writable);  // set only on success
    // The bool form has no way to report an error, so a failed check counts as not writable.
    EXPECT_FALSE(IsFolderWritable(missing));
  };
  check();
  // An impersonating thread gets the same answers: the process token is checked.
  ASSERT_TRUE(::ImpersonateSelf(SecurityImpersonation));
  check();
  ::RevertToSelf();

  const Thrown failed = Catch([&] { GetFileSecurityDescriptor(missing); });
  EXPECT_EQ(failed.file, "specialname");
  EXPECT_EQ(failed.line, 70u);
  EXPECT_TRUE(yzo::Failed(failed.result));
  EXPECT_FALSE(GetFileSecurityDescriptor(temp).empty());
}

// The candidates of the trace folder, with the environment key of a test-only product root. Keys
// and folders are the process's own.
class TraceRootFolder : public ::testing::Test {
 protected:
  const std::wstring kProductKey = fixtures::ProcessKeyPath(L"ZEL");
  // Built from kProductKey, which therefore has to stay declared first: members are initialized in
  // declaration order.
  const std::wstring kEnvironmentKey = kProductKey + L"\\environment";
  const wstring_t kProductRoot = wstring_t(std::u16string(kProductKey.begin(), kProductKey.end()).c_str());

  void SetUp() override {
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kProductKey.c_str());
    // The process id in the names keeps test processes that run at the same time out of each
    // other's folders.
    const std::wstring pid = std::to_wstring(::GetCurrentProcessId());
    m_traceFolder = TempFolder() + L"ovalune_trace_root_" + pid;
    m_dataFolder = TempFolder() + L"ovalune_data_root_" + pid;
    ::CreateDirectoryW(m_traceFolder.c_str(), nullptr);
    ::CreateDirectoryW(m_dataFolder.c_str(), nullptr);
  }
  void TearDown() override {
    fixtures::DeleteProcessKey(HKEY_LOCAL_MACHINE, L"ZEL");
    ::RemoveDirectoryW(m_traceFolder.c_str());
    ::RemoveDirectoryW(m_dataFolder.c_str());
  }
  // RegCreateKeyExW also creates missing parent keys, so the first call after a delete rebuilds
  // the whole path. A failed assertion leaves only this helper, not the test that called it.
  void SetValue(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    yzo::unique_hkey key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kEnvironmentKey.c_str(), 0, nullptr, 0,
                                KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  }
  void SetText(const wchar_t* name, const std::wstring& text) {
    SetValue(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }

  // What follows the registry: the maker's folder under the common application data when it is
  // writable, else the temporary folder without its last backslash.
  static std::u16string Fallback() {
    wchar_t appData[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
    const std::wstring maker = std::wstring(appData) + L"\\Velmora Lab";
    // Which folder is right depends on the machine, so the expectation is worked out at run time
    // with IsFolderWritable.
    if (IsFolderWritable(wstring_t(ToU16(maker)))) return ToU16(maker);
    const std::wstring temp = TempFolder();
    EXPECT_EQ(temp.back(), L'\\');
    // For example, "C:\Temp\" becomes "C:\Temp".
    return ToU16(temp.substr(0, temp.size() - 1));
  }

  std::wstring m_traceFolder;
  std::wstring m_dataFolder;
};

TEST_F(TraceRootFolder, CandidatesInOrder) {
  // kMissingFolder stores readable text that names no existing folder, while kNumber stores a
  // REG_DWORD, which cannot be read as text and is expected to count as absent.
  enum Value { kAbsent, kWritable, kMissingFolder, kNumber };
  struct Case {
    bool environmentKey;
    Value traceRoot;
    Value dataRoot;
    const char* expected;  // "trace", "data" or "fallback"
  } const cases[] = {
      {true, kWritable, kWritable, "trace"},
      // A readable TraceRoot is the only registry candidate, even when it is not writable.
      {true, kMissingFolder, kWritable, "fallback"},
      {true, kAbsent, kWritable, "data"},
      {true, kNumber, kWritable, "data"},
      {true, kAbsent, kMissingFolder, "fallback"},
      {true, kAbsent, kAbsent, "fallback"},
      {false, kAbsent, kAbsent, "fallback"},
  };
  const DWORD number = 1;
  for (const auto& c : cases) {
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kProductKey.c_str());
    if (c.environmentKey) {
      const auto set = [&](const wchar_t* name, Value value, const std::wstring& folder) {
        if (value == kWritable) SetText(name, folder);
        if (value == kMissingFolder) SetText(name, TempFolder() + L"ovalune_missing_folder");
        if (value == kNumber) SetValue(name, REG_DWORD, &number, sizeof(number));
      };
      // Makes the environment key exist even when both folder values are absent, which sets that
      // row apart from the one without the key.
      SetValue(L"Unrelated", REG_DWORD, &number, sizeof(number));
      set(L"TraceRoot", c.traceRoot, m_traceFolder);
      set(L"DataRoot", c.dataRoot, m_dataFolder);
    }
    // The conversion to std::string compares the text; comparing the const char pointers would
    // compare addresses.
    const std::u16string expected = std::string(c.expected) == "trace"  ? ToU16(m_traceFolder)
                                    : std::string(c.expected) == "data" ? ToU16(m_dataFolder)
                                                                        : Fallback();
    EXPECT_EQ(ToU16(GetTraceRootFolder(kProductRoot)), expected) << c.traceRoot << " " << c.dataRoot;
  }
}

}  // namespace
