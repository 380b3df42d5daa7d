/*
 * Takes the impersonation token off the calling thread for the life of an object, then sets it
 * again through SetSavedToken, called either by Restore, which throws on failure, or by the
 * destructor, which cannot.
 */
#include "platform/scoped_unimpersonate.h"

#include "yzo/check.h"
#include "yzo/exception.h"
#include "yzo/trace.h"

namespace {

constexpr char kSource[] = "scoped_unimpersonate";

}  // namespace

ScopedUnImpersonate::ScopedUnImpersonate(yzo::ITracer* tracer) : m_tracer(tracer) {
  if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, m_savedToken.put())) {
    const DWORD error = ::GetLastError();
    // ERROR_NO_TOKEN means the thread does not impersonate: m_savedToken stays empty and restoring
    // does nothing.
    if (error != ERROR_SUCCESS && error != ERROR_NO_TOKEN) {
      YZO_TRACE(tracer, yzo::eTraceError) << "ScopedUnImpersonate::ScopedUnImpersonate"
                                          << "\tUnexpected windows error: " << error;
      throw yzo::InvalidResultException(kSource, 27, yzo::Win32ErrorToResult(error));
    }
  }
  // The token has to be opened before this, since a reverted thread has none left to open.
  if (!::RevertToSelf()) YZO_CHECK_RESULT_AT(kSource, 32, yzo::Win32ErrorToResult(::GetLastError()));
}

bool ScopedUnImpersonate::SetSavedToken() noexcept {
  // Released first, so a second call finds no token and answers true, even after a failed one.
  const yzo::unique_token token(m_savedToken.release());
  if (!token || ::SetThreadToken(nullptr, token.get())) return true;
  const DWORD error = ::GetLastError();
  YZO_TRACE(m_tracer, yzo::eTraceError) << "ScopedUnImpersonate::Restore"
                                        << "\tUnexpected windows error: " << error;
  ::SetLastError(error);
  return false;
}

void ScopedUnImpersonate::Restore() {
  YZO_CHECK_WIN32_AT(kSource, 41, SetSavedToken(), "SetThreadToken(nullptr, savedToken)");
}

ScopedUnImpersonate::~ScopedUnImpersonate() { static_cast<void>(SetSavedToken()); }
