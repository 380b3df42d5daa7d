/*
 * Issues tokens against stored credentials or a SID and later decides whether a token grants a
 * permission. The CreateToken calls settle the permissions and pass them to Issue, while
 * ValidateToken and CheckPermission both end in Judge. Each token enters its address in the
 * TokenBook when constructed and removes it when destroyed, and Judge accepts only addresses found
 * there. The book has its own mutex, and no method holds it together with m_mutex, so the two need
 * no locking order.
 */
#include "host/product/authorization_service.h"

#include <windows.h>
#include <sddl.h>

#include "yzo/boundary.h"
#include "yzo/unique_any.h"

namespace refhost {

// The live tokens of one service, by address; a token leaves the book when it goes.
struct TokenBook {
  // Guards live, and also keeps a listed token from finishing its destructor while Judge or
  // ExpireTokens uses it.
  std::mutex mutex;
  std::set<const IAuthorizationToken*> live;
};

namespace {

std::u16string SidText(const std::vector<std::uint8_t>& sid) {
  // ConvertSidToStringSidW allocates the text with LocalAlloc, so it must be freed with LocalFree.
  // The cast to char16_t below relies on wchar_t being 16 bits on Windows.
  yzo::unique_hlocal_ptr<wchar_t> text;
  if (!::ConvertSidToStringSidW(const_cast<std::uint8_t*>(sid.data()), text.put())) return u"";
  return std::u16string(reinterpret_cast<const char16_t*>(text.get()));
}

bool IsImpersonating() {
  yzo::unique_token token;
  // TRUE checks access against the process rather than the impersonated user, who may lack the
  // right to open the token. Without impersonation the thread has no token and the call fails; any
  // other failure also counts as not impersonating.
  return ::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.put()) != FALSE;
}

}  // namespace

AuthorizationToken::AuthorizationToken(std::shared_ptr<TokenBook> book, Kind kind, std::u16string account,
                                       std::set<std::uint32_t> permissions)
    : m_book(std::move(book)), m_kind(kind), m_account(std::move(account)), m_permissions(std::move(permissions)) {
  const std::lock_guard<std::mutex> lock(m_book->mutex);
  m_book->live.insert(this);
}

AuthorizationToken::~AuthorizationToken() {
  // The shared_ptr keeps the book alive for a token that outlives its service.
  const std::lock_guard<std::mutex> lock(m_book->mutex);
  m_book->live.erase(this);
}

bool AuthorizationToken::Grants(std::uint32_t permission) const {
  // kAllPermissions in the set matches every request: {0xFFFFFFFF} grants 7, while {3, 5} grants 5
  // but not 7.
  return m_permissions.count(AuthorizationService::kAllPermissions) != 0 || m_permissions.count(permission) != 0;
}

AuthorizationService::AuthorizationService() : m_book(std::make_shared<TokenBook>()) {}

AuthorizationService::~AuthorizationService() = default;

void AuthorizationService::AddAccount(std::u16string login, std::u16string password,
                                      std::set<std::uint32_t> permissions) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  // An existing login is overwritten, password and permissions together; tokens already issued
  // keep the permissions they were made with.
  m_accounts[std::move(login)] = {std::move(password), std::move(permissions)};
}

void AuthorizationService::SetMasterPassword(std::u16string password) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_masterPassword = std::move(password);
}

void AuthorizationService::SetUserTokenPermissions(std::set<std::uint32_t> permissions) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_userTokenPermissions = std::move(permissions);
}

void AuthorizationService::SetProtectedMode(bool applies) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_protected = applies;
}

void AuthorizationService::ExpireTokens() {
  const std::lock_guard<std::mutex> lock(m_book->mutex);
  // Only tokens alive now are marked; one issued later starts unexpired. The downcast holds
  // because only the AuthorizationToken constructor inserts into live.
  for (const IAuthorizationToken* token : m_book->live)
    const_cast<AuthorizationToken*>(static_cast<const AuthorizationToken*>(token))->Expire();
}

std::size_t AuthorizationService::LiveTokens() const {
  const std::lock_guard<std::mutex> lock(m_book->mutex);
  return m_book->live.size();
}

std::vector<std::uint8_t> AuthorizationService::LastSid() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastSid;
}

std::uint32_t AuthorizationService::LastTokenParameter() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastTokenParameter;
}

std::vector<bool> AuthorizationService::CheckerImpersonation() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_checkerImpersonation;
}

yzo::result_t AuthorizationService::Issue(AuthorizationToken::Kind kind, std::u16string account,
                                          std::set<std::uint32_t> permissions, IAuthorizationToken** token) {
  // The boundary turns an exception, such as a failed allocation, into a result code. detach hands
  // the new token's reference to the caller, who must release it.
  return yzo::CallWithBoundary(nullptr, nullptr, [&] {
    *token = Make<AuthorizationToken>(m_book, kind, std::move(account), std::move(permissions)).detach();
  });
}

yzo::result_t AuthorizationService::CreateTokenByLoginPassword(const yzo::types::basic_string_t<char16_t>& login,
                                                               const yzo::types::basic_string_t<char16_t>& password,
                                                               IAuthorizationToken** token) {
  if (!token) return yzo::eInvalidArgument;
  *token = nullptr;
  if (const yzo::result_t code = m_failures[Operation::kByLoginPassword].Check()) return code;
  std::set<std::uint32_t> permissions;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_accounts.find(std::u16string(login.view()));
    // An unknown login and a wrong password give the same code, so the caller cannot tell which
    // one was wrong.
    if (it == m_accounts.end() || it->second.password != password.view()) return kAuthorizationRefused;
    permissions = it->second.permissions;
  }
  return Issue(AuthorizationToken::Kind::kLoginPassword, std::u16string(login.view()), std::move(permissions), token);
}

yzo::result_t AuthorizationService::CreateTokenByMasterPassword(
    const yzo::types::basic_string_t<char16_t>& masterPassword, IAuthorizationToken** token) {
  if (!token) return yzo::eInvalidArgument;
  *token = nullptr;
  if (const yzo::result_t code = m_failures[Operation::kByMasterPassword].Check()) return code;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Until a master password is set, each request is refused, even one that passes an empty
    // password.
    if (m_masterPassword.empty() || m_masterPassword != masterPassword.view()) return kAuthorizationRefused;
  }
  return Issue(AuthorizationToken::Kind::kMasterPassword, u"", {kAllPermissions}, token);
}

yzo::result_t AuthorizationService::CreateTokenForUser(const std::uint32_t& parameter,
                                                       const yzo::types::vector_t<std::uint8_t>& sid,
                                                       IAuthorizationToken** token) {
  if (!token) return yzo::eInvalidArgument;
  *token = nullptr;
  if (const yzo::result_t code = m_failures[Operation::kForUser].Check()) return code;
  std::vector<std::uint8_t> bytes(sid.begin(), sid.end());
  // GetLengthSid must equal the byte count: S-1-5-18 has one sub-authority and takes 8 + 4 = 12
  // bytes, so 13 bytes are refused. A refused SID does not reach m_lastSid.
  if (bytes.empty() || !::IsValidSid(bytes.data()) || ::GetLengthSid(bytes.data()) != bytes.size())
    return yzo::eInvalidArgument;
  std::set<std::uint32_t> permissions;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_lastSid = bytes;
    m_lastTokenParameter = parameter;
    permissions = m_userTokenPermissions;
  }
  return Issue(AuthorizationToken::Kind::kUser, SidText(bytes), std::move(permissions), token);
}

yzo::result_t AuthorizationService::Judge(IAuthorizationToken* token, std::uint32_t permission) {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded before the token is looked at, so refused calls count too. A failure forced in
    // ValidateToken or CheckPermission returns earlier and leaves no entry.
    m_checkerImpersonation.push_back(IsImpersonating());
  }
  const std::lock_guard<std::mutex> lock(m_book->mutex);
  // The lookup compares addresses and does not dereference token; the cast below relies on it
  // having succeeded.
  if (!token || m_book->live.count(token) == 0) return yzo::eInvalidArgument;
  const auto* known = static_cast<const AuthorizationToken*>(token);
  // Expiry is tested first, so an expired token answers kTokenExpired even when it also lacks the
  // permission.
  if (known->Expired()) return kTokenExpired;
  return known->Grants(permission) ? yzo::eOk : kAuthorizationRefused;
}

yzo::result_t AuthorizationService::ValidateToken(IAuthorizationToken* token, std::uint32_t permission) {
  if (const yzo::result_t code = m_failures[Operation::kValidate].Check()) return code;
  return Judge(token, permission);
}

yzo::result_t AuthorizationService::CheckPermission(IAuthorizationToken* token, std::uint32_t permission) {
  if (const yzo::result_t code = m_failures[Operation::kCheck].Check()) return code;
  return Judge(token, permission);
}

yzo::result_t AuthorizationService::IsProtectedModeEnabled() {
  if (const yzo::result_t code = m_failures[Operation::kProtectedMode].Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  // The result code itself carries the mode, so eFalse means off, not a failed call.
  return m_protected ? yzo::eOk : yzo::eFalse;
}

}  // namespace refhost
