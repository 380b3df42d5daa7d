#pragma once
// The host's framework allocator (0x9cca5603): blocks of the process heap, each one recorded
// while it lives so that leaks, double frees and frees of blocks it never handed out are seen.
// Allocations can be made to fail on demand.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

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
  // Alloc and Realloc calls that asked for memory, failed ones included.
  std::uint32_t Allocations() const;
  // Frees and reallocations of blocks that this allocator did not hand out (or freed already).
  std::uint32_t ForeignFrees() const;

  // The nth allocation from now fails (1: the next one); the ones after it succeed again.
  void FailNth(std::uint32_t n);
  // Every allocation fails until StopFailing.
  void FailAll();
  void StopFailing();

 private:
  ~Allocator() override;
  // Counts the request and answers whether it is to fail; called with m_mutex held.
  bool TakeFailure();
  void ReportForeign(const char* operation, void* block);

  mutable std::mutex m_mutex;
  std::unordered_map<void*, std::uint32_t> m_blocks;
  std::size_t m_liveBytes = 0;
  std::uint32_t m_allocations = 0;
  std::uint32_t m_foreignFrees = 0;
  std::uint32_t m_failCountdown = 0;
  bool m_failAll = false;
};

}  // namespace refhost
