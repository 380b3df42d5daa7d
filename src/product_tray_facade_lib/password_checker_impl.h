#pragma once
// product::facade::tray::PasswordChecker: gets protected operations authorized for the trays. It
// hands the caller's credentials to the host's token service, asks the authorization checker
// about the token and tells the outcome to the trays of the asking session; it never reads,
// keeps or traces a credential.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "contracts/password_checker.h"
#include "product_tray_facade_lib/event_session_dispatcher.h"
#include "yzo/object.h"
#include "yzo/types/vector.h"

namespace product::facade::tray {

using PasswordCheckerAuthorizationEvents =
    EventSessionDispatcher<IPasswordCheckerAuthorizationEventsSubscription, IPasswordCheckerAuthorizationEvents>;
using PasswordCheckerResultEvents =
    EventSessionDispatcher<IPasswordCheckerResultEventsSubscription, IPasswordCheckerResultEvents>;

class PasswordChecker : public yzo::object::Combine<yzo::object::Ifaces<IPasswordChecker, IPasswordSessionChecker>,
                                                    PasswordCheckerAuthorizationEvents, PasswordCheckerResultEvents>,
                        private yzo::ComponentServices {
 public:
  explicit PasswordChecker(yzo::IServiceLocator* locator);

  yzo::result_t ValidatePasswordByLoginPassword(std::uint32_t requestId,
                                                const yzo::types::basic_string_t<char16_t>& login,
                                                const yzo::types::basic_string_t<char16_t>& password,
                                                const std::uint32_t& permission, bool storeToken) override;
  yzo::result_t ValidatePasswordByToken(std::uint32_t callerContext, std::uint32_t requestId,
                                        IAuthorizationToken* token, const std::uint32_t& permission,
                                        bool storeToken) override;
  yzo::result_t ValidatePasswordByMasterPassword(std::uint32_t requestId,
                                                 const yzo::types::basic_string_t<char16_t>& masterPassword,
                                                 const std::uint32_t& permission, bool storeToken) override;
  yzo::result_t VerifyProtectedMode(std::uint32_t callerContext, std::uint32_t requestId,
                                    const std::uint32_t& permission,
                                    const yzo::types::basic_string_t<char>& taskName) override;
  yzo::result_t CreateUserToken(std::uint32_t tokenParameter,
                                const yzo::types::basic_string_t<char16_t>& userName) override;
  yzo::result_t CancelAuthorization(std::uint32_t requestId) override;
  yzo::result_t VerifyProtectedModeBySession(std::uint32_t callerContext, std::uint32_t session,
                                             std::uint32_t requestId, const std::uint32_t& permission,
                                             const yzo::types::basic_string_t<char>& taskName) override;

 private:
  yzo::result_t CheckPermissionByNewCreatedToken(std::uint32_t requestId, IAuthorizationToken* token,
                                                 const std::uint32_t& permission, bool storeToken);
  // body inside the method boundary of context (with a trace scope of that name at Level); when
  // it ends in an exception, OnAuthorizationFailed(requestId) goes to session (none: the caller's)
  // through SafeExecute.
  template <std::uint32_t Level, class F>
  yzo::result_t RunFailingWithEvent(const char* context, std::uint32_t requestId, std::optional<std::uint32_t> session,
                                    F&& body);
  // OnAuthorizationFailed(requestId) to session (none: the caller's).
  void RaiseFailed(std::uint32_t requestId, std::optional<std::uint32_t> session);
  template <class Events, class F>
  void Raise(std::optional<std::uint32_t> session, F&& call);
};

namespace detail {

// LookupAccountNameW's signature, so that tests can stand in for the account database.
using LookupAccountNameFunction = BOOL(WINAPI*)(LPCWSTR system, LPCWSTR account, PSID sid, LPDWORD sidSize,
                                                LPWSTR domain, LPDWORD domainSize, PSID_NAME_USE use);

// The SID of the local account, looked up with lookup and copied byte for byte: at most seven
// calls, growing the domain name as the calls report (0x80000051 when every call asks for more);
// another failure throws its Windows error as a result check failure.
yzo::types::vector_t<std::uint8_t> LookupAccountSid(const std::u16string& userName, LookupAccountNameFunction lookup);

}  // namespace detail

}  // namespace product::facade::tray
