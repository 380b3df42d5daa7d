#pragma once
// The legacy heap of the reference runtime: one per process, as the legacy runtime's own heap.
// Every block is recorded while it lives, so that tests can prove that records free what they
// allocate; frees of unknown blocks are counted, never performed. New bytes are filled with 0xCD
// so that code reading memory it never wrote sees garbage, not zeros; guard bytes after each block
// are checked when it is freed or moved (refhost::memory), and freed blocks are filled.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "host/framework/failure_injection.h"

namespace refhost::legacy {

class Heap {
 public:
  static Heap& Process();

  // Null when the allocation fails (or is made to fail).
  void* Alloc(std::uint32_t size);
  // Keeps the content up to the smaller size; the block moves. Null on failure, the old block
  // then stays as it was. A null old block allocates.
  void* Realloc(void* old, std::uint32_t size);
  // False for a block that the heap did not hand out (nothing is freed then).
  bool Free(void* block);
  bool Owns(const void* block) const;
  std::uint32_t SizeOf(const void* block) const;

  std::size_t LiveBlocks() const;
  std::uint32_t ForeignFrees() const;
  // The Alloc and Realloc calls that ask for memory; a failing one answers null.
  FailurePoint& failures() noexcept { return m_failures; }

 private:
  Heap() = default;

  mutable std::mutex m_mutex;
  std::unordered_map<void*, std::uint32_t> m_blocks;
  std::uint32_t m_foreignFrees = 0;
  FailurePoint m_failures;
};

}  // namespace refhost::legacy
