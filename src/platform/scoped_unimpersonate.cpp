#include "platform/scoped_unimpersonate.h"

#include "yzo/check.h"
#include "yzo/exception.h"
#include "yzo/trace.h"

namespace {

constexpr char kSource[] = "scoped_unimpersonate";

}  // namespace

ScopedUnImpersonate::ScopedUnImpersonate(yzo::ITracer* tracer) {
  if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, m_savedToken.put())) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_SUCCESS && error != ERROR_NO_TOKEN) {
      YZO_TRACE(tracer, yzo::eTraceError) << "ScopedUnImpersonate::ScopedUnImpersonate"
                                          << "\tUnexpected windows error: " << error;
      throw yzo::InvalidResultException(kSource, 27, yzo::Win32ErrorToResult(error));
    }
  }
  if (!::RevertToSelf()) YZO_CHECK_RESULT_AT(kSource, 32, yzo::Win32ErrorToResult(::GetLastError()));
}

ScopedUnImpersonate::~ScopedUnImpersonate() {
  if (m_savedToken) ::SetThreadToken(nullptr, m_savedToken.get());
}
