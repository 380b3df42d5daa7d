#pragma once
// The host's authorization services behind one account book: the token service
// (IAuthorizationTokenService, 0xf2286d8a) makes tokens from a login and password or the master
// password that the book knows, or for a Windows account by its SID; the checker
// (IAuthorizationChecker, 0x474be67e) grants a permission to a live token of this service that
// carries it and has not expired; the protected-mode provider (IProtectedModeProvider,
// 0xbc343113) tells whether password protection applies (it does in a new service).
//
// Refused credentials and permissions answer 0x80000045, an expired token 0x8000006a, a token
// that this service did not make (or that is gone) 0x80000046.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "contracts/authorization.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

constexpr yzo::result_t kAuthorizationRefused = yzo::eAccessDenied;
constexpr yzo::result_t kTokenExpired = yzo::eInvalidState;

struct TokenBook;

class AuthorizationToken final : public HostObject<IAuthorizationToken> {
 public:
  enum class Kind { kLoginPassword, kMasterPassword, kUser };

  AuthorizationToken(std::shared_ptr<TokenBook> book, Kind kind, std::u16string account,
                     std::set<std::uint32_t> permissions);

  Kind kind() const noexcept { return m_kind; }
  // The login, or the SID of a user token as its string form.
  const std::u16string& account() const noexcept { return m_account; }
  bool Grants(std::uint32_t permission) const;
  bool Expired() const noexcept { return m_expired.load(); }
  void Expire() noexcept { m_expired = true; }

 private:
  ~AuthorizationToken() override;

  std::shared_ptr<TokenBook> m_book;
  const Kind m_kind;
  const std::u16string m_account;
  const std::set<std::uint32_t> m_permissions;
  std::atomic<bool> m_expired{false};
};

class AuthorizationService final
    : public HostObject<IAuthorizationTokenService, IAuthorizationChecker, IProtectedModeProvider> {
 public:
  enum class Operation { kByLoginPassword, kByMasterPassword, kForUser, kValidate, kCheck, kProtectedMode };
  // The master password's tokens carry every permission.
  static constexpr std::uint32_t kAllPermissions = 0xFFFFFFFF;

  AuthorizationService();

  void AddAccount(std::u16string login, std::u16string password, std::set<std::uint32_t> permissions);
  void SetMasterPassword(std::u16string password);
  // What the tokens made for a Windows account carry.
  void SetUserTokenPermissions(std::set<std::uint32_t> permissions);
  void SetProtectedMode(bool applies);
  // Every live token of the service expires.
  void ExpireTokens();
  // Tokens of the service not released yet.
  std::size_t LiveTokens() const;
  // The SID bytes and parameter of the last user token asked for.
  std::vector<std::uint8_t> LastSid() const;
  std::uint32_t LastTokenParameter() const;
  // For each checker call, in order: whether the calling thread impersonated at the time.
  std::vector<bool> CheckerImpersonation() const;
  FailurePoints<Operation>& failures() noexcept { return m_failures; }

  yzo::result_t CreateTokenByLoginPassword(const yzo::types::basic_string_t<char16_t>& login,
                                           const yzo::types::basic_string_t<char16_t>& password,
                                           IAuthorizationToken** token) override;
  yzo::result_t CreateTokenByMasterPassword(const yzo::types::basic_string_t<char16_t>& masterPassword,
                                            IAuthorizationToken** token) override;
  // A SID that is not valid or not exactly as long as the bytes answers 0x80000046.
  yzo::result_t CreateTokenForUser(const std::uint32_t& parameter, const yzo::types::vector_t<std::uint8_t>& sid,
                                   IAuthorizationToken** token) override;
  yzo::result_t ValidateToken(IAuthorizationToken* token, std::uint32_t permission) override;
  yzo::result_t CheckPermission(IAuthorizationToken* token, std::uint32_t permission) override;
  yzo::result_t IsProtectedModeEnabled() override;

 private:
  struct Account {
    std::u16string password;
    std::set<std::uint32_t> permissions;
  };

  ~AuthorizationService() override;
  yzo::result_t Issue(AuthorizationToken::Kind kind, std::u16string account, std::set<std::uint32_t> permissions,
                      IAuthorizationToken** token);
  yzo::result_t Judge(IAuthorizationToken* token, std::uint32_t permission);

  std::shared_ptr<TokenBook> m_book;
  mutable std::mutex m_mutex;
  std::map<std::u16string, Account> m_accounts;
  std::u16string m_masterPassword;
  std::set<std::uint32_t> m_userTokenPermissions;
  bool m_protected = true;
  std::vector<std::uint8_t> m_lastSid;
  std::uint32_t m_lastTokenParameter = 0;
  std::vector<bool> m_checkerImpersonation;
  FailurePoints<Operation> m_failures;
};

}  // namespace refhost
