/*
 * Drives the host's allocator through allocation, reallocation and freeing, and compares the
 * counters it keeps with what each step should leave behind. Google Test builds the fixture anew
 * for each test, so live blocks, foreign frees and counted calls start from zero. Failures are
 * armed through failures() and last until Stop or another verb. The last test puts the allocator
 * under framework strings, which reach it through abi_v1_allocator.
 */
#include "host/framework/host_allocator.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "yzo/types/basic_string.h"

namespace {

class AllocatorTest : public ::testing::Test {
 protected:
  refhost::Ref<refhost::Allocator> allocator = refhost::Make<refhost::Allocator>();
};

TEST_F(AllocatorTest, CountsLiveBlocksThroughAllocReallocAndFree) {
  void* a = allocator->Alloc(10);
  // A request for 0 bytes still gives a live block that must be freed; it adds nothing to the 10
  // live bytes.
  void* b = allocator->Alloc(0);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(allocator->LiveBlocks(), 2u);
  EXPECT_EQ(allocator->LiveBytes(), 10u);

  std::memset(a, 0x5a, 10);
  void* grown = allocator->Realloc(a, 4000);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(grown)[9], 0x5a);
  EXPECT_EQ(allocator->LiveBlocks(), 2u);
  EXPECT_EQ(allocator->LiveBytes(), 4000u);

  // Realloc to 0 frees the block, so the null is no failure and grown must not be used again.
  EXPECT_EQ(allocator->Realloc(grown, 0), nullptr);
  void* c = allocator->Realloc(nullptr, 8);
  ASSERT_NE(c, nullptr);
  allocator->Free(b);
  allocator->Free(c);
  allocator->Free(nullptr);
  EXPECT_EQ(allocator->LiveBlocks(), 0u);
  EXPECT_EQ(allocator->LiveBytes(), 0u);
  // Alloc(10), Alloc(0), the growth to 4000 and Realloc(nullptr, 8) make four; frees, and the
  // Realloc to 0 that acts as one, are not counted.
  EXPECT_EQ(allocator->failures().Calls(), 4u);
  EXPECT_EQ(allocator->ForeignFrees(), 0u);
}

TEST_F(AllocatorTest, FailsOnDemand) {
  allocator->failures().FailNth(2);
  void* first = allocator->Alloc(4);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(allocator->Alloc(4), nullptr);
  void* third = allocator->Alloc(4);
  EXPECT_NE(third, nullptr);

  allocator->failures().FailAll();
  EXPECT_EQ(allocator->Alloc(4), nullptr);
  // A failed reallocation keeps the block as it was.
  EXPECT_EQ(allocator->Realloc(first, 64), nullptr);
  // Only first and third are live: the refused calls added no block.
  EXPECT_EQ(allocator->LiveBlocks(), 2u);
  allocator->failures().Stop();
  void* fourth = allocator->Alloc(4);
  EXPECT_NE(fourth, nullptr);

  allocator->Free(first);
  allocator->Free(third);
  allocator->Free(fourth);
  EXPECT_EQ(allocator->LiveBlocks(), 0u);
}

TEST_F(AllocatorTest, ReportsFreesOfBlocksItDidNotHandOut) {
  void* heapBlock = ::HeapAlloc(::GetProcessHeap(), 0, 16);
  allocator->Free(heapBlock);
  EXPECT_EQ(allocator->ForeignFrees(), 1u);
  // The foreign block was left alone: it is still the heap's to free.
  EXPECT_TRUE(::HeapFree(::GetProcessHeap(), 0, heapBlock));

  void* block = allocator->Alloc(8);
  allocator->Free(block);
  allocator->Free(block);
  EXPECT_EQ(allocator->Realloc(block, 16), nullptr);
  // One for the heap block, one for the second Free and one for Realloc of a freed block, which is
  // refused with null.
  EXPECT_EQ(allocator->ForeignFrees(), 3u);
  EXPECT_EQ(allocator->LiveBlocks(), 0u);
}

TEST_F(AllocatorTest, BacksFrameworkStrings) {
  {
    yzo::types::basic_string_t<char16_t> text(u"a text longer than the inline buffer",
                                              yzo::abi_v1_allocator(allocator.get()));
    EXPECT_EQ(allocator->LiveBlocks(), 1u);
    // The string holds a reference of its own beside the fixture's, and gives it back when it is
    // destroyed.
    EXPECT_EQ(allocator->RefCount(), 2u);
  }
  EXPECT_EQ(allocator->LiveBlocks(), 0u);
  EXPECT_EQ(allocator->RefCount(), 1u);

  allocator->failures().FailAll();
  // Building an empty string needs no memory, so it works although allocation already fails; the
  // append is the first to ask.
  yzo::types::basic_string_t<char> text{yzo::abi_v1_allocator(allocator.get())};
  EXPECT_THROW(text.append("more than fifteen characters", 28), std::bad_alloc);
}

}  // namespace
