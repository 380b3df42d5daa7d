/*
 * Checks the single-value owner unique_any with two "nothing held" values, 0 and -1, using a fake
 * close function that logs its argument in g_closed. The typed tests run once for each form and
 * compare the log with the exact closing order, so a missing close, a double close and a wrong
 * order all show. The log is global and is cleared before each typed test. The last test repeats
 * the idea with real file handles, where an exclusive open shows whether the earlier handle is
 * still held.
 */
#include "yzo/unique_any.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every value a fake kind closed, in order.
std::vector<std::intptr_t> g_closed;

// Closing fails and sets its own last error, as a failing close function of Windows does.
void CloseFake(std::intptr_t value) noexcept {
  // The value is logged even though the close reports failure, so the tests count attempts to
  // close.
  g_closed.push_back(value);
  ::SetLastError(ERROR_INVALID_HANDLE);
}

// Each form with its "nothing held" value and the other form's, which is a real value here.
struct NullInvalid {
  using Owner = yzo::unique_any<std::intptr_t, &CloseFake>;
  // With 0 as the empty value, -1 is an ordinary value that has to be closed; the second form
  // swaps the two.
  static constexpr std::intptr_t kInvalid = 0;
  static constexpr std::intptr_t kOtherInvalid = -1;
};
struct MinusOneInvalid {
  using Owner = yzo::unique_any<std::intptr_t, &CloseFake, -1>;
  static constexpr std::intptr_t kInvalid = -1;
  static constexpr std::intptr_t kOtherInvalid = 0;
};

template <class Form>
class UniqueAny : public ::testing::Test {
 protected:
  using Owner = typename Form::Owner;
  void SetUp() override { g_closed.clear(); }
};
using Forms = ::testing::Types<NullInvalid, MinusOneInvalid>;
TYPED_TEST_SUITE(UniqueAny, Forms);

using Closed = std::vector<std::intptr_t>;

TYPED_TEST(UniqueAny, TheInvalidValueIsNeverClosedAndTheOtherFormsIs) {
  using Owner = typename TestFixture::Owner;
  {
    Owner empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.get(), TypeParam::kInvalid);
    Owner invalid(TypeParam::kInvalid);
    EXPECT_FALSE(invalid);
    invalid.reset();
    Owner other(TypeParam::kOtherInvalid);
    EXPECT_TRUE(other);
  }
  // Three owners have gone out of scope and one close is logged. The explicit reset on the invalid
  // value adds none.
  EXPECT_EQ(g_closed, Closed{TypeParam::kOtherInvalid});
}

TYPED_TEST(UniqueAny, ClosingKeepsTheThreadsLastError) {
  using Owner = typename TestFixture::Owner;
  {
    Owner owner(5);
    ::SetLastError(ERROR_ACCESS_DENIED);
    // This closes 5, and CloseFake then sets ERROR_INVALID_HANDLE. The owner has to put the
    // earlier error back, or a caller that cleans up before reading GetLastError would see the
    // wrong cause.
    owner.reset(6);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ::SetLastError(ERROR_FILE_NOT_FOUND);
  }
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(g_closed, (Closed{5, 6}));
}

TYPED_TEST(UniqueAny, ResetClosesEachValueExactlyOnce) {
  using Owner = typename TestFixture::Owner;
  {
    Owner owner(5);
    owner.reset(6);
    EXPECT_EQ(g_closed, Closed{5});
    EXPECT_EQ(owner.get(), 6);
    owner.reset();
    // The first reset left the invalid value behind, so the second finds nothing to close.
    owner.reset();
    EXPECT_EQ(g_closed, (Closed{5, 6}));
    EXPECT_FALSE(owner);
    owner.reset(7);
  }
  EXPECT_EQ(g_closed, (Closed{5, 6, 7}));
}

TYPED_TEST(UniqueAny, ReleaseGivesTheValueUpWithoutClosingIt) {
  using Owner = typename TestFixture::Owner;
  {
    Owner owner(5);
    EXPECT_EQ(owner.release(), 5);
    EXPECT_FALSE(owner);
    EXPECT_EQ(owner.get(), TypeParam::kInvalid);
  }
  EXPECT_TRUE(g_closed.empty());
}

TYPED_TEST(UniqueAny, PutClosesTheHeldValueAndReceivesTheNextOne) {
  using Owner = typename TestFixture::Owner;
  {
    Owner owner(5);
    // put() suits functions that return a handle through a pointer. It closes 5 first and leaves
    // the slot invalid, so a call that fails without writing leaves the owner empty.
    std::intptr_t* slot = owner.put();
    EXPECT_EQ(g_closed, Closed{5});
    EXPECT_EQ(*slot, TypeParam::kInvalid);
    *slot = 8;
    EXPECT_EQ(owner.get(), 8);
  }
  EXPECT_EQ(g_closed, (Closed{5, 8}));
}

TYPED_TEST(UniqueAny, MovingHandsTheValueOverAndAssignmentClosesTheTargetsOwn) {
  using Owner = typename TestFixture::Owner;
  {
    Owner first(5);
    Owner second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), 5);
    Owner third(6);
    third = std::move(second);
    EXPECT_EQ(g_closed, Closed{6});
    EXPECT_EQ(third.get(), 5);
    EXPECT_FALSE(second);
    Owner& same = third;
    // Moving an owner onto itself must neither close 5 nor lose it. A close here would show as an
    // extra entry in the final log, which expects 6 from the assignment and then 5 from the end of
    // the block.
    third = std::move(same);
    EXPECT_EQ(third.get(), 5);
  }
  EXPECT_EQ(g_closed, (Closed{6, 5}));
}

// The Windows kinds: a failed CreateFileW (INVALID_HANDLE_VALUE) holds nothing, and the file an
// owner holds exclusively can be opened again once the owner lets it go.
TEST(UniqueHandleKinds, FilesAreHeldUntilReset) {
  EXPECT_EQ(yzo::unique_handle::invalid(), nullptr);
  EXPECT_EQ(yzo::unique_hfile::invalid(), INVALID_HANDLE_VALUE);

  const yzo::unique_hfile missing(
      ::CreateFileW(L"C:\\no such folder\\no such file", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(missing);

  wchar_t folder[MAX_PATH];
  ASSERT_NE(::GetTempPathW(MAX_PATH, folder), 0u);
  const std::wstring path = std::wstring(folder) + L"unique_any_test.tmp";
  const auto openExclusively = [&] {
    // Share mode 0 makes a second open fail while the first handle lives. OPEN_ALWAYS creates the
    // file when it is absent, and the delete-on-close flag removes it with its last handle, so the
    // test leaves nothing behind.
    return yzo::unique_hfile(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                           FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  };
  yzo::unique_hfile file = openExclusively();
  ASSERT_TRUE(file);
  EXPECT_FALSE(openExclusively());
  file.reset();
  // The temporary owner closes its handle at the end of this statement, which deletes the file
  // again.
  EXPECT_TRUE(openExclusively());
}

}  // namespace
