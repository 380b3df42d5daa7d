#pragma once
// The host's trace sink (yzo::ITracer): lends record buffers from the process heap (the module
// may use another C run-time), keeps every submitted line with its level and thread, and can be
// told to refuse levels or to fail enlarging a record.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"
#include "yzo/interfaces.h"

namespace refhost {

class Tracer final : public HostObject<yzo::ITracer> {
 public:
  struct Line {
    std::uint32_t level;
    std::string text;  // UTF-8
    std::uint32_t threadId;
  };

  Tracer() = default;

  yzo::result_t BeginRecord(std::uint32_t level, yzo::TraceRecord* record, std::uint32_t size) override;
  yzo::result_t SubmitRecord(char* buffer, std::uint32_t count) override;

  // Every level is traced until switched off.
  void EnableLevel(std::uint32_t level, bool enabled);
  // Enlarging a record: a failing one answers the code and leaves the lent block as it was.
  FailurePoint& failures() noexcept { return m_failures; }
  // Also writes each line to stdout as "<level> <text>".
  void SetEcho(bool echo);

  std::vector<Line> Lines() const;
  std::vector<std::string> Texts() const;
  void Clear();
  bool Contains(std::string_view part) const;
  // Waits until a line containing part arrives; false after timeoutMs.
  bool WaitFor(std::string_view part, std::uint32_t timeoutMs) const;
  // Waits until one of the lines after the first `from` ends with tail; false after timeoutMs.
  bool WaitForEnding(std::size_t from, std::string_view tail, std::uint32_t timeoutMs) const;
  // The next line that contains part holds the thread that submits it, once the line is kept,
  // until ReleaseHeld (a test's hold of a component at a traced point).
  void HoldNext(std::string part);
  // Waits until a thread is held; false after timeoutMs.
  bool WaitForHeld(std::uint32_t timeoutMs) const;
  void ReleaseHeld();

  // Calls of BeginRecord with a real level (enlarging not counted).
  std::uint32_t BeginCalls() const;
  // The sizes asked for by enlarging, in order.
  std::vector<std::uint32_t> EnlargeRequests() const;
  // Buffers lent and not handed back yet.
  std::size_t OpenRecords() const;
  // Submits of buffers that were never lent (or were handed back already).
  std::uint32_t ForeignSubmits() const;

 private:
  ~Tracer() override;
  bool ContainsLocked(std::string_view part) const;

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_arrived;
  std::set<std::uint32_t> m_disabled;
  std::unordered_map<char*, std::uint32_t> m_open;  // lent buffer -> its level
  std::vector<Line> m_lines;
  std::vector<std::uint32_t> m_enlargeRequests;
  std::uint32_t m_beginCalls = 0;
  std::uint32_t m_foreignSubmits = 0;
  FailurePoint m_failures;
  bool m_echo = false;
  std::string m_holdPart;  // empty: nothing to hold
  bool m_holding = false;
  bool m_released = false;
  mutable std::condition_variable m_held;
};

}  // namespace refhost
