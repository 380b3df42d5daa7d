/*
 * Decides whether a protected operation may go on and announces the answer as events that carry
 * the caller's request id. VerifyProtectedMode and VerifyProtectedModeBySession either report
 * success at once or raise OnAuthorizationRequired. The login and master password methods turn a
 * credential into a token and pass it to CheckPermissionByNewCreatedToken, while
 * ValidatePasswordByToken checks a token that already exists. No list of open requests is kept
 * here, so the request id is all that links a question to its answer. The methods return result
 * codes, and exceptions are turned into codes at each method's boundary.
 */
#include "product_tray_facade_lib/password_checker_impl.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/scoped_unimpersonate.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"
#include "yzo/windows_error.h"

namespace product::facade::tray {
namespace {

// Goes into the checks together with a kLine number, so a failure is reported under that fixed
// pair wherever the check stands in the text.
constexpr char kSource[] = "password_checker_impl";
// Lines of the checks under the fixed source name.
constexpr std::uint32_t kLineFailedEvent = 46;
constexpr std::uint32_t kLineLoginPasswordToken = 97;
constexpr std::uint32_t kLineMasterPasswordToken = 113;
constexpr std::uint32_t kLineProtectedMode = 162;
constexpr std::uint32_t kLineEmptyUserName = 196;
constexpr std::uint32_t kLineLookupRetries = 209;
constexpr std::uint32_t kLineLookupAccount = 213;
constexpr std::uint32_t kLineInvalidSid = 218;
constexpr std::uint32_t kLineCopySid = 220;
constexpr std::uint32_t kLineUserToken = 226;

// These names serve twice: as the context of a method's boundary and, in some methods, as the
// prefix of its own trace lines.
constexpr char kSafeExecute[] = "product::facade::tray::SafeExecute: ";
constexpr char kCheckPermission[] = "product::facade::tray::PasswordChecker::CheckPermissionByNewCreatedToken: ";
constexpr char kByLoginPassword[] = "product::facade::tray::PasswordChecker::ValidatePasswordByLoginPassword: ";
constexpr char kByMasterPassword[] = "product::facade::tray::PasswordChecker::ValidatePasswordByMasterPassword: ";
constexpr char kByToken[] = "product::facade::tray::PasswordChecker::ValidatePasswordByToken: ";
constexpr char kVerifyProtectedMode[] = "product::facade::tray::PasswordChecker::VerifyProtectedMode: ";
constexpr char kVerifyBySession[] = "product::facade::tray::PasswordChecker::VerifyProtectedModeBySession: ";
constexpr char kCancelAuthorization[] = "product::facade::tray::PasswordChecker::CancelAuthorization: ";
constexpr char kCreateUserToken[] = "product::facade::tray::PasswordChecker::CreateUserToken: ";

// A task that needs no password, whatever the protected mode says.
constexpr char kActiveDisinfect[] = "Active_Disinfect";
constexpr yzo::result_t kOperationCancelled = 0x80000051;
constexpr std::uint32_t kLookupRetries = 6;

// Runs function; an exception of it is traced and becomes its result, so that delivering a
// failure event never lets one escape.
template <class F>
yzo::result_t SafeExecute(yzo::ITracer* tracer, F&& function) noexcept {
  return yzo::CallWithBoundary(tracer, kSafeExecute, function);
}

}  // namespace

namespace detail {

yzo::types::vector_t<std::uint8_t> LookupAccountSid(const std::u16string& userName, LookupAccountNameFunction lookup) {
  // The buffer has the largest size a SID can have, so only the domain text has to grow between
  // calls.
  BYTE sid[SECURITY_MAX_SID_SIZE];
  // Both sizes start at 0, so the first call normally fails with ERROR_INSUFFICIENT_BUFFER and
  // reports what it needs. If it asks for 28 bytes and 8 characters, the domain is resized to 7
  // plus its terminating zero, and the second call passes 28 and 8.
  DWORD sidSize = 0;
  DWORD domainSize = 0;
  std::u16string domain;
  SID_NAME_USE use = SidTypeUnknown;
  for (std::uint32_t retries = 0;; ++retries) {
    if (lookup(nullptr, reinterpret_cast<LPCWSTR>(userName.c_str()), sid, &sidSize,
               reinterpret_cast<LPWSTR>(domain.data()), &domainSize, &use))
      break;
    // Read straight after the failed lookup, before another call can overwrite the thread's last
    // error.
    const DWORD error = ::GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER)
      YZO_CHECK_RESULT_AT(kSource, kLineLookupAccount, windows_helpers::Win32FailureToResult(error));
    // Tested after a failed call: failures with retries at 0 to 5 lead to another try, and the
    // seventh call, with retries at 6, ends the loop. Without this limit a lookup that keeps
    // asking for more would never return.
    if (retries == kLookupRetries) YZO_CHECK_RESULT_AT(kSource, kLineLookupRetries, kOperationCancelled);
    // The reported size counts the terminating zero, which the text keeps beyond its size.
    if (domainSize > 0) domain.resize(domainSize - 1);
    // No SID is larger than the buffer: a larger size asked for is not handed on.
    sidSize = std::min<DWORD>(sidSize, sizeof(sid));
  }
  // Must come before GetLengthSid, whose answer is undefined for an invalid SID.
  if (!::IsValidSid(sid)) YZO_CHECK_RESULT_AT(kSource, kLineInvalidSid, yzo::eInvalidArgument);
  const DWORD length = ::GetLengthSid(sid);
  // Sized by the SID's own length rather than by the buffer, so the result has no unused bytes at
  // its end.
  yzo::types::vector_t<std::uint8_t> bytes(length, 0);
  if (!::CopySid(length, bytes.data(), sid))
    YZO_CHECK_RESULT_AT(kSource, kLineCopySid, windows_helpers::LastErrorFailureResult());
  return bytes;
}

}  // namespace detail

PasswordChecker::PasswordChecker(yzo::IServiceLocator* locator) : yzo::ComponentServices(locator) {}

// Without a session the dispatcher's own Raise chooses the receivers; with one, the sinks of
// exactly that session are walked. A call that throws ends the walk, and the exception goes on to
// the caller.
template <class Events, class F>
void PasswordChecker::Raise(std::optional<std::uint32_t> session, F&& call) {
  if (!session) {
    Events::Raise(call);
    return;
  }
  auto sinks = Events::CreateEnumerator(*session);
  while (sinks.MoveNext()) call(sinks.Current());
}

void PasswordChecker::RaiseFailed(std::uint32_t requestId, std::optional<std::uint32_t> session) {
  Raise<PasswordCheckerResultEvents>(
      session, [requestId](IPasswordCheckerResultEvents* sink) { sink->OnAuthorizationFailed(requestId); });
}

template <std::uint32_t Level, class F>
yzo::result_t PasswordChecker::RunFailingWithEvent(const char* context, std::uint32_t requestId,
                                                   std::optional<std::uint32_t> session, F&& body) {
  // Tells a returned failure from a thrown one, since both come back as a failed r. A body that
  // returns a failure has already announced it. When a login is denied, the inner
  // CheckPermissionByNewCreatedToken raises OnAuthorizationFailed and returns the code; the outer
  // body then ends normally, so the event is not raised a second time.
  bool ranThrough = false;
  const yzo::result_t r = yzo::CallWithBoundary<Level>(m_tracer.get(), context, [&] {
    const yzo::result_t result = body();
    ranThrough = true;
    return result;
  });
  if (ranThrough) return r;
  const yzo::result_t delivered = SafeExecute(m_tracer.get(), [&] { RaiseFailed(requestId, session); });
  if (yzo::Failed(delivered)) {
    YZO_TRACE(m_tracer, yzo::eTraceError)
        << yzo::CheckSite{kSource, kLineFailedEvent, "SafeExecute(GetTracer(), raiseFailed)", "YZO_SUCCEEDED(_result)"}
        << "result = " << yzo::trace::hex32(delivered);
    // When even the failure event cannot be delivered, the caller gets the delivery error instead
    // of the body's own error, as nobody may have heard of the failure.
    return delivered;
  }
  return r;
}

// Second half of both password methods. The outcome is told twice, by event and by the returned
// code, and the token is offered for storing only after the permission check has succeeded.
yzo::result_t PasswordChecker::CheckPermissionByNewCreatedToken(std::uint32_t requestId, IAuthorizationToken* token,
                                                                const std::uint32_t& permission, bool storeToken) {
  return RunFailingWithEvent<yzo::eTraceInfo>(kCheckPermission, requestId, std::nullopt, [&] {
    const auto checker = yzo::GetInterface<IAuthorizationChecker>(m_locator.get());
    yzo::result_t r = yzo::eOk;
    {
      // Only the checker is called inside this scope. Restore() comes before any event is raised,
      // also when the check returns a failure code, which is why r is declared outside the block.
      ScopedUnImpersonate unimpersonated(m_tracer.get());
      r = checker->CheckPermission(token, permission);
      unimpersonated.Restore();
    }
    if (yzo::Failed(r)) {
      YZO_TRACE(m_tracer, yzo::eTraceWarning) << kCheckPermission << "Authorization Request Failed";
      // The failure is returned and not thrown, so RunFailingWithEvent stays silent and the event
      // has to be raised here.
      RaiseFailed(requestId, std::nullopt);
      return r;
    }
    if (storeToken) {
      YZO_TRACE(m_tracer, yzo::eTraceInfo) << kCheckPermission << "Store token for current session";
      // Raised before OnAuthorizationSucceeded, so the sinks are offered the token before they
      // hear that the request went through. The pointer is borrowed from the calling method's
      // smart pointer; a sink that keeps the token needs its own reference.
      Raise<PasswordCheckerAuthorizationEvents>(
          std::nullopt, [&](IPasswordCheckerAuthorizationEvents* sink) { sink->OnStoreToken(token, storeToken); });
    }
    Raise<PasswordCheckerResultEvents>(
        std::nullopt, [&](IPasswordCheckerResultEvents* sink) { sink->OnAuthorizationSucceeded(requestId); });
    return r;
  });
}

yzo::result_t PasswordChecker::ValidatePasswordByLoginPassword(std::uint32_t requestId,
                                                               const yzo::types::basic_string_t<char16_t>& login,
                                                               const yzo::types::basic_string_t<char16_t>& password,
                                                               const std::uint32_t& permission, bool storeToken) {
  return RunFailingWithEvent<yzo::eTraceInfo>(kByLoginPassword, requestId, std::nullopt, [&] {
    const auto tokens = yzo::GetInterface<IAuthorizationTokenService>(m_locator.get());
    yzo::intrusive_ptr<IAuthorizationToken> token;
    // A refused credential throws here, and the wrapper turns that into OnAuthorizationFailed.
    // Once a token exists, the nested call announces the outcome itself.
    YZO_CHECK_RESULT_AT(kSource, kLineLoginPasswordToken,
                        tokens->CreateTokenByLoginPassword(login, password, token.put()));
    return CheckPermissionByNewCreatedToken(requestId, token.get(), permission, storeToken);
  });
}

// Same path as the login variant, but the token is made from the master password alone, with no
// account name.
yzo::result_t PasswordChecker::ValidatePasswordByMasterPassword(
    std::uint32_t requestId, const yzo::types::basic_string_t<char16_t>& masterPassword,
    const std::uint32_t& permission, bool storeToken) {
  return RunFailingWithEvent<yzo::eTraceInfo>(kByMasterPassword, requestId, std::nullopt, [&] {
    const auto tokens = yzo::GetInterface<IAuthorizationTokenService>(m_locator.get());
    yzo::intrusive_ptr<IAuthorizationToken> token;
    YZO_CHECK_RESULT_AT(kSource, kLineMasterPasswordToken,
                        tokens->CreateTokenByMasterPassword(masterPassword, token.put()));
    return CheckPermissionByNewCreatedToken(requestId, token.get(), permission, storeToken);
  });
}

// Uses the plain boundary: an exception raises no OnAuthorizationFailed here, and only the
// returned code tells of it. storeToken is not acted on, just handed on with OnTokenExpired.
yzo::result_t PasswordChecker::ValidatePasswordByToken(std::uint32_t callerContext, std::uint32_t requestId,
                                                       IAuthorizationToken* token, const std::uint32_t& permission,
                                                       bool storeToken) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kByToken, [&] {
    const auto checker = yzo::GetInterface<IAuthorizationChecker>(m_locator.get());
    yzo::result_t r = yzo::eOk;
    {
      ScopedUnImpersonate unimpersonated(m_tracer.get());
      r = checker->ValidateToken(token, permission);
      unimpersonated.Restore();
    }
    if (yzo::Failed(r)) {
      YZO_TRACE(m_tracer, yzo::eTraceInfo) << kByToken << "Curren Token Expired or not valid";
      Raise<PasswordCheckerAuthorizationEvents>(std::nullopt, [&](IPasswordCheckerAuthorizationEvents* sink) {
        // Carries the caller's context, request id, permission and store flag, so a listener can
        // ask for new credentials under the same request.
        sink->OnTokenExpired(callerContext, requestId, permission, storeToken);
      });
      return r;
    }
    Raise<PasswordCheckerResultEvents>(
        std::nullopt, [&](IPasswordCheckerResultEvents* sink) { sink->OnAuthorizationSucceeded(requestId); });
    return r;
  });
}

yzo::result_t PasswordChecker::VerifyProtectedMode(std::uint32_t callerContext, std::uint32_t requestId,
                                                   const std::uint32_t& permission,
                                                   const yzo::types::basic_string_t<char>& taskName) {
  return RunFailingWithEvent<yzo::eTraceDebug>(kVerifyProtectedMode, requestId, std::nullopt, [&] {
    // The nested call raises its own failure event and returns a code. The event of this outer
    // wrapper is left for what throws before that, such as finding the client's session.
    return static_cast<IPasswordSessionChecker*>(this)->VerifyProtectedModeBySession(
        callerContext, SessionInfoUtils::GetClientSessionId(), requestId, permission, taskName);
  });
}

yzo::result_t PasswordChecker::VerifyProtectedModeBySession(std::uint32_t callerContext, std::uint32_t session,
                                                            std::uint32_t requestId, const std::uint32_t& permission,
                                                            const yzo::types::basic_string_t<char>& taskName) {
  // The scope's name carries the session; built without allocating, before the boundary.
  char name[sizeof(kVerifyBySession) + 32];
  // The 32 extra bytes are enough: "user session:" takes 13 characters and the largest 32-bit
  // number 10, while sizeof already counts the terminating zero.
  std::snprintf(name, sizeof(name), "%suser session:%lu", kVerifyBySession, static_cast<unsigned long>(session));
  return RunFailingWithEvent<yzo::eTraceInfo>(name, requestId, session, [&] {
    const auto provider = yzo::GetInterface<IProtectedModeProvider>(m_locator.get());
    // Three outcomes in one code: a failure throws at the check below and becomes
    // OnAuthorizationFailed, eFalse means the protected mode is off, and another success code
    // means it is on.
    const yzo::result_t r = provider->IsProtectedModeEnabled();
    YZO_CHECK_RESULT_AT(kSource, kLineProtectedMode, r);
    // The event tells whether a password is needed, the result whether the mode is on. For
    // Active_Disinfect with the mode on, the sinks hear of success while the caller still gets the
    // code for "on".
    if (r == yzo::eFalse || taskName == kActiveDisinfect)
      Raise<PasswordCheckerResultEvents>(
          session, [&](IPasswordCheckerResultEvents* sink) { sink->OnAuthorizationSucceeded(requestId); });
    else
      Raise<PasswordCheckerAuthorizationEvents>(session, [&](IPasswordCheckerAuthorizationEvents* sink) {
        sink->OnAuthorizationRequired(callerContext, requestId, permission, taskName);
      });
    return r;
  });
}

// Only announces the cancellation: the request id is passed on without checking that such a
// request is open.
yzo::result_t PasswordChecker::CancelAuthorization(std::uint32_t requestId) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kCancelAuthorization, [&] {
    Raise<PasswordCheckerResultEvents>(
        std::nullopt, [&](IPasswordCheckerResultEvents* sink) { sink->OnAuthorizationCanceled(requestId); });
  });
}

// There is no request id and no failure event, so a failure shows only in the returned code. The
// token itself is handed out through OnUserTokenCreated alone.
yzo::result_t PasswordChecker::CreateUserToken(std::uint32_t tokenParameter,
                                               const yzo::types::basic_string_t<char16_t>& userName) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kCreateUserToken, [&] {
    if (userName.empty()) YZO_CHECK_RESULT_AT(kSource, kLineEmptyUserName, yzo::eInvalidArgument);
    // The token service takes the account as SID bytes, so the name is resolved first; an unknown
    // name throws here, before the service is asked.
    const yzo::types::vector_t<std::uint8_t> sid =
        detail::LookupAccountSid(std::u16string(userName.view()), &::LookupAccountNameW);
    const auto tokens = yzo::GetInterface<IAuthorizationTokenService>(m_locator.get());
    yzo::intrusive_ptr<IAuthorizationToken> token;
    YZO_CHECK_RESULT_AT(kSource, kLineUserToken, tokens->CreateTokenForUser(tokenParameter, sid, token.put()));
    Raise<PasswordCheckerAuthorizationEvents>(
        std::nullopt, [&](IPasswordCheckerAuthorizationEvents* sink) { sink->OnUserTokenCreated(token.get()); });
  });
}

}  // namespace product::facade::tray
