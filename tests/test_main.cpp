#include <gtest/gtest.h>

#include "host/framework/guarded_memory.h"

namespace {

// A damaged block fails the test that runs; outside a test the run ends.
void ReportAsTestFailure(const char* report) {
  if (::testing::UnitTest::GetInstance()->current_test_info())
    ADD_FAILURE() << "memory check: " << report;
  else
    refhost::memory::DefaultDamageReporter(report);
}

}  // namespace

int main(int argc, char** argv) {
  refhost::memory::SetDamageReporter(&ReportAsTestFailure);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
