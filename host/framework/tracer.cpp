/*
 * Lends heap blocks for trace records and keeps the text that comes back in them. BeginRecord
 * lends a block and notes it in m_open with its level; the same call with kEnlarge resizes it, and
 * SubmitRecord copies the text, frees the block and wakes waiters. One mutex guards all of this
 * state except the failure point's own. m_arrived signals new lines, and m_held serves both a held
 * thread and the test that waits for it.
 */
#include "host/framework/tracer.h"

#include <windows.h>

#include <chrono>
#include <cstdio>

#include "yzo/trace.h"

namespace refhost {

Tracer::~Tracer() {
  // Blocks lent but never submitted still belong to the tracer.
  for (const auto& [buffer, level] : m_open) ::HeapFree(::GetProcessHeap(), 0, buffer);
}

yzo::result_t Tracer::BeginRecord(std::uint32_t level, yzo::TraceRecord* record, std::uint32_t size) {
  if (!record) return yzo::eInvalidArgument;
  std::lock_guard lock(m_mutex);
  if (level == yzo::ITracer::kEnlarge) {
    m_enlargeRequests.push_back(size);
    const auto it = m_open.find(record->buffer);
    // Looked up before the heap is touched, so only a block that is currently lent is ever
    // resized.
    if (it == m_open.end()) return yzo::eInvalidArgument;
    if (const yzo::result_t failure = m_failures.Check()) return failure;
    void* grown = ::HeapReAlloc(::GetProcessHeap(), 0, record->buffer, size);
    // HeapReAlloc leaves the old block valid when it fails, so its entry in m_open stays too.
    if (!grown) return yzo::eOutOfMemory;
    // The block may move, so its entry gets a new key. The level is saved first because erase
    // destroys it.
    const std::uint32_t lineLevel = it->second;
    m_open.erase(it);
    record->buffer = static_cast<char*>(grown);
    m_open.emplace(record->buffer, lineLevel);
    return yzo::eOk;
  }
  ++m_beginCalls;
  record->buffer = nullptr;
  // Success with a null buffer tells the caller that this level is not recorded; nothing is lent
  // and no submit is due.
  if (m_disabled.count(level)) return yzo::eOk;
  auto* buffer = static_cast<char*>(::HeapAlloc(::GetProcessHeap(), 0, size ? size : 1));
  if (!buffer) return yzo::eOutOfMemory;
  m_open.emplace(buffer, level);
  record->buffer = buffer;
  return yzo::eOk;
}

yzo::result_t Tracer::SubmitRecord(char* buffer, std::uint32_t count) {
  Line line;
  bool hold = false;
  {
    std::lock_guard lock(m_mutex);
    const auto it = m_open.find(buffer);
    if (it == m_open.end()) {
      ++m_foreignSubmits;
      return yzo::eInvalidArgument;
    }
    // The text is taken by count, not up to a terminator, and has to be copied before the block is
    // freed.
    line = Line{it->second, std::string(buffer, count), ::GetCurrentThreadId()};
    m_open.erase(it);
    ::HeapFree(::GetProcessHeap(), 0, buffer);
    if (m_echo) {
      std::printf("%u %s\n", line.level, line.text.c_str());
      std::fflush(stdout);
    }
    // The empty check matters: an empty part would be found in every line.
    hold = !m_holdPart.empty() && line.text.find(m_holdPart) != std::string::npos;
    if (hold) {
      // Cleared so that one HoldNext holds one line only.
      m_holdPart.clear();
      m_holding = true;
    }
    m_lines.push_back(std::move(line));
  }
  m_arrived.notify_all();
  if (hold) {
    m_held.notify_all();
    std::unique_lock lock(m_mutex);
    // Waiting gives up the mutex, so other threads go on tracing. A release that came before this
    // point is remembered in m_released and lets the thread straight through.
    m_held.wait(lock, [this] { return m_released; });
    m_holding = false;
  }
  return yzo::eOk;
}

void Tracer::HoldNext(std::string part) {
  std::lock_guard lock(m_mutex);
  m_holdPart = std::move(part);
  // Reset so that an earlier ReleaseHeld does not free the next held thread at once.
  m_released = false;
}

bool Tracer::WaitForHeld(std::uint32_t timeoutMs) const {
  std::unique_lock lock(m_mutex);
  return m_held.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_holding; });
}

void Tracer::ReleaseHeld() {
  {
    std::lock_guard lock(m_mutex);
    m_released = true;
  }
  m_held.notify_all();
}

void Tracer::EnableLevel(std::uint32_t level, bool enabled) {
  std::lock_guard lock(m_mutex);
  if (enabled)
    m_disabled.erase(level);
  else
    m_disabled.insert(level);
}

void Tracer::SetEcho(bool echo) {
  std::lock_guard lock(m_mutex);
  m_echo = echo;
}

std::vector<Tracer::Line> Tracer::Lines() const {
  std::lock_guard lock(m_mutex);
  return m_lines;
}

std::vector<std::string> Tracer::Texts() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> texts;
  for (const auto& line : m_lines) texts.push_back(line.text);
  return texts;
}

// Lent blocks, switched-off levels and a pending hold stay. Line positions start again at 0, so a
// `from` taken earlier no longer fits WaitForEnding.
void Tracer::Clear() {
  std::lock_guard lock(m_mutex);
  m_lines.clear();
  m_enlargeRequests.clear();
  m_beginCalls = 0;
  m_foreignSubmits = 0;
}

// The caller must hold m_mutex. The wait predicates use this form because Contains would lock the
// mutex a second time.
bool Tracer::ContainsLocked(std::string_view part) const {
  for (const auto& line : m_lines)
    if (line.text.find(part) != std::string::npos) return true;
  return false;
}

bool Tracer::Contains(std::string_view part) const {
  std::lock_guard lock(m_mutex);
  return ContainsLocked(part);
}

bool Tracer::WaitFor(std::string_view part, std::uint32_t timeoutMs) const {
  std::unique_lock lock(m_mutex);
  return m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return ContainsLocked(part); });
}

bool Tracer::WaitForEnding(std::size_t from, std::string_view tail, std::uint32_t timeoutMs) const {
  std::unique_lock lock(m_mutex);
  return m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    // With from = 3 the lines at 0 to 2 are skipped. A match that is already there ends the wait
    // at once.
    for (std::size_t i = from; i < m_lines.size(); ++i)
      if (std::string_view(m_lines[i].text).ends_with(tail)) return true;
    return false;
  });
}

std::uint32_t Tracer::BeginCalls() const {
  std::lock_guard lock(m_mutex);
  return m_beginCalls;
}

std::vector<std::uint32_t> Tracer::EnlargeRequests() const {
  std::lock_guard lock(m_mutex);
  return m_enlargeRequests;
}

std::size_t Tracer::OpenRecords() const {
  std::lock_guard lock(m_mutex);
  return m_open.size();
}

std::uint32_t Tracer::ForeignSubmits() const {
  std::lock_guard lock(m_mutex);
  return m_foreignSubmits;
}

}  // namespace refhost
