#include "platform/scoped_unimpersonate.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "host/framework/tracer.h"

namespace {

bool Impersonating() {
  yzo::unique_token token;
  return ::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.put()) != FALSE;
}

// Impersonation belongs to a thread: each case runs on a thread of its own.
TEST(ScopedUnImpersonate, DropsTheImpersonationForItsScopeOnly) {
  auto tracer = refhost::Make<refhost::Tracer>();
  std::thread([&] {
    ASSERT_TRUE(::ImpersonateSelf(SecurityImpersonation));
    {
      const ScopedUnImpersonate scope(tracer.get());
      EXPECT_FALSE(Impersonating());
    }
    EXPECT_TRUE(Impersonating());
    ::RevertToSelf();
  }).join();
  std::thread([&] {
    {
      const ScopedUnImpersonate scope(tracer.get());
      EXPECT_FALSE(Impersonating());
    }
    EXPECT_FALSE(Impersonating());
  }).join();
  EXPECT_TRUE(tracer->Lines().empty());
}

}  // namespace
