#include "product_tray_facade_lib/ui_warmer_impl.h"

#include <gtest/gtest.h>

#include "tray_fixture.h"

namespace {

using namespace product::facade;

class UiWarmer : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    host.activeSessionObjects().SetObjects(3);
    warmer = Create<UiWarmerImpl, IUiWarmer>();
    ASSERT_TRUE(warmer);
  }
  // Every object brought up count times and held by nobody but the provider.
  void ExpectEachReleased(std::uint32_t count) {
    for (const auto& object : host.activeSessionObjects().Objects()) {
      EXPECT_EQ(object->BroughtUp(), count);
      EXPECT_EQ(object->RefCount(), 2u);  // the provider's list and this copy of it
    }
  }
  yzo::intrusive_ptr<IUiWarmer> warmer;
};

TEST_F(UiWarmer, BringsUpEveryObjectAndLetsItGo) {
  EXPECT_EQ(warmer->WarmUp(), 0u);
  ExpectEachReleased(1);
  EXPECT_TRUE(Traced(800, "[product::facade::UiWarmerImpl::WarmUp]  begin"));
}

// A failure shows only in the warning line; objects handed out before it are let go as well.
TEST_F(UiWarmer, AFailingProviderIsOnlyAWarning) {
  host.activeSessionObjects().failures().FailAll(0x80000043);
  EXPECT_EQ(warmer->WarmUp(), 0u);
  ExpectEachReleased(0);
  host.activeSessionObjects().HandOutOnFailure(true);
  EXPECT_EQ(warmer->WarmUp(), 0u);
  ExpectEachReleased(1);
  EXPECT_TRUE(Traced(500,
                     "[product::facade::UiWarmerImpl::WarmUp] warming up for UI active session failed: result = "
                     "0x80000043"));
}

}  // namespace
