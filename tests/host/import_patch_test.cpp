/*
 * Checks that an entry in this program's own import table can be pointed at another function and
 * put back. The tests patch GetTickCount and call it through a function kept out of line, so that
 * the call really goes through the patched entry. A patch ends by Undo or by its destructor.
 */
#include "host/windows/import_patch.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// The signature and calling convention must match GetTickCount, because callers jump here through
// its entry.
DWORD WINAPI FixedTickCount() { return 42; }

// Goes through this program's import of GetTickCount on every call.
__attribute__((noinline)) DWORD TickCountThroughImport() { return ::GetTickCount(); }

// Asks kernel32 for the address directly, so the answer does not depend on the import entry being
// patched.
void* RealGetTickCount() {
  return reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTickCount"));
}

TEST(ImportPatchTest, RedirectsAnImportUntilUndone) {
  const HMODULE self = ::GetModuleHandleW(nullptr);
  {
    auto patch =
        refhost::ImportPatch::Apply(self, "KERNEL32.DLL", "GetTickCount", reinterpret_cast<void*>(&FixedTickCount));
    ASSERT_TRUE(patch.has_value());
    EXPECT_EQ(patch->original(), RealGetTickCount());
    EXPECT_EQ(TickCountThroughImport(), 42u);

    patch->Undo();
    EXPECT_NE(TickCountThroughImport(), 42u);
    // A second Undo must be harmless, since the destructor runs after an explicit Undo as well.
    patch->Undo();

    // The module name is given in lower case this time: it matches in either case.
    auto again =
        refhost::ImportPatch::Apply(self, "kernel32.dll", "GetTickCount", reinterpret_cast<void*>(&FixedTickCount));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(TickCountThroughImport(), 42u);
  }
  // The destructor put the original entry back.
  EXPECT_NE(TickCountThroughImport(), 42u);
}

TEST(ImportPatchTest, AnImportThatIsNotThereGivesNothing) {
  const HMODULE self = ::GetModuleHandleW(nullptr);
  void* replacement = reinterpret_cast<void*>(&FixedTickCount);
  EXPECT_FALSE(refhost::ImportPatch::Apply(self, "kernel32.dll", "NoSuchFunction", replacement));
  EXPECT_FALSE(refhost::ImportPatch::Apply(self, "user33.dll", "GetTickCount", replacement));
  // Neither a missing function nor a missing module may disturb the existing entry.
  EXPECT_NE(TickCountThroughImport(), 42u);
}

}  // namespace
