/*
 * Checks how a thread's impersonation token is captured, dropped for a scope and put back.
 * SecurityContext holds the token; ScopedRevertToSelf runs its scope without impersonation and
 * restores the token at the end, also when an exception leaves the scope. The scope tests run for
 * both ways of starting one.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "platform/security_context.h"
#include "yzo/unique_any.h"

namespace {

// Impersonation belongs to a thread: each case runs on a thread of its own.
template <class F>
void OnOwnThread(F&& body) {
  std::thread thread(std::forward<F>(body));
  thread.join();
}

// TRUE has the token opened with the rights of the process, so the impersonated identity cannot
// make the check fail.
bool Impersonating() {
  yzo::unique_token token;
  return ::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.put()) != FALSE;
}

// The query serves as a probe: it fails for a handle that has been closed.
bool IsOpenHandle(HANDLE handle) {
  DWORD flags = 0;
  return ::GetHandleInformation(handle, &flags) != FALSE;
}

// Starts a scope the tolerant or the strict way.
struct Start {
  const char* name;
  bool strict;
};
constexpr Start kStarts[] = {{"tolerant", false}, {"strict", true}};

template <class F>
void InScope(const Start& start, F&& body) {
  if (start.strict) {
    // The strict way captures the context first and hands it over; the tolerant one leaves that to
    // the default constructor.
    ScopedRevertToSelf scope(SecurityContext::GetThreadContext());
    body();
  } else {
    ScopedRevertToSelf scope;
    body();
  }
}

TEST(SecurityContext, ThreadWithoutImpersonation) {
  OnOwnThread([] {
    SecurityContext context;
    EXPECT_EQ(context.OpenCurrentThreadToken(), yzo::eNotFound);
    EXPECT_FALSE(context.HasToken());
    EXPECT_FALSE(SecurityContext::GetThreadContext().HasToken());
    EXPECT_TRUE(yzo::Failed(context.Impersonate()));
    for (const Start& start : kStarts) {
      InScope(start, [] { EXPECT_FALSE(Impersonating()); });
      EXPECT_FALSE(Impersonating()) << start.name;
    }
  });
}

TEST(SecurityContext, ScopeRunsAsTheProcessAndRestoresTheClient) {
  OnOwnThread([] {
    ASSERT_TRUE(::ImpersonateSelf(SecurityImpersonation));
    for (const Start& start : kStarts) {
      InScope(start, [] {
        EXPECT_FALSE(Impersonating());
        EXPECT_FALSE(SecurityContext::GetThreadContext().HasToken());
      });
      EXPECT_TRUE(Impersonating()) << start.name;

      try {
        // Unwinding runs the destructor of the scope, which has to restore the client here too.
        InScope(start, [] { throw std::runtime_error("inside the scope"); });
      } catch (const std::runtime_error&) {
      }
      EXPECT_TRUE(Impersonating()) << start.name;
    }
    ::RevertToSelf();
  });
}

TEST(SecurityContext, OpeningReplacesTheTokenOrKeepsIt) {
  OnOwnThread([] {
    ASSERT_TRUE(::ImpersonateSelf(SecurityImpersonation));
    SecurityContext context;
    ASSERT_EQ(context.OpenCurrentThreadToken(), yzo::eOk);
    const HANDLE first = context.GetToken();
    ASSERT_EQ(context.OpenCurrentThreadToken(), yzo::eOk);
    const HANDLE second = context.GetToken();
    // Handle values can be reused after closing, so they differ for certain only if the new token
    // is opened before the old one is closed.
    EXPECT_NE(second, first);
    EXPECT_FALSE(IsOpenHandle(first));

    ::RevertToSelf();
    // A thread without a token gives eNotFound, and the context keeps the token it had, which
    // still serves to impersonate below.
    EXPECT_EQ(context.OpenCurrentThreadToken(), yzo::eNotFound);
    EXPECT_EQ(context.GetToken(), second);
    EXPECT_TRUE(IsOpenHandle(second));

    EXPECT_EQ(context.Impersonate(), yzo::eOk);
    EXPECT_TRUE(Impersonating());
    ::RevertToSelf();

    SecurityContext moved(std::move(context));
    EXPECT_FALSE(context.HasToken());
    EXPECT_EQ(moved.GetToken(), second);
    // Assigning an empty context closes the handle that was held.
    moved = SecurityContext();
    EXPECT_FALSE(IsOpenHandle(second));
  });
}

}  // namespace
