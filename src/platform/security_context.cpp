#include "platform/security_context.h"

#include <utility>

#include "platform/proc_address.h"
#include "yzo/exception.h"
#include "yzo/windows_error.h"

namespace {

constexpr char kSource[] = "security_context";
constexpr DWORD kTokenAccess = TOKEN_DUPLICATE | TOKEN_IMPERSONATE | TOKEN_QUERY;

// UnloadUserProfile lives in userenv.dll, which only a held profile needs; no operation of the
// module loads one, so the library is not linked but looked up when a profile is released.
void UnloadProfile(HANDLE token, HANDLE profile) noexcept {
  const yzo::unique_hmodule userenv(::LoadLibraryW(L"userenv.dll"));
  if (!userenv) return;
  using UnloadUserProfileFunction = BOOL(WINAPI*)(HANDLE, HANDLE);
  if (const auto unload = GetProcAddressAs<UnloadUserProfileFunction>(userenv.get(), "UnloadUserProfile"))
    unload(token, profile);
}

}  // namespace

SecurityContext::SecurityContext(SecurityContext&& other) noexcept
    : m_token(std::move(other.m_token)), m_profile(std::exchange(other.m_profile, nullptr)) {}

SecurityContext& SecurityContext::operator=(SecurityContext&& other) noexcept {
  if (this != &other) {
    Reset();
    m_token = std::move(other.m_token);
    m_profile = std::exchange(other.m_profile, nullptr);
  }
  return *this;
}

SecurityContext::~SecurityContext() { Reset(); }

void SecurityContext::Reset() noexcept {
  // The profile goes first: unloading it needs the token.
  if (m_profile) {
    UnloadProfile(m_token.get(), m_profile);
    m_profile = nullptr;
  }
  m_token.reset();
}

yzo::result_t SecurityContext::OpenCurrentThreadToken() noexcept {
  yzo::unique_token token;
  if (!::OpenThreadToken(::GetCurrentThread(), kTokenAccess, TRUE, token.put())) {
    const DWORD error = ::GetLastError();
    return error == ERROR_NO_TOKEN ? yzo::eNotFound : windows_helpers::Win32FailureToResult(error);
  }
  Reset();
  m_token = std::move(token);
  return yzo::eOk;
}

yzo::result_t SecurityContext::Impersonate() const noexcept {
  return ::ImpersonateLoggedOnUser(m_token.get()) ? yzo::eOk : windows_helpers::LastErrorFailureResult();
}

SecurityContext SecurityContext::GetThreadContext() {
  SecurityContext context;
  const yzo::result_t result = context.OpenCurrentThreadToken();
  if (result == yzo::eNotFound) return context;
  if (yzo::Failed(result)) throw yzo::CheckResultFailedException(kSource, 314, result);
  return context;
}

ScopedRevertToSelf::ScopedRevertToSelf() noexcept {
  SecurityContext context;
  if (yzo::Failed(context.OpenCurrentThreadToken())) return;
  // A revert that fails with an error that maps to success counts as done.
  if (::RevertToSelf() || yzo::Win32ErrorToResult(::GetLastError()) == yzo::eOk) m_context = std::move(context);
}

ScopedRevertToSelf::ScopedRevertToSelf(SecurityContext context) noexcept : m_context(std::move(context)) {
  ::RevertToSelf();
}

ScopedRevertToSelf::~ScopedRevertToSelf() {
  if (m_context.HasToken()) m_context.Impersonate();
}
