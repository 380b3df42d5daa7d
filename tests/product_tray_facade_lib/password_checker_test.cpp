/*
 * Checks the password checker from request to event: who is asked for a password, which
 * credentials grant a permission, and which trays are told. The fixture registers one account and
 * a master password with the host's authorization service, creates the checker and subscribes a
 * tray from session 12. Tests call the checker under a simulated client, compare the returned code
 * with the recorded events, and inject refusals or missing services. A last group drives the
 * account lookup directly through a fake lookup function, to check its retry limit.
 */
#include "product_tray_facade_lib/password_checker_impl.h"

#include <gtest/gtest.h>
#include <lmcons.h>

#include <string>
#include <vector>

#include "host/product/trays.h"
#include "tray_fixture.h"
#include "yzo/unique_any.h"

namespace {

using namespace product::facade::tray;
using refhost::rpc::SimulatedCall;
using Events = std::vector<std::string>;
using Operation = refhost::AuthorizationService::Operation;

constexpr DWORD kPid12 = 51012, kPid13 = 51013;
// 0x20 is the one permission the fixture's account is given; events print it in decimal, as 32.
constexpr std::uint32_t kPermission = 0x20;
const yzo::types::wstring_t kLogin(u"operator");
const yzo::types::wstring_t kPassword(u"Tr0ub4dor&3");
const yzo::types::wstring_t kMasterPassword(u"correct horse battery staple");

class PasswordCheckerTest : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    refhost::rpc::SetSession(kPid12, 12);
    refhost::rpc::SetSession(kPid13, 13);
    // The account and the master password are in place before the checker exists, and each test
    // starts from this same pair.
    host.authorization().AddAccount(std::u16string(kLogin.view()), std::u16string(kPassword.view()), {kPermission});
    host.authorization().SetMasterPassword(std::u16string(kMasterPassword.view()));
    checker = Create<PasswordChecker, IPasswordChecker>();
    ASSERT_TRUE(checker) << std::hex << lastResult;
    tray12 = SubscribeFrom(kPid12);
  }
  // The order matters. The checker drops its subscriptions and tray12 its extra reference before
  // the counts are read, so 1 means that the vector alone holds each tray. Trays also keep the
  // tokens they were given, so live tokens are counted after the vector is cleared.
  void TearDown() override {
    checker.reset();
    tray12.reset();
    for (const auto& tray : trays) EXPECT_EQ(tray->RefCount(), 1u) << "the checker still holds a tray";
    trays.clear();
    EXPECT_EQ(host.authorization().LiveTokens(), 0u);
    TrayTest::TearDown();
  }

  // A tray subscribed to both event sources from a client of pid (0: the service's own session).
  refhost::Ref<refhost::PasswordTray> SubscribeFrom(DWORD pid) {
    auto tray = refhost::Make<refhost::PasswordTray>();
    // Stays open over both Subscribe calls, so the two subscriptions are made from the same
    // session.
    std::optional<SimulatedCall> call;
    if (pid) call.emplace(pid);
    EXPECT_EQ(As<IPasswordCheckerAuthorizationEventsSubscription>(checker.get())->Subscribe(tray.get()), 0u);
    EXPECT_EQ(As<IPasswordCheckerResultEventsSubscription>(checker.get())->Subscribe(tray.get()), 0u);
    trays.push_back(tray);
    return tray;
  }
  // Returns the events since the last call and clears them, so each check sees just its own.
  // Stored tokens survive this: the login test reads Tokens after a Take.
  static Events Take(refhost::PasswordTray& tray) {
    Events events = tray.Events();
    tray.Clear();
    return events;
  }

  yzo::intrusive_ptr<IPasswordChecker> checker;
  std::vector<refhost::Ref<refhost::PasswordTray>> trays;
  refhost::Ref<refhost::PasswordTray> tray12;
};

// One request and its outcome. Both granted rows raise the success event, but the code differs: 1
// when protection does not apply, 0 for the exempt task.
struct ProtectedModeCase {
  const char* task;
  bool applies;
  yzo::result_t expected;
  const char* event;
};

// A password is asked for only when protection applies and the task is not the active
// disinfection (named exactly).
TEST_F(PasswordCheckerTest, VerifyProtectedModeAsksOrGrants) {
  const ProtectedModeCase cases[] = {
      {"Scan", false, 1, "OnAuthorizationSucceeded 4"},
      {"Active_Disinfect", true, 0, "OnAuthorizationSucceeded 4"},
      {"active_disinfect", true, 0, "OnAuthorizationRequired 3 4 32 active_disinfect"},
      {"Active_Disinfect1", true, 0, "OnAuthorizationRequired 3 4 32 Active_Disinfect1"},
  };
  for (const ProtectedModeCase& c : cases) {
    // The last two rows miss the exempt name by letter case and by one extra character, so neither
    // a case-blind nor a prefix comparison would pass.
    SCOPED_TRACE(c.task);
    host.authorization().SetProtectedMode(c.applies);
    SimulatedCall call(kPid12);
    EXPECT_EQ(checker->VerifyProtectedMode(3, 4, kPermission, yzo::types::string_t(c.task)), c.expected);
    EXPECT_EQ(Take(*tray12), Events{c.event});
  }
  // When the protection state cannot be read, the request is neither granted nor asked about: the
  // service's code is returned and a failure event raised.
  host.authorization().failures()[Operation::kProtectedMode].FailAll(0x80000043);
  SimulatedCall call(kPid12);
  EXPECT_EQ(checker->VerifyProtectedMode(3, 4, kPermission, yzo::types::string_t("Scan")), 0x80000043u);
  EXPECT_EQ(Take(*tray12), Events{"OnAuthorizationFailed 4"});
}

TEST_F(PasswordCheckerTest, TheNamedSessionAndTheOwnSessionGetTheEvents) {
  auto tray13 = SubscribeFrom(kPid13);
  auto own = SubscribeFrom(0);
  // The caller sits in session 12 while the request names 13. Tray 12 staying empty shows that the
  // argument, not the caller, picks the session.
  SimulatedCall call(kPid12);
  auto bySession = As<IPasswordSessionChecker>(checker.get());
  EXPECT_EQ(bySession->VerifyProtectedModeBySession(1, 13, 2, kPermission, yzo::types::string_t("Update")), 0u);
  const Events required{"OnAuthorizationRequired 1 2 32 Update"};
  EXPECT_EQ(Take(*tray13), required);
  EXPECT_EQ(Take(*own), required);
  EXPECT_TRUE(tray12->Events().empty());
  EXPECT_TRUE(
      Traced(700, "product::facade::tray::PasswordChecker::VerifyProtectedModeBySession: user session:13 begin"));
}

TEST_F(PasswordCheckerTest, LoginAndPasswordGrantAndStoreTheToken) {
  SimulatedCall call(kPid12);
  // The last argument asks for the token to be stored. With true the tray gets it before the
  // success event; the same login with false raises success alone.
  EXPECT_EQ(checker->ValidatePasswordByLoginPassword(5, kLogin, kPassword, kPermission, true), 0u);
  EXPECT_EQ(Take(*tray12), (Events{"OnStoreToken true", "OnAuthorizationSucceeded 5"}));
  ASSERT_EQ(tray12->Tokens().size(), 1u);
  EXPECT_EQ(checker->ValidatePasswordByLoginPassword(6, kLogin, kPassword, kPermission, false), 0u);
  EXPECT_EQ(Take(*tray12), Events{"OnAuthorizationSucceeded 6"});
  // 0x400 was not given to the account, so this grant rests on the master password and not on the
  // account's permissions.
  EXPECT_EQ(checker->ValidatePasswordByMasterPassword(7, kMasterPassword, 0x400, false), 0u);
  EXPECT_EQ(Take(*tray12), Events{"OnAuthorizationSucceeded 7"});

  // The stored token serves again until it expires.
  const refhost::Ref<IAuthorizationToken> stored = tray12->Tokens()[0];
  // Success reports just the second number, 9, whereas expiry below hands back both numbers, the
  // permission and the flag.
  EXPECT_EQ(checker->ValidatePasswordByToken(8, 9, stored.get(), kPermission, true), 0u);
  EXPECT_EQ(Take(*tray12), Events{"OnAuthorizationSucceeded 9"});
  host.authorization().ExpireTokens();
  EXPECT_EQ(checker->ValidatePasswordByToken(8, 9, stored.get(), kPermission, true), refhost::kTokenExpired);
  EXPECT_EQ(Take(*tray12), Events{"OnTokenExpired 8 9 32 true"});
}

// One way to be refused: arrange changes the host before the call. It is a plain function pointer,
// so the lambdas in the table cannot capture anything.
struct Refusal {
  const char* name;
  void (*arrange)(refhost::Host&);
  const char16_t* password;
  yzo::result_t expected;
};

// Refused credentials, a refused permission and a missing service each end in one failure event.
TEST_F(PasswordCheckerTest, RefusalsEndInOneFailureEvent) {
  // The row order matters: the second row registers the same login without permissions, and
  // nothing in the loop gives them back. The last two rows still expect 0x8000004c and not a
  // refusal, so a missing service must be noticed before the permission is judged.
  const Refusal refusals[] = {
      {"wrong password", [](refhost::Host&) {}, u"guess", refhost::kAuthorizationRefused},
      {"permission not granted",
       [](refhost::Host& h) { h.authorization().AddAccount(u"operator", u"Tr0ub4dor&3", {}); }, u"Tr0ub4dor&3",
       refhost::kAuthorizationRefused},
      {"no token service", [](refhost::Host& h) { h.locator().Absent(IAuthorizationTokenService::iid); },
       u"Tr0ub4dor&3", 0x8000004c},
      {"no checker", [](refhost::Host& h) { h.locator().Absent(IAuthorizationChecker::iid); }, u"Tr0ub4dor&3",
       0x8000004c},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    refusal.arrange(host);
    SimulatedCall call(kPid12);
    EXPECT_EQ(
        checker->ValidatePasswordByLoginPassword(5, kLogin, yzo::types::wstring_t(refusal.password), kPermission, true),
        refusal.expected);
    EXPECT_EQ(Take(*tray12), Events{"OnAuthorizationFailed 5"});
    // Undoes the locator changes, so a service made absent by one row is there again for the next.
    host.locator().Normal(IAuthorizationTokenService::iid);
    host.locator().Normal(IAuthorizationChecker::iid);
  }
  EXPECT_TRUE(Traced(500,
                     "product::facade::tray::PasswordChecker::CheckPermissionByNewCreatedToken: Authorization "
                     "Request Failed"));
  SimulatedCall call(kPid12);
  EXPECT_EQ(checker->ValidatePasswordByMasterPassword(6, yzo::types::wstring_t(u"guess"), kPermission, false),
            refhost::kAuthorizationRefused);
  EXPECT_EQ(Take(*tray12), Events{"OnAuthorizationFailed 6"});
}

// A failure event that cannot be delivered either (the caller's session is not to be had) gives
// its own code, traced at its check site.
TEST_F(PasswordCheckerTest, AFailureEventThatCannotBeDeliveredGivesItsCode) {
  host.locator().Absent(IAuthorizationTokenService::iid);
  SimulatedCall call(refhost::rpc::CallFailure{refhost::rpc::kInvalidArgument});
  const yzo::result_t r = checker->ValidatePasswordByLoginPassword(5, kLogin, kPassword, kPermission, false);
  EXPECT_TRUE(yzo::Failed(r));
  // 0x8000004c would be the code of the missing token service; the result must be that of the
  // failed event instead.
  EXPECT_NE(r, 0x8000004cu);
  EXPECT_TRUE(
      host.tracer().Contains("password_checker_impl:46(SafeExecute(GetTracer(), raiseFailed)),"
                             "(YZO_SUCCEEDED(_result)) failed: result = "));
}

TEST_F(PasswordCheckerTest, CancelTellsTheCallersSession) {
  SimulatedCall call(kPid12);
  EXPECT_EQ(checker->CancelAuthorization(7), 0u);
  EXPECT_EQ(Take(*tray12), Events{"OnAuthorizationCanceled 7"});
}

TEST_F(PasswordCheckerTest, UserTokenOfTheCurrentAccount) {
  // UNLEN leaves out the terminating null, hence the extra character. GetUserNameW reads the
  // capacity from size.
  wchar_t name[UNLEN + 1];
  DWORD size = UNLEN + 1;
  ASSERT_TRUE(::GetUserNameW(name, &size));
  SimulatedCall call(kPid12);
  // wchar_t and char16_t are both 16 bits wide on Windows, so the name can be viewed as the other
  // type without conversion.
  EXPECT_EQ(checker->CreateUserToken(77, yzo::types::wstring_t(reinterpret_cast<const char16_t*>(name))), 0u);
  EXPECT_EQ(Take(*tray12), Events{"OnUserTokenCreated"});
  EXPECT_EQ(host.authorization().LastTokenParameter(), 77u);
  const std::vector<std::uint8_t> sid = host.authorization().LastSid();
  ASSERT_FALSE(sid.empty());
  // The SID's own length must match the vector's size, so a buffer left larger than the SID would
  // fail.
  EXPECT_EQ(::GetLengthSid(const_cast<std::uint8_t*>(sid.data())), sid.size());
  // An empty account name is refused by the return code alone; no event is raised.
  EXPECT_EQ(checker->CreateUserToken(77, yzo::types::wstring_t()), yzo::eInvalidArgument);
  EXPECT_TRUE(tray12->Events().empty());
}

// The authorization checker runs outside the client's impersonation, which is back afterwards.
TEST_F(PasswordCheckerTest, TheCheckerRunsUnimpersonated) {
  // Puts an impersonation token on the test thread, standing for the client's; without it there
  // would be nothing to suspend and restore.
  ASSERT_TRUE(::ImpersonateSelf(SecurityImpersonation));
  {
    SimulatedCall call(kPid12);
    EXPECT_EQ(checker->ValidatePasswordByLoginPassword(5, kLogin, kPassword, kPermission, false), 0u);
  }
  yzo::unique_token token;
  // Opening the thread token succeeds only while the thread impersonates, so this shows that the
  // token is back. It is an EXPECT so that RevertToSelf still runs if it fails.
  EXPECT_TRUE(::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.put()));
  ASSERT_TRUE(::RevertToSelf());
  EXPECT_EQ(host.authorization().CheckerImpersonation(), std::vector<bool>{false});
}

TEST_F(PasswordCheckerTest, NoTraceHoldsACredential) {
  {
    SimulatedCall call(kPid12);
    checker->ValidatePasswordByLoginPassword(1, kLogin, kPassword, kPermission, true);
    // Differs from the right password in its last character, so the search for "Tr0ub4dor" below
    // covers both the accepted and the refused one.
    checker->ValidatePasswordByLoginPassword(2, kLogin, yzo::types::wstring_t(u"Tr0ub4dor&4"), kPermission, true);
    checker->ValidatePasswordByMasterPassword(3, kMasterPassword, kPermission, true);
  }
  // Without any trace lines the search below would pass while proving nothing.
  ASSERT_FALSE(host.tracer().Lines().empty());
  for (const char* secret : {"operator", "Tr0ub4dor", "correct horse"}) EXPECT_FALSE(host.tracer().Contains(secret));
}

// A stand-in for the account database: answers 122 with the sizes it is told, then succeeds
// (or keeps answering 122), counting its calls.
struct FakeLookup {
  // Static, because the lookup is passed as a plain function pointer and has no object to keep
  // state in. Each scenario must therefore reset what it relies on.
  static inline int calls = 0;
  static inline int insufficientCalls = 0;
  static inline DWORD error = ERROR_INSUFFICIENT_BUFFER;
  static BOOL WINAPI Lookup(LPCWSTR, LPCWSTR, PSID sid, LPDWORD sidSize, LPWSTR, LPDWORD domainSize, PSID_NAME_USE) {
    static const SID_IDENTIFIER_AUTHORITY kNt = SECURITY_NT_AUTHORITY;
    ++calls;
    // Fails for the first insufficientCalls calls, or on every call when error is something other
    // than the buffer size. The domain size asked for grows with each call, 6 and then 7, so a
    // single enlargement is never enough.
    if (calls <= insufficientCalls || error != ERROR_INSUFFICIENT_BUFFER) {
      *sidSize = 12;
      *domainSize = 5 + calls;
      ::SetLastError(error);
      return FALSE;
    }
    // The buffer must be at least as large as the previous call demanded: on the seventh call that
    // is 5 + 6 = 11.
    EXPECT_GE(*domainSize, static_cast<DWORD>(5 + calls - 1));
    // A SID with one sub-authority takes 8 + 4 = 12 bytes, the size reported above. The comma
    // expression stores the sub-authority and yields true.
    return ::InitializeSid(sid, const_cast<SID_IDENTIFIER_AUTHORITY*>(&kNt), 1) &&
           (*::GetSidSubAuthority(sid, 0) = 18, true);
  }
};

TEST(AccountLookup, GrowsTheDomainNameAtMostSixTimes) {
  FakeLookup::calls = 0;
  // Six failures are the most that can still succeed: the first call and five retries fail, and
  // the sixth retry, call 7, returns the SID.
  FakeLookup::insufficientCalls = 6;
  FakeLookup::error = ERROR_INSUFFICIENT_BUFFER;
  const auto sid = detail::LookupAccountSid(u"someone", &FakeLookup::Lookup);
  EXPECT_EQ(FakeLookup::calls, 7);
  EXPECT_EQ(sid.size(), 12u);

  FakeLookup::calls = 0;
  // Never succeeds within the limit, so the lookup gives up after the same seven calls and throws
  // 0x80000051.
  FakeLookup::insufficientCalls = 1000;
  try {
    detail::LookupAccountSid(u"someone", &FakeLookup::Lookup);
    ADD_FAILURE() << "no failure";
  } catch (const yzo::ResultCodeException& e) {
    EXPECT_EQ(e.GetResult(), 0x80000051u);
  }
  EXPECT_EQ(FakeLookup::calls, 7);

  FakeLookup::calls = 0;
  // Any error but the buffer size ends the lookup at once: one call, and the Win32 error converted
  // to a result code.
  FakeLookup::error = ERROR_NONE_MAPPED;
  try {
    detail::LookupAccountSid(u"nobody", &FakeLookup::Lookup);
    ADD_FAILURE() << "no failure";
  } catch (const yzo::ResultCodeException& e) {
    EXPECT_EQ(e.GetResult(), yzo::Win32ErrorToResult(ERROR_NONE_MAPPED));
  }
  EXPECT_EQ(FakeLookup::calls, 1);
}

}  // namespace
