#pragma once
// Failure injection for the host's fakes: one FailurePoint per operation that a test can make fail.
//
//   FailAll(code)      every call from now on answers code, until Stop
//   FailNth(n, code)   the nth call from now answers code (1: the next one); the calls before and
//                      after it succeed; n = 0 makes none fail
//   Stop()             every call succeeds again
//   Calls()            the calls so far, failed ones included
//   Check()            for the fake: counts one call and answers the code that call is to fail
//                      with, or 0 when it is to go on
//
// Each of FailAll, FailNth and Stop replaces what the point was set to before. code defaults to
// 0x80000041 (out of memory); a fake that fails without a code (an allocator answering null)
// only asks whether Check answered one.
//
// A fake calls Check at the top of the operation (after its argument checks where those come
// first) and on a code returns it, doing nothing else. A fake with one operation hands out its
// point as failures(); a fake with several keeps FailurePoints keyed by its Operation enumeration
// (or by a service id, a section name) and tests write fake->failures()[Operation::kX].FailAll(c).
// Every verb may be called from any thread, also while the fake's operations run.
#include <cstdint>
#include <map>
#include <mutex>

#include "yzo/result.h"

namespace refhost {

class FailurePoint {
 public:
  FailurePoint() = default;
  FailurePoint(const FailurePoint&) = delete;
  FailurePoint& operator=(const FailurePoint&) = delete;

  void FailAll(yzo::result_t code = yzo::eOutOfMemory);
  void FailNth(std::uint32_t n, yzo::result_t code = yzo::eOutOfMemory);
  void Stop();
  std::uint32_t Calls() const;
  yzo::result_t Check();

 private:
  mutable std::mutex m_mutex;
  std::uint32_t m_calls = 0;
  bool m_failAll = false;
  std::uint32_t m_failingCall = 0;  // the count of the call that fails; 0: none
  yzo::result_t m_code = yzo::eOk;
};

// The points of a fake's operations, each made (succeeding) on first use and living as long as
// this.
template <class Key>
class FailurePoints {
 public:
  FailurePoint& operator[](const Key& key) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_points[key];
  }
  // Stops every point.
  void Stop() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_points) entry.second.Stop();
  }
  // The calls of every key that was called.
  std::map<Key, std::uint32_t> Calls() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::map<Key, std::uint32_t> calls;
    for (const auto& entry : m_points)
      if (const std::uint32_t count = entry.second.Calls()) calls.emplace(entry.first, count);
    return calls;
  }

 private:
  mutable std::mutex m_mutex;
  std::map<Key, FailurePoint> m_points;
};

}  // namespace refhost
