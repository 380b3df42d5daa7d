/*
 * Picks a folder that the process account may write to, for trace files, and supplies the access
 * check behind that choice. GetTraceRootFolder asks one finder after another, and each finder
 * passes its candidate through IsFolderWritable before handing it out. The check compares the
 * folder's security descriptor with the process token, so it creates no test file. Finders report
 * an unusable source as false so that the search goes on, while the descriptor and token helpers
 * throw and CheckFolderWritable turns that into a result.
 */
#include "common/specialname.h"

#include <windows.h>

#include <exception>

#include "common/filesystem.h"
#include "common/registry.h"
#include "platform/proc_address.h"
#include "yzo/boundary.h"
#include "yzo/exception.h"
#include "yzo/unique_any.h"
#include "yzo/windows_error.h"

namespace {

constexpr char kSource[] = "specialname";
// AccessCheck needs the owner and the group in the descriptor as well as the DACL. The SACL is
// left out, as reading it takes an extra privilege.
constexpr SECURITY_INFORMATION kSecurityInformation =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
// A descriptor that keeps growing between calls is given up rather than chased forever.
constexpr int kSecurityDescriptorCalls = 5;
// Two DWORDs and one 12-byte privilege entry: 4 + 4 + 12 = 20, a PRIVILEGE_SET with room for one
// privilege.
constexpr DWORD kPrivilegeSetSize = 20;
constexpr char16_t kMakerFolder[] = u"\\Velmora Lab";
constexpr char16_t kLastResortFolder[] = u"C:\\Temp";

using wstring_t = yzo::types::basic_string_t<char16_t>;

// Both character types are 16 bits wide on Windows. The pointer belongs to the text and lasts only
// as long as that text is alive and unchanged.
const wchar_t* AsWide(const wstring_t& text) noexcept { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// Must come directly after the failed call, before another API call can replace the thread's last
// error. The number is a fixed part of the reported error and does not follow the position in the
// source.
[[noreturn]] void ThrowLastError(std::uint32_t line) {
  throw yzo::ResultCodeException(kSource, line, windows_helpers::LastErrorFailureResult());
}

// "TraceRoot", or "DataRoot" when "TraceRoot" cannot be read; nothing when neither gives a
// writable folder.
bool FindRegistryCandidate(const wstring_t& productRoot, wstring_t& folder) {
  yzo::unique_hkey key;
  // KEY_WOW64_32KEY selects the 32-bit registry view whatever the bitness of the process. The
  // temporary key path lives until the end of the full expression, so its pointer is valid for the
  // call.
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, AsWide(GetEnvironmentKeyPath(productRoot)), 0, KEY_READ | KEY_WOW64_32KEY,
                      key.put()) != ERROR_SUCCESS)
    return false;
  wstring_t candidate;
  try {
    candidate = win32_utils::QueryStringValue(key.get(), u"TraceRoot");
  } catch (const std::exception&) {
    try {
      candidate = win32_utils::QueryStringValue(key.get(), u"DataRoot");
    } catch (const std::exception&) {
      return false;
    }
  }
  // A "TraceRoot" that can be read but not written ends this finder without a look at "DataRoot";
  // the search then moves on to the common application data folder.
  if (!IsFolderWritable(candidate)) return false;
  folder = std::move(candidate);
  return true;
}

bool FindCommonAppDataCandidate(wstring_t& folder) {
  try {
    // The module stays loaded until the end of the block, which the function pointer below depends
    // on.
    const yzo::unique_hmodule shfolder(::LoadLibraryA("shfolder.dll"));
    if (!shfolder.get()) return false;
    const auto shGetFolderPath = GetProcAddressAs<SHGetFolderPathWFunction>(shfolder.get(), "SHGetFolderPathW");
    if (!shGetFolderPath) return false;
    wstring_t candidate = GetPathByCSIDL(shGetFolderPath);
    candidate.append(std::u16string_view(kMakerFolder));
    // The folder is not created here. If it does not exist, its descriptor cannot be read and the
    // candidate is refused.
    if (!IsFolderWritable(candidate)) return false;
    folder = std::move(candidate);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool FindTemporaryCandidate(wstring_t& folder) {
  try {
    wstring_t candidate = GetTemporaryFolder();
    // The test for an empty text comes first, since size() - 1 would wrap around on it. One
    // separator is removed: "C:\Work\" becomes "C:\Work".
    if (!candidate.empty() && (candidate[candidate.size() - 1] == u'\\' || candidate[candidate.size() - 1] == u'/'))
      candidate.resize(candidate.size() - 1);
    if (!IsFolderWritable(candidate)) return false;
    folder = std::move(candidate);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

wstring_t GetEnvironmentKeyPath(const wstring_t& productRoot) {
  wstring_t path = productRoot.empty() ? wstring_t(kProductRegistryRoot) : productRoot;
  path.append(std::u16string_view(u"\\environment"));
  return path;
}

yzo::types::vector_t<std::uint8_t> GetFileSecurityDescriptor(const wstring_t& path) {
  yzo::types::vector_t<std::uint8_t> descriptor;
  // The first pass offers an empty buffer and learns the size, and the second normally succeeds.
  // Another pass is needed only if the descriptor grew in between; after the fifth refusal the
  // function throws.
  for (int call = 0; call < kSecurityDescriptorCalls; ++call) {
    DWORD needed = 0;
    if (::GetFileSecurityW(AsWide(path), kSecurityInformation, descriptor.data(), descriptor.size(), &needed))
      return descriptor;
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) ThrowLastError(70);
    descriptor.resize(needed);
  }
  throw yzo::ResultCodeException(kSource, 70, yzo::eBufferTooSmall);
}

// AccessCheck accepts only an impersonation token, and a process token is a primary one. Taking
// the argument by value closes the original when the function ends.
yzo::unique_token DuplicateImpersonationToken(yzo::unique_token primaryToken) {
  yzo::unique_token token;
  if (!::DuplicateToken(primaryToken.get(), SecurityImpersonation, token.put())) ThrowLastError(89);
  return token;
}

yzo::result_t CheckFolderWritable(const wstring_t& path, bool& writable) noexcept {
  return yzo::CallWithBoundary(nullptr, nullptr, [&] {
    const auto descriptor = GetFileSecurityDescriptor(path);
    yzo::unique_token processToken;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_READ | TOKEN_DUPLICATE | TOKEN_IMPERSONATE,
                            processToken.put()))
      ThrowLastError(81);
    const yzo::unique_token token = DuplicateImpersonationToken(std::move(processToken));

    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    // AccessCheck refuses generic rights, so the mask must hold specific ones. FILE_GENERIC_WRITE
    // already does, and the mapping leaves it unchanged.
    DWORD desired = FILE_GENERIC_WRITE;
    ::MapGenericMask(&desired, &mapping);
    alignas(PRIVILEGE_SET) std::uint8_t privileges[kPrivilegeSetSize] = {};
    DWORD privilegesSize = kPrivilegeSetSize;
    DWORD granted = 0;
    BOOL status = FALSE;
    // A FALSE return means that the check itself could not be made. A refused access is a
    // successful call with status FALSE, which gives eOk and writable false.
    if (!::AccessCheck(const_cast<std::uint8_t*>(descriptor.data()), token.get(), desired, &mapping,
                       reinterpret_cast<PPRIVILEGE_SET>(privileges), &privilegesSize, &granted, &status))
      return windows_helpers::LastErrorFailureResult();
    writable = status != FALSE;
    return yzo::eOk;
  });
}

bool IsFolderWritable(const wstring_t& path) noexcept {
  bool writable = false;
  // Folds a failed check into "not writable", so a missing folder and a forbidden one look the
  // same to the finders.
  return CheckFolderWritable(path, writable) == yzo::eOk && writable;
}

wstring_t GetTraceRootFolder(const wstring_t& productRoot) {
  wstring_t folder;
  // The order of the operands is the order of preference, and evaluation stops at the first
  // success. A finder that fails leaves folder untouched.
  if (FindRegistryCandidate(productRoot, folder) || FindCommonAppDataCandidate(folder) ||
      FindTemporaryCandidate(folder))
    return folder;
  ::CreateDirectoryW(reinterpret_cast<const wchar_t*>(kLastResortFolder), nullptr);
  // The result of the creation is not looked at, because it also fails when the folder already
  // exists; this check decides instead.
  if (IsFolderWritable(kLastResortFolder)) return wstring_t(kLastResortFolder);
  throw yzo::ResultCodeException(kSource, 191, yzo::eNotFound, u"could not find a special directory");
}
