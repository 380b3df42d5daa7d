// Overruns of the host's allocator, the legacy heap and the test programs' operator new are caught
// when the block is freed.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "fixtures/memory_check.h"
#include "host/framework/guarded_memory.h"
#include "host/framework/host_allocator.h"
#include "host/legacy/heap.h"

namespace {

struct Kind {
  const char* owner;
  std::function<void*(std::uint32_t)> allocate;
  std::function<void(void*)> free;
};

// The byte is written through a pointer that the compiler cannot follow: it may neither reason
// the store away nor warn about a write it can see is out of bounds.
void WriteAt(void* block, std::size_t offset, unsigned char value) {
  unsigned char* volatile bytes = static_cast<unsigned char*>(block);
  bytes[offset] = value;
}

class GuardedMemory : public ::testing::Test {
 protected:
  refhost::Ref<refhost::Allocator> m_allocator = refhost::Make<refhost::Allocator>();
  const Kind m_kinds[3] = {
      {"refhost::Allocator", [this](std::uint32_t n) { return m_allocator->Alloc(n); },
       [this](void* p) { m_allocator->Free(p); }},
      {"refhost::legacy::Heap", [](std::uint32_t n) { return refhost::legacy::Heap::Process().Alloc(n); },
       [](void* p) { refhost::legacy::Heap::Process().Free(p); }},
      {"operator new", [](std::uint32_t n) { return ::operator new(n); }, [](void* p) { ::operator delete(p); }},
  };
};

TEST_F(GuardedMemory, OneBytePastTheBlockIsReportedWhenItIsFreed) {
  for (const Kind& kind : m_kinds) {
    for (const std::uint32_t size : {1u, 16u, 37u}) {
      const fixtures::DamageCapture capture;
      void* block = kind.allocate(size);
      ASSERT_NE(block, nullptr) << kind.owner;
      std::memset(block, 0x5a, size);  // the whole block is the caller's
      WriteAt(block, size, 0x5a);
      kind.free(block);
      EXPECT_EQ(capture.Reports(), 1) << kind.owner << " " << size;
      EXPECT_EQ(capture.LastReport().rfind(std::string(kind.owner) + ": block ", 0), 0u) << capture.LastReport();
      EXPECT_NE(capture.LastReport().find("written past its end"), std::string::npos) << capture.LastReport();
    }
  }
}

TEST_F(GuardedMemory, BlocksUsedWithinTheirSizeAreNotReported) {
  const fixtures::DamageCapture capture;
  for (const Kind& kind : m_kinds) {
    void* block = kind.allocate(24);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xfd, 24);  // even the guard's own byte value, inside the block
    kind.free(block);
  }
  // Moving blocks keeps their guards with them.
  void* moved = m_allocator->Realloc(m_allocator->Alloc(8), 100);
  std::memset(moved, 1, 100);
  m_allocator->Free(moved);
  void* legacy = refhost::legacy::Heap::Process().Realloc(refhost::legacy::Heap::Process().Alloc(8), 3);
  std::memset(legacy, 1, 3);
  refhost::legacy::Heap::Process().Free(legacy);
  EXPECT_EQ(capture.Reports(), 0) << capture.LastReport();
}

// A size that does not fit in 32 bits with its guard is refused, never wrapped to a tiny block.
TEST_F(GuardedMemory, ASizeThatDoesNotFitWithItsGuardIsRefused) {
  const fixtures::DamageCapture capture;
  refhost::legacy::Heap& heap = refhost::legacy::Heap::Process();
  const struct {
    const char* owner;
    std::function<void*(void*, std::uint32_t)> realloc;
  } reallocators[] = {
      {"refhost::Allocator", [this](void* p, std::uint32_t n) { return m_allocator->Realloc(p, n); }},
      {"refhost::legacy::Heap", [&](void* p, std::uint32_t n) { return heap.Realloc(p, n); }},
  };
  for (std::size_t i = 0; i < std::size(reallocators); ++i) {
    const Kind& kind = m_kinds[i];
    for (const std::uint32_t size : {0xFFFFFFF8u, 0xFFFFFFF0u + 1, 0xFFFFFFFFu})
      EXPECT_EQ(kind.allocate(size), nullptr) << kind.owner << " " << size;
    void* block = kind.allocate(8);
    ASSERT_NE(block, nullptr) << kind.owner;
    std::memset(block, 0x5a, 8);
    EXPECT_EQ(reallocators[i].realloc(block, 0xFFFFFFF8u), nullptr) << kind.owner;
    EXPECT_EQ(static_cast<unsigned char*>(block)[7], 0x5a) << kind.owner << ": the block stays as it was";
    kind.free(block);
  }
  static_assert(refhost::memory::FitsWithGuard(0xFFFFFFEFu) && !refhost::memory::FitsWithGuard(0xFFFFFFF0u));
  EXPECT_EQ(m_allocator->LiveBlocks(), 0u);
  EXPECT_EQ(capture.Reports(), 0) << capture.LastReport();
}

TEST_F(GuardedMemory, AReallocationChecksTheBlockItMoves) {
  const fixtures::DamageCapture capture;
  void* block = m_allocator->Alloc(8);
  WriteAt(block, 8, 0);
  block = m_allocator->Realloc(block, 64);
  EXPECT_EQ(capture.Reports(), 1);
  m_allocator->Free(block);

  void* legacy = refhost::legacy::Heap::Process().Alloc(8);
  WriteAt(legacy, 9, 0);
  legacy = refhost::legacy::Heap::Process().Realloc(legacy, 64);
  EXPECT_EQ(capture.Reports(), 2);
  refhost::legacy::Heap::Process().Free(legacy);
}

// Without a capture, as in every other test, the report fails the test that runs.
TEST_F(GuardedMemory, ADamagedBlockFailsTheRunningTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        void* block = ::operator new(8);
        WriteAt(block, 8, 0);
        ::operator delete(block);
      },
      "memory check: operator new: block ");
}

TEST_F(GuardedMemory, DeletingWhatOperatorNewNeverGaveIsReported) {
  const fixtures::DamageCapture capture;
  alignas(16) unsigned char notABlock[64] = {};
  unsigned char* volatile pointer = notABlock + 16;  // hidden from the compiler's checks
  ::operator delete(pointer);
  EXPECT_EQ(capture.Reports(), 1);
  EXPECT_NE(capture.LastReport().find("is no block of operator new"), std::string::npos);
}

}  // namespace
