/*
 * Serves blocks from the process heap with a guard behind each, and records address and requested
 * size in m_blocks. Realloc and Free look a block up there first and leave unknown ones untouched.
 * One mutex covers the record, the counters and the heap calls on live blocks.
 */
#include "host/framework/host_allocator.h"

#include <windows.h>

#include <cstdio>
#include <utility>

#include "host/framework/guarded_memory.h"

namespace refhost {
namespace {
constexpr char kOwner[] = "refhost::Allocator";
}  // namespace

Allocator::~Allocator() {
  // Blocks still alive belong to callers that leaked them; tests read LiveBlocks before this.
  for (const auto& block : m_blocks) ::HeapFree(::GetProcessHeap(), 0, block.first);
}

// Called with m_mutex held, which protects the counter.
void Allocator::ReportForeign(const char* operation, void* block) {
  ++m_foreignFrees;
  std::fprintf(stderr, "refhost::Allocator: %s of a block it did not hand out: %p\n", operation, block);
}

void* Allocator::Alloc(std::uint32_t size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Check comes first so that oversized requests are counted too. The largest size accepted is
  // 0xFFFFFFEF, which leaves room for the 16 guard bytes.
  if (m_failures.Check() || !memory::FitsWithGuard(size)) return nullptr;
  void* block = ::HeapAlloc(::GetProcessHeap(), 0, size + memory::kGuardSize);
  if (!block) return nullptr;
  memory::WriteGuard(block, size);
  try {
    m_blocks.emplace(block, size);
  } catch (...) {
    ::HeapFree(::GetProcessHeap(), 0, block);
    return nullptr;
  }
  m_liveBytes += size;
  return block;
}

void* Allocator::Realloc(void* block, std::uint32_t size) {
  // Delegates before taking the lock, because Alloc and Free lock m_mutex themselves and it is not
  // recursive.
  if (!block) return Alloc(size);
  if (size == 0) {
    Free(block);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_blocks.find(block);
  if (it == m_blocks.end()) {
    ReportForeign("Realloc", block);
    return nullptr;
  }
  // Checked before the heap call, since growing turns the old guard bytes into part of the
  // caller's block.
  memory::CheckGuard(kOwner, block, it->second);
  if (m_failures.Check() || !memory::FitsWithGuard(size)) return nullptr;
  void* moved = ::HeapReAlloc(::GetProcessHeap(), 0, block, size + memory::kGuardSize);
  if (!moved) return nullptr;
  memory::WriteGuard(moved, size);
  // Needs the old size, so it runs before the record is updated: 100 bytes shrunk to 40 takes off
  // 100 and adds 40.
  m_liveBytes = m_liveBytes - it->second + size;
  if (moved == block) {
    it->second = size;
    return moved;
  }
  // Re-keying the node needs no new memory, so the record cannot be lost here.
  auto node = m_blocks.extract(it);
  node.key() = moved;
  node.mapped() = size;
  m_blocks.insert(std::move(node));
  return moved;
}

void Allocator::Free(void* block) {
  if (!block) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_blocks.find(block);
  if (it == m_blocks.end()) {
    // Never handed to the heap: the block may belong to another heap, or be freed already.
    ReportForeign("Free", block);
    return;
  }
  memory::CheckGuard(kOwner, block, it->second);
  // Filling and the byte count read the size from the record, so both come before the erase.
  memory::FillFreed(block, it->second);
  m_liveBytes -= it->second;
  m_blocks.erase(it);
  ::HeapFree(::GetProcessHeap(), 0, block);
}

std::size_t Allocator::LiveBlocks() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_blocks.size();
}

std::size_t Allocator::LiveBytes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_liveBytes;
}

std::uint32_t Allocator::ForeignFrees() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_foreignFrees;
}

}  // namespace refhost
