/*
 * Blocks until one of several handles is signalled and returns its index; an empty list, an
 * abandoned mutex or a failed wait becomes an exception.
 */
#include "yzo/wait.h"

#include <string>

#include "yzo/check.h"
#include "yzo/exception.h"

namespace windows_helpers {
namespace {

constexpr char kSource[] = "wait";

}  // namespace

std::uint32_t WaitForAny(std::span<const HANDLE> handles) {
  if (handles.empty())
    throw yzo::ResultCodeException(kSource, __LINE__, yzo::eInvalidArgument, "empty container handlers for wait");
  const DWORD count = static_cast<DWORD>(handles.size());
  const DWORD wait = ::WaitForMultipleObjects(count, handles.data(), FALSE, INFINITE);
  // With three handles, results 0 to 2 are indexes. If several are signalled, the lowest index
  // wins.
  if (wait < WAIT_OBJECT_0 + count) return wait - WAIT_OBJECT_0;
  // For three handles this is 128 to 130: the mutex's owner ended without releasing it.
  if (wait >= WAIT_ABANDONED_0 && wait < WAIT_ABANDONED_0 + count)
    throw yzo::ResultCodeException(kSource, __LINE__, yzo::eWaitAbandoned, ": result = " + std::to_string(wait));
  YZO_CHECK_WIN32_AT(kSource, __LINE__, wait != WAIT_FAILED, "((DWORD)0xFFFFFFFF) == wait");
  if (wait == WAIT_TIMEOUT) return WAIT_TIMEOUT;
  const std::string text = "fail waiting for handlers: result = " + std::to_string(wait);
  yzo::detail::ThrowCheckFailed(kSource, __LINE__, text.c_str());
}

}  // namespace windows_helpers
