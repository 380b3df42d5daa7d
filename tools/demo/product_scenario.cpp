/*
 * Runs the module's product information class and its password checker through the host and prints
 * each answer. RunProduct calls the two parts in turn, adds up their failure counts and reduces
 * the sum to 0 or 1. The password part prepares the host's authorization service first, then sends
 * its requests in a fixed order as a tray of session 2. Ask compares each result with the expected
 * one, prints the events the tray has recorded and empties the tray for the next request. The
 * order matters because one request leaves the token that later ones use.
 */
#include <windows.h>

#include <cstdio>
#include <string>

#include "contracts/password_checker.h"
#include "contracts/product_information.h"
#include "host/product/trays.h"
#include "host/windows/rpc_simulation.h"
#include "scenario.h"

namespace demo {

namespace {

using namespace product::facade::tray;
using refhost::rpc::SimulatedCall;

constexpr yzo::clsid_t kProductInformation = 0x05ef9cba, kPasswordChecker = 0xef6c741b;
// A client of a user's session; the host runs in its own.
constexpr DWORD kTrayPid = 65002;
// Granted to the account and asked for in each check, so the wrong password is refused for the
// password and not for a lacking permission.
constexpr std::uint32_t kPermission = 0x20;

// Splits the 64-bit tick count into the low and high halves that FILETIME wants and converts it
// without a time zone shift. Zero ticks give "1601-01-01 00:00:00 UTC".
std::string FileTimeText(std::uint64_t ticks) {
  FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{};
  // The conversion refuses values with the top bit set; the raw number is printed then, so the
  // value still shows.
  if (!::FileTimeToSystemTime(&time, &utc)) return std::to_string(ticks);
  char text[32];
  // With a four-digit year this takes 23 characters and the terminating null, which fits in the
  // 32.
  std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u UTC", utc.wYear, utc.wMonth, utc.wDay, utc.wHour,
                utc.wMinute, utc.wSecond);
  return text;
}

int RunInformation(Context& context) {
  // Done before the manager is created, so that Get below already runs with the statistics
  // connected.
  context.host.administrationStatistics().Connect();
  yzo::result_t r = 0;
  const auto information = CreateObject<IProductInformation>(context, kProductInformation, r);
  std::printf("  ProductInformationManager: %s\n", ResultText(r).c_str());
  if (!information) return 1;
  ProductInfo info;
  // The fields are printed whatever Get returns; only the return value at the end tells success
  // from failure.
  r = information->Get(info);
  std::printf("  Get: %s\n", ResultText(r).c_str());
  std::printf("    product version:   %s\n", ToUtf8(info.productVersion.view()).c_str());
  std::printf("    bases date:        %s\n", FileTimeText(info.basesDate).c_str());
  std::printf("    operating system:  %s\n", ToUtf8(info.osVersion.view()).c_str());
  std::printf("    server:            %s\n", ToUtf8(info.serverName.view()).c_str());
  std::printf("    host path:         %s\n", ToUtf8(info.hostFullPath.view()).c_str());
  std::printf("    policy:            %s (%s), applied %s\n", ToUtf8(info.policyName.view()).c_str(),
              ToUtf8(info.policyProfiles.view()).c_str(), FileTimeText(info.policyTimeStamp).c_str());
  std::printf("    last synchronized: %s\n", FileTimeText(info.hostLastSync).c_str());
  return r == 0 ? 0 : 1;
}

// One request of the tray and what the tray heard of it.
int Ask(refhost::PasswordTray& tray, const char* what, yzo::result_t r, yzo::result_t expected) {
  std::printf("  %s: %s%s\n", what, ResultText(r).c_str(), r == expected ? "" : " UNEXPECTED");
  for (const std::string& event : tray.Events()) std::printf("    tray: %s\n", event.c_str());
  // Without this the next request would print the events of this one as its own.
  tray.Clear();
  return r == expected ? 0 : 1;
}

int RunPasswordCheck(Context& context) {
  refhost::AuthorizationService& authorization = context.host.authorization();
  authorization.AddAccount(u"operator", u"Tr0ub4dor&3", {kPermission});
  authorization.SetMasterPassword(u"correct horse battery staple");
  // Must come before the simulated call below, which names the same process id.
  refhost::rpc::SetSession(kTrayPid, 2);
  yzo::result_t r = 0;
  int failures = 0;
  // Made outside the block, so the tray outlives the checker and both subscription references,
  // which are released at the block's end.
  const auto tray = refhost::Make<refhost::PasswordTray>();
  {
    const auto checker = CreateObject<IPasswordChecker>(context, kPasswordChecker, r);
    std::printf("  PasswordChecker: %s\n", ResultText(r).c_str());
    if (!checker) return 1;
    // Lives to the end of the block and so covers the subscriptions, the requests and the
    // unsubscriptions alike.
    SimulatedCall call(kTrayPid);
    const auto authorizationEvents = yzo::QueryAs<IPasswordCheckerAuthorizationEventsSubscription>(checker.get());
    const auto resultEvents = yzo::QueryAs<IPasswordCheckerResultEventsSubscription>(checker.get());
    authorizationEvents->Subscribe(tray.get());
    resultEvents->Subscribe(tray.get());
    std::printf("  a tray of session 2 subscribed\n");

    const yzo::types::wstring_t login(u"operator");
    // The checker call is an argument of Ask, so it has returned before Ask starts to read the
    // tray's events.
    failures += Ask(*tray, "VerifyProtectedMode(task Scan)",
                    checker->VerifyProtectedMode(1, 10, kPermission, yzo::types::string_t("Scan")), 0);
    // A refusal is the right outcome here: kAuthorizationRefused adds nothing to failures, while a
    // result of 0 adds one.
    failures +=
        Ask(*tray, "ValidatePasswordByLoginPassword(the wrong password)",
            checker->ValidatePasswordByLoginPassword(10, login, yzo::types::wstring_t(u"guess"), kPermission, false),
            refhost::kAuthorizationRefused);
    failures += Ask(
        *tray, "ValidatePasswordByLoginPassword(the right password, keep the token)",
        checker->ValidatePasswordByLoginPassword(10, login, yzo::types::wstring_t(u"Tr0ub4dor&3"), kPermission, true),
        0);
    // A local list, so the same token can be used before and after it expires. It is read only
    // after the request that keeps the token.
    const auto tokens = tray->Tokens();
    if (!tokens.empty())
      failures += Ask(*tray, "ValidatePasswordByToken(the kept token)",
                      checker->ValidatePasswordByToken(1, 11, tokens[0].get(), kPermission, false), 0);
    failures += Ask(*tray, "ValidatePasswordByMasterPassword",
                    checker->ValidatePasswordByMasterPassword(
                        12, yzo::types::wstring_t(u"correct horse battery staple"), kPermission, false),
                    0);
    // Comes between the two uses of one token: the first use expects 0, the second kTokenExpired.
    authorization.ExpireTokens();
    if (!tokens.empty())
      failures +=
          Ask(*tray, "ValidatePasswordByToken(the kept token, expired)",
              checker->ValidatePasswordByToken(1, 13, tokens[0].get(), kPermission, true), refhost::kTokenExpired);
    failures += Ask(*tray, "CancelAuthorization", checker->CancelAuthorization(14), 0);
    authorizationEvents->Unsubscribe(tray.get());
    resultEvents->Unsubscribe(tray.get());
  }
  // Drops the session set for kTrayPid, so it does not carry over into a later scenario.
  refhost::rpc::ClearSessions();
  return failures;
}

}  // namespace

// The password check runs even when the information part failed. One failure in the first and two
// in the second sum to 3, which is returned as 1.
int RunProduct(Context& context) {
  std::printf("product information\n");
  int failures = RunInformation(context);
  std::printf("password check\n");
  failures += RunPasswordCheck(context);
  return failures == 0 ? 0 : 1;
}

}  // namespace demo
