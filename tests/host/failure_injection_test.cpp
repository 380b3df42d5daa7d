/*
 * Checks the switch that the host's fakes use to fail on demand: each Check call counts itself and
 * answers either 0 or the armed code. Arming a point replaces what was armed before, while the
 * call count runs on. A keyed set of points is tested last, where each key fails and counts by
 * itself but Stop reaches the whole set.
 */
#include "host/framework/failure_injection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace {

using refhost::FailurePoint;
using refhost::FailurePoints;

// Makes the calls in order and keeps each answer, so a test can compare the whole sequence, such
// as 0, code, 0 for the second call failing.
std::vector<yzo::result_t> Answers(FailurePoint& point, int calls) {
  std::vector<yzo::result_t> answers;
  for (int i = 0; i < calls; ++i) answers.push_back(point.Check());
  return answers;
}

TEST(FailurePoint, EachVerbReplacesTheLastOne) {
  FailurePoint point;
  EXPECT_EQ(Answers(point, 2), (std::vector<yzo::result_t>{0, 0}));

  point.FailNth(2, 0x80000045);
  EXPECT_EQ(Answers(point, 3), (std::vector<yzo::result_t>{0, 0x80000045, 0}));

  point.FailAll(0x80000046);
  EXPECT_EQ(Answers(point, 2), (std::vector<yzo::result_t>{0x80000046, 0x80000046}));
  // The nth call counts from the verb, and ends failing all.
  point.FailNth(1);
  EXPECT_EQ(Answers(point, 2), (std::vector<yzo::result_t>{yzo::eOutOfMemory, 0}));

  point.FailNth(3, 0x80000042);
  point.Stop();
  EXPECT_EQ(Answers(point, 4), (std::vector<yzo::result_t>{0, 0, 0, 0}));
  point.FailAll();
  // No call is the 0th, so this replaces FailAll with a point that lets calls through.
  point.FailNth(0);
  EXPECT_EQ(point.Check(), 0u);

  // The verbs do not reset the count: 2 + 3 + 2 + 2 + 4 + 1 calls.
  EXPECT_EQ(point.Calls(), 14u);
}

TEST(FailurePoint, ConcurrentCallsFailExactlyTheNthOnce) {
  FailurePoint point;
  point.FailNth(1000, 0x80000041);
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i)
        if (point.Check() != 0) ++failed;
    });
  for (auto& thread : threads) thread.join();
  // Four threads make 2000 calls between them, so call 1000 is reached once, whichever thread
  // makes it. A lost or doubled count would show here or in the total.
  EXPECT_EQ(failed.load(), 1);
  EXPECT_EQ(point.Calls(), 2000u);
}

TEST(FailurePoints, KeepOnePointPerKey) {
  enum class Operation { kRead, kWrite, kUnused };
  FailurePoints<Operation> points;
  points[Operation::kWrite].FailAll(0x80000045);
  EXPECT_EQ(points[Operation::kRead].Check(), 0u);
  EXPECT_EQ(points[Operation::kWrite].Check(), 0x80000045u);
  EXPECT_EQ(points[Operation::kWrite].Check(), 0x80000045u);
  // Points only set, never called, are left out of the counts.
  points[Operation::kUnused].FailAll();
  EXPECT_EQ(points.Calls(), (std::map<Operation, std::uint32_t>{{Operation::kRead, 1}, {Operation::kWrite, 2}}));

  points.Stop();
  // Stop also disarms kUnused, which had been armed but not yet called.
  EXPECT_EQ(points[Operation::kWrite].Check(), 0u);
  EXPECT_EQ(points[Operation::kUnused].Check(), 0u);
}

}  // namespace
