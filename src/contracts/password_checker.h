#pragma once
// The tray's password checker (offered by the module): credentials are handed to the host's
// token service and the outcome goes to the asking session's trays as events.
//
// Slots are counted from AddRef (0), so the first own operation is slot 3.
#include <cstdint>

#include "contracts/authorization.h"
#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"

namespace product::facade::tray {

struct IPasswordChecker : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xf298a6cb;
  // slots 3 to 8
  virtual yzo::result_t ValidatePasswordByLoginPassword(std::uint32_t requestId,
                                                        const yzo::types::basic_string_t<char16_t>& login,
                                                        const yzo::types::basic_string_t<char16_t>& password,
                                                        const std::uint32_t& permission, bool storeToken) = 0;
  virtual yzo::result_t ValidatePasswordByToken(std::uint32_t callerContext, std::uint32_t requestId,
                                                IAuthorizationToken* token, const std::uint32_t& permission,
                                                bool storeToken) = 0;
  virtual yzo::result_t ValidatePasswordByMasterPassword(std::uint32_t requestId,
                                                         const yzo::types::basic_string_t<char16_t>& masterPassword,
                                                         const std::uint32_t& permission, bool storeToken) = 0;
  virtual yzo::result_t VerifyProtectedMode(std::uint32_t callerContext, std::uint32_t requestId,
                                            const std::uint32_t& permission,
                                            const yzo::types::basic_string_t<char>& taskName) = 0;
  virtual yzo::result_t CreateUserToken(std::uint32_t tokenParameter,
                                        const yzo::types::basic_string_t<char16_t>& userName) = 0;
  virtual yzo::result_t CancelAuthorization(std::uint32_t requestId) = 0;
};

// For callers that name the Windows session themselves.
struct IPasswordSessionChecker : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x8cae1333;
  // slot 3: 0 or 1 from the protected-mode service, or a failure.
  virtual yzo::result_t VerifyProtectedModeBySession(std::uint32_t callerContext, std::uint32_t session,
                                                     std::uint32_t requestId, const std::uint32_t& permission,
                                                     const yzo::types::basic_string_t<char>& taskName) = 0;
};

// The trays' sinks. Their ids are ours.
struct IPasswordCheckerAuthorizationEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x2a6f1c83;
  // slots 3 to 6
  virtual yzo::result_t OnAuthorizationRequired(std::uint32_t callerContext, std::uint32_t requestId,
                                                const std::uint32_t& permission,
                                                const yzo::types::basic_string_t<char>& taskName) = 0;
  virtual yzo::result_t OnStoreToken(IAuthorizationToken* token, bool storeToken) = 0;
  virtual yzo::result_t OnTokenExpired(std::uint32_t callerContext, std::uint32_t requestId,
                                       const std::uint32_t& permission, bool storeToken) = 0;
  virtual yzo::result_t OnUserTokenCreated(IAuthorizationToken* token) = 0;
};

struct IPasswordCheckerResultEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x7d04e5b9;
  // slots 3 to 5
  virtual yzo::result_t OnAuthorizationSucceeded(std::uint32_t requestId) = 0;
  virtual yzo::result_t OnAuthorizationFailed(std::uint32_t requestId) = 0;
  virtual yzo::result_t OnAuthorizationCanceled(std::uint32_t requestId) = 0;
};

struct IPasswordCheckerAuthorizationEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xb4314230;
  // slots 3 and 4: the sink is filed under the subscribing client's session.
  virtual yzo::result_t Subscribe(IPasswordCheckerAuthorizationEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IPasswordCheckerAuthorizationEvents* subscriber) = 0;
};

struct IPasswordCheckerResultEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x443a3a7a;
  // slots 3 and 4, as above.
  virtual yzo::result_t Subscribe(IPasswordCheckerResultEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IPasswordCheckerResultEvents* subscriber) = 0;
};

}  // namespace product::facade::tray
