#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "host/framework/guarded_memory.h"

namespace {

// A damaged block fails the test that runs; outside a test the run ends.
void ReportAsTestFailure(const char* report) {
  if (::testing::UnitTest::GetInstance()->current_test_info())
    ADD_FAILURE() << "memory check: " << report;
  else
    refhost::memory::DefaultDamageReporter(report);
}

// An exception that no handler takes, on any thread, ends the run with a failure code: the
// process's own end could otherwise report success.
LONG WINAPI EndTheRun(EXCEPTION_POINTERS* exception) {
  std::fprintf(stderr, "unhandled exception 0x%08lx at %p: the run fails\n",
               exception->ExceptionRecord->ExceptionCode, exception->ExceptionRecord->ExceptionAddress);
  std::fflush(stderr);
  ::TerminateProcess(::GetCurrentProcess(), 3);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

int main(int argc, char** argv) {
  ::SetUnhandledExceptionFilter(&EndTheRun);
  refhost::memory::SetDamageReporter(&ReportAsTestFailure);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
