#pragma once
// The host's framework allocator (0x9cca5603): blocks of the process heap, each one recorded
// while it lives so that leaks, double frees and frees of blocks it never handed out are seen.
// Each block is followed by guard bytes that Free and Realloc check (a damaged guard is reported
// through refhost::memory), and a freed block is filled first. Allocations can be made to fail on
// demand.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class Allocator final : public HostObject<yzo::IAllocator> {
 public:
  void* Alloc(std::uint32_t size) override;
  // Realloc(null, n) allocates; Realloc(block, 0) frees and answers null. A failed reallocation
  // answers null and leaves the block as it was.
  void* Realloc(void* block, std::uint32_t size) override;
  void Free(void* block) override;

  std::size_t LiveBlocks() const;
  std::size_t LiveBytes() const;
  // Frees and reallocations of blocks that this allocator did not hand out (or freed already).
  std::uint32_t ForeignFrees() const;

  // The Alloc and Realloc calls that ask for memory (its Calls count them); a failing one
  // answers null.
  FailurePoint& failures() noexcept { return m_failures; }

 private:
  ~Allocator() override;
  void ReportForeign(const char* operation, void* block);

  mutable std::mutex m_mutex;
  std::unordered_map<void*, std::uint32_t> m_blocks;
  std::size_t m_liveBytes = 0;
  std::uint32_t m_foreignFrees = 0;
  FailurePoint m_failures;
};

}  // namespace refhost
