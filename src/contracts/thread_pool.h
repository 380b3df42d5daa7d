#pragma once
// The host's thread pools: a factory that makes pools from a parameter record, and pools that run
// work items (yzo::IRunnable) on their own threads.
//
// Own operations are counted from the first operation after the yzo::IObject ones.
#include <cstddef>
#include <cstdint>

#include "yzo/interfaces.h"

// The pool's parameters: 20 bytes, little-endian, in the host's format. The module fills the
// fields it is told to; what the host makes of them is the host's (the reference host reads the
// word at 8 as its thread count).
#pragma pack(push, 1)
struct ThreadPoolParameters {
  std::uint32_t word0;
  std::uint32_t word4;
  std::uint32_t word8;
  std::uint32_t word12;
  std::uint8_t byte16;
  std::uint16_t word17;
  std::uint8_t byte19;
};
#pragma pack(pop)
static_assert(sizeof(ThreadPoolParameters) == 20);
static_assert(offsetof(ThreadPoolParameters, word8) == 8 && offsetof(ThreadPoolParameters, byte16) == 16 &&
              offsetof(ThreadPoolParameters, word17) == 17 && offsetof(ThreadPoolParameters, byte19) == 19);

// The pool's own operations take no pool id; this one is ours.
struct IThreadPool : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x3b0c6e51;
  // Queues the work item with a reference of the pool's own and calls its Run later on a pool
  // thread; reserved is 0.
  virtual yzo::result_t AddTask(yzo::IRunnable* task, std::uint32_t reserved) = 0;
  // Returns when no work item of the pool is queued or running.
  virtual yzo::result_t WaitForAllTasks() = 0;
  // Drops the queued work items (their references go); running ones run on.
  virtual yzo::result_t CancelAllTasks() = 0;
};

struct IThreadPoolFactory : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xfe5341d4;
  // A new pool with one reference for the caller; reserved is null.
  virtual yzo::result_t CreateThreadPool(const ThreadPoolParameters* parameters, void* reserved,
                                         IThreadPool** pool) = 0;
};
