#include "platform/scoped_unimpersonate.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "host/framework/tracer.h"
#include "host/windows/import_patch.h"
#include "yzo/exception.h"
#include "yzo/result.h"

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

// SetThreadToken refusing, as the import seam makes it.
BOOL WINAPI RefusedSetThreadToken(PHANDLE, HANDLE) {
  ::SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

// A restore that fails is traced and throws, so that the guarded request fails with the error;
// the destructor of a scope that was restored already does nothing more.
TEST(ScopedUnImpersonate, AFailedRestoreIsTracedAndThrows) {
  auto tracer = refhost::Make<refhost::Tracer>();
  std::thread([&] {
    ASSERT_TRUE(::ImpersonateSelf(SecurityImpersonation));
    {
      auto patch = refhost::ImportPatch::Apply(::GetModuleHandleW(nullptr), "kernel32.dll", "SetThreadToken",
                                               reinterpret_cast<void*>(&RefusedSetThreadToken));
      ASSERT_TRUE(patch);
      ScopedUnImpersonate scope(tracer.get());
      try {
        scope.Restore();
        ADD_FAILURE() << "the restore did not throw";
      } catch (const yzo::ResultCodeException& e) {
        EXPECT_EQ(e.GetResult(), yzo::Win32ErrorToResult(ERROR_ACCESS_DENIED));
      }
      EXPECT_FALSE(Impersonating());
    }
    EXPECT_FALSE(Impersonating()) << "nothing was restored later either";
    ::RevertToSelf();
  }).join();
  ASSERT_EQ(tracer->Lines().size(), 1u);
  EXPECT_EQ(tracer->Lines()[0].level, 300u);
  EXPECT_EQ(tracer->Lines()[0].text, "ScopedUnImpersonate::Restore\tUnexpected windows error: 5");

  // Restored once, the scope leaves the thread impersonating.
  std::thread([&] {
    ASSERT_TRUE(::ImpersonateSelf(SecurityImpersonation));
    {
      ScopedUnImpersonate scope(tracer.get());
      scope.Restore();
      EXPECT_TRUE(Impersonating());
    }
    EXPECT_TRUE(Impersonating());
    ::RevertToSelf();
  }).join();
}

}  // namespace
