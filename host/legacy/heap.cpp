/*
 * Serves blocks from malloc and keeps a map from each live block to its requested size, which the
 * guard check and the fill of a dying block both depend on. A block gets its fresh fill, its guard
 * and its map entry before it is handed out; on the way back the guard is checked before the block
 * is filled and freed. One mutex covers the map, the foreign counter and the failure checks made
 * here.
 */
#include "host/legacy/heap.h"

#include <cstdlib>
#include <cstring>

#include "host/framework/guarded_memory.h"

namespace refhost::legacy {

namespace {
constexpr unsigned char kFreshByte = 0xCD;
constexpr char kOwner[] = "refhost::legacy::Heap";
}  // namespace

Heap& Heap::Process() {
  static Heap* heap = new Heap();  // never destroyed: blocks may outlive every runtime
  return *heap;
}

void* Heap::Alloc(std::uint32_t size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_failures.Check() || !memory::FitsWithGuard(size)) return nullptr;
  void* block = std::malloc(size + memory::kGuardSize);
  if (!block) return nullptr;
  std::memset(block, kFreshByte, size);
  memory::WriteGuard(block, size);
  m_blocks[block] = size;
  return block;
}

void* Heap::Realloc(void* old, std::uint32_t size) {
  // Has to come before the lock: Alloc takes the same non-recursive mutex and would deadlock under
  // it.
  if (!old) return Alloc(size);
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_blocks.find(old);
  if (it == m_blocks.end()) {
    ++m_foreignFrees;
    return nullptr;
  }
  memory::CheckGuard(kOwner, old, it->second);
  if (m_failures.Check() || !memory::FitsWithGuard(size)) return nullptr;
  void* block = std::malloc(size + memory::kGuardSize);
  if (!block) return nullptr;
  // Growing 8 bytes to 20 keeps 8 and fills the other 12 with the fresh byte; shrinking 20 to 8
  // keeps 8 and fills none.
  const std::uint32_t kept = it->second < size ? it->second : size;
  std::memcpy(block, old, kept);
  std::memset(static_cast<char*>(block) + kept, kFreshByte, size - kept);
  memory::WriteGuard(block, size);
  // Reads the old size through the iterator, so it must run before the erase invalidates it.
  memory::FillFreed(old, it->second);
  m_blocks.erase(it);
  std::free(old);
  m_blocks[block] = size;
  return block;
}

bool Heap::Free(void* block) {
  if (!block) return true;
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_blocks.find(block);
  if (it == m_blocks.end()) {
    ++m_foreignFrees;
    return false;
  }
  memory::CheckGuard(kOwner, block, it->second);
  memory::FillFreed(block, it->second);
  m_blocks.erase(it);
  std::free(block);
  return true;
}

bool Heap::Owns(const void* block) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_blocks.count(const_cast<void*>(block)) != 0;
}

std::uint32_t Heap::SizeOf(const void* block) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_blocks.find(const_cast<void*>(block));
  // 0 stands for an unknown block and also for a live block of size 0; Owns tells them apart.
  return it == m_blocks.end() ? 0 : it->second;
}

std::size_t Heap::LiveBlocks() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_blocks.size();
}

std::uint32_t Heap::ForeignFrees() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_foreignFrees;
}

}  // namespace refhost::legacy
