/*
 * Checks that the skipper passes an object id to the host's skip service and returns its refusal
 * unchanged, and that creation fails with 0x8000004c when the locator has no such service.
 */
#include "product_tray_facade_lib/object_skipper_impl.h"

#include <gtest/gtest.h>

#include "tray_fixture.h"

namespace {

using namespace product::facade::tray;

class ObjectSkipperTest : public TrayTest {};

// The service's own answers: 0 and 1 both count as skipped; a refusal comes back as it was.
TEST_F(ObjectSkipperTest, ForwardsTheIdAndTheRefusal) {
  host.objectSkip().AddObject(41);
  auto skipper = Create<ObjectSkipper, IObjectSkipper>();
  ASSERT_TRUE(skipper);
  EXPECT_EQ(skipper->SkipObject(41), 0u);
  EXPECT_TRUE(host.objectSkip().IsSkipped(41));
  EXPECT_EQ(skipper->SkipObject(41), 0u);  // the service answers 1
  // The injected failure hits the next request, the third for 41. That request still reaches the
  // service, which is why Asked lists three ids below.
  host.objectSkip().failures().FailNth(1, yzo::eInvalidArgument);
  EXPECT_EQ(skipper->SkipObject(41), yzo::eInvalidArgument);
  EXPECT_TRUE(Traced(700, "product::facade::tray::ObjectSkipper::SkipObject:  begin"));
  EXPECT_FALSE(TracesAt(300).empty());
  EXPECT_EQ(host.objectSkip().Asked(), (std::vector<std::uint32_t>{41, 41, 41}));
}

TEST_F(ObjectSkipperTest, NoSkipServiceNoObject) {
  host.locator().Absent(IObjectSkipService::iid);
  EXPECT_FALSE((Create<ObjectSkipper, IObjectSkipper>()));
  EXPECT_EQ(lastResult, 0x8000004cu);
}

}  // namespace
