/*
 * Reads folder paths from Windows into strings. GetPathByCSIDL makes one call with a buffer of the
 * largest size, while GetPathByFunction retries with the size the function asks for.
 * GetTemporaryFolder runs GetTempPathW through the latter and turns a failure code into an
 * exception.
 */
#include "common/filesystem.h"

#include <shlobj.h>

#include <new>

#include "yzo/check.h"
#include "yzo/types/vector.h"
#include "yzo/windows_error.h"

namespace {

constexpr char kSource[] = "filesystem";
// SHGetFolderPathW writes at most this many characters.
constexpr std::uint32_t kFolderPathCapacity = 32767;
constexpr std::uint32_t kPathFunctionCalls = 5;

}  // namespace

yzo::types::basic_string_t<char16_t> GetPathByCSIDL(SHGetFolderPathWFunction shGetFolderPath) {
  yzo::types::vector_t<wchar_t> buffer(kFolderPathCapacity, L'\0');
  const HRESULT hr = shGetFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer.data());
  const auto result = static_cast<yzo::result_t>(hr);
  if (yzo::Failed(result))
    throw yzo::CheckResultFailedException(kSource, 105, result) << "GetPathByCSIDL"
                                                                << " failed ";
  // Guarantees a terminator inside the buffer, so the string constructor below cannot run past its
  // end.
  buffer[kFolderPathCapacity - 1] = L'\0';
  return yzo::types::basic_string_t<char16_t>(reinterpret_cast<const char16_t*>(buffer.data()));
}

yzo::result_t GetPathByFunction(PathFunction function, yzo::types::basic_string_t<char16_t>& out) noexcept {
  DWORD size = MAX_PATH;
  for (std::uint32_t call = 0; call < kPathFunctionCalls; ++call) {
    // Each round works in its own buffer, so out stays untouched until the swap on success.
    yzo::types::basic_string_t<char16_t> buffer(out.get_allocator());
    try {
      buffer.resize(size);
    } catch (const std::bad_alloc&) {
      return yzo::eOutOfMemory;
    } catch (...) {
      return yzo::eUnspecified;
    }
    const DWORD length = function(size, reinterpret_cast<LPWSTR>(buffer.data()));
    if (length == 0) return windows_helpers::LastErrorFailureResult();
    if (length <= size) {
      buffer.resize(length);
      out.swap(buffer);
      return yzo::eOk;
    }
    // The function answered with the size it needs: 300 against a buffer of 260 makes the next
    // round use 300.
    size = length;
  }
  // Every call asked for more: reporting success would hand back a text that was never read.
  return yzo::eBufferTooSmall;
}

yzo::types::basic_string_t<char16_t> GetTemporaryFolder() {
  yzo::types::basic_string_t<char16_t> folder;
  YZO_CHECK_RESULT_AT(kSource, 254, GetPathByFunction(::GetTempPathW, folder));
  return folder;
}
