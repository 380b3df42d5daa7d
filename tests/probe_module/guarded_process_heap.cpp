// The runtime's process-heap blocks for a test build of a module: each block is followed by guard
// bytes (refhost::memory) that the free checks, and is filled when freed. The blocks carry no
// header, so a block that another module frees with HeapFree stays valid; their sizes are kept
// aside, and a block this module did not hand out is freed unchecked.
#include <windows.h>

#include <mutex>
#include <unordered_map>

#include "host/framework/guarded_memory.h"
#include "yzo/allocator.h"

namespace yzo::detail {
namespace {

constexpr char kOwner[] = "module process heap";

struct Blocks {
  std::mutex mutex;
  std::unordered_map<void*, std::size_t> sizes;
};

// Lives as long as the process: blocks may be freed while the module's statics are destroyed.
Blocks& TheBlocks() {
  static Blocks* blocks = new Blocks();
  return *blocks;
}

}  // namespace

void* ProcessHeapAlloc(std::size_t bytes) noexcept {
  const std::size_t size = bytes ? bytes : 1;
  if (!refhost::memory::FitsWithGuard(size)) return nullptr;
  void* block = ::HeapAlloc(::GetProcessHeap(), 0, size + refhost::memory::kGuardSize);
  if (!block) return nullptr;
  refhost::memory::WriteGuard(block, size);
  try {
    Blocks& blocks = TheBlocks();
    const std::lock_guard<std::mutex> lock(blocks.mutex);
    blocks.sizes[block] = size;
  } catch (...) {
    ::HeapFree(::GetProcessHeap(), 0, block);
    return nullptr;
  }
  return block;
}

void ProcessHeapFree(void* block) noexcept {
  if (!block) return;
  std::size_t size = 0;
  {
    Blocks& blocks = TheBlocks();
    const std::lock_guard<std::mutex> lock(blocks.mutex);
    const auto it = blocks.sizes.find(block);
    if (it != blocks.sizes.end()) {
      size = it->second;
      blocks.sizes.erase(it);
    }
  }
  if (size) {
    refhost::memory::CheckGuard(kOwner, block, size);
    refhost::memory::FillFreed(block, size);
  }
  ::HeapFree(::GetProcessHeap(), 0, block);
}

}  // namespace yzo::detail
