/*
 * Checks vector_t, a vector with a fixed four-word layout whose memory comes from a counted
 * allocator or, without one, from the process heap. Byte vectors show growth, wide strings show
 * elements that own blocks, and Tracked shows the order of destruction. Failures are armed on the
 * allocator just before the call under test, and contents, live blocks and reference counts are
 * compared before and after. The fixture's destructor then expects no live block, which catches a
 * leak in the tests that use it. Several checks assume 32-bit pointers.
 */
#include "yzo/types/vector.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/framework/host_allocator.h"
#include "yzo/types/basic_string.h"

namespace {

using yzo::abi_v1_allocator;
using yzo::types::vector_t;
using Bytes = vector_t<std::uint8_t>;
using WStrings = vector_t<yzo::types::wstring_t>;

class VectorTest : public ::testing::Test {
 protected:
  ~VectorTest() override { EXPECT_EQ(allocator->LiveBlocks(), 0u); }
  refhost::Ref<refhost::Allocator> allocator = refhost::Make<refhost::Allocator>();
  abi_v1_allocator alloc{allocator.get()};
};

// A full byte vector of `size` bytes (capacity == size).
Bytes FullBytes(std::uint32_t size, const abi_v1_allocator& alloc) {
  // Construction with a count allocates exactly that many elements, so the next append has to
  // grow.
  Bytes v(size, std::uint8_t(0xab), alloc);
  EXPECT_EQ(v.capacity(), size);
  return v;
}

TEST_F(VectorTest, LayoutIsBeginEndCapacityEndAllocator) {
  Bytes v(alloc);
  // Three bytes in an empty vector get a capacity of 4, which keeps the end and the capacity end
  // apart and lets the words below tell them from each other.
  v.append(3);
  std::uint32_t words[4];
  std::memcpy(words, &v, sizeof(words));
  EXPECT_EQ(words[0], reinterpret_cast<std::uintptr_t>(v.data()));
  EXPECT_EQ(words[1], reinterpret_cast<std::uintptr_t>(v.data() + 3));
  EXPECT_EQ(words[2], reinterpret_cast<std::uintptr_t>(v.data() + 4));
  EXPECT_EQ(words[3], reinterpret_cast<std::uintptr_t>(allocator.get()));
  static_assert(sizeof(WStrings) == 16);
}

TEST_F(VectorTest, ByteAppendGrowth) {
  struct Case {
    // A full vector grows to its size plus the larger of its size and the number added: 10 and 3
    // give 20, 2 and 5 give 7. One byte added to an empty vector gets the small minimum of 4
    // instead.
    std::uint32_t size, added, capacity;
  } const cases[] = {{0, 1, 4}, {10, 3, 20}, {2, 5, 7}, {0, 9, 9}, {3, 3, 6}};
  for (const auto& c : cases) {
    Bytes v = c.size ? FullBytes(c.size, alloc) : Bytes(alloc);
    v.append(c.added);
    EXPECT_EQ(v.size(), c.size + c.added) << c.size << "+" << c.added;
    EXPECT_EQ(v.capacity(), c.capacity) << c.size << "+" << c.added;
    for (std::uint32_t i = 0; i < c.size; ++i) ASSERT_EQ(v[i], 0xab);
    // Bytes added by count alone are zeroed, so nothing left in the block shows through.
    for (std::uint32_t i = c.size; i < v.size(); ++i) ASSERT_EQ(v[i], 0);
  }
}

TEST_F(VectorTest, ByteAppendsFromValueAndFromItself) {
  Bytes v(alloc);
  v.append(2, std::uint8_t(7));
  const std::uint8_t src[] = {1, 2, 3};
  v.append(src, 3);
  // The vector held 2 of 4 bytes, and 3 more do not fit. The new capacity is 2 + 3 = 5, since 3 is
  // more than the old size.
  EXPECT_EQ(v.capacity(), 5u);
  v.append(v.data(), v.size());  // the source lies in the block being replaced
  const std::uint8_t expected[] = {7, 7, 1, 2, 3, 7, 7, 1, 2, 3};
  ASSERT_EQ(v.size(), 10u);
  EXPECT_EQ(std::memcmp(v.data(), expected, 10), 0);
  EXPECT_EQ(v.capacity(), 10u);
}

TEST_F(VectorTest, ByteAppendBeyondAddressableThrowsAndKeepsBytes) {
  Bytes v = FullBytes(8, alloc);
  const std::uint8_t* before = v.data();
  try {
    // In 32 bits 8 + 0xfffffff8 wraps to 0, so a check made on the sum would let this through. The
    // limit must be tested before adding, and before the old block is touched.
    v.append(0xfffffff8u);
    FAIL();
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "vector::append");
  }
  EXPECT_EQ(v.data(), before);
  EXPECT_EQ(v.size(), 8u);
}

TEST_F(VectorTest, FailedAllocationThrowsBadAllocAndKeepsContents) {
  Bytes v = FullBytes(4, alloc);
  allocator->failures().FailNth(1);
  EXPECT_THROW(v.append(1), std::bad_alloc);
  EXPECT_EQ(v.size(), 4u);
  EXPECT_EQ(v.capacity(), 4u);
  allocator->failures().FailNth(1);
  // A copy that gets no block throws from the constructor; the source stays usable and nothing is
  // left to free.
  EXPECT_THROW(Bytes copy(v), std::bad_alloc);
}

TEST_F(VectorTest, StringAppendGrowthPutsNewElementLastAndKeepsOrder) {
  WStrings built(alloc);
  built.append(yzo::types::wstring_t(u"a string long enough for the heap", alloc));
  EXPECT_EQ(built.capacity(), 4u);
  for (char16_t c = u'b'; c <= u'e'; ++c) built.push_back(yzo::types::wstring_t(std::u16string(20, c), alloc));
  WStrings full(built);  // exact capacity: full at 5
  ASSERT_EQ(full.capacity(), 5u);
  full.push_back(full[0]);  // the source lies in the block being replaced
  EXPECT_EQ(full.capacity(), 10u);
  ASSERT_EQ(full.size(), 6u);
  // Growth that moved the old elements out before copying the argument would append an emptied
  // string here.
  EXPECT_EQ(full[5], built[0]);
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(full[i], built[i]) << i;
  EXPECT_EQ(full[3].get_allocator(), alloc);
}

// Returns the allocator's reference count (AddRef answers the new count).
std::uint32_t RefCount(yzo::IAllocator* allocator) {
  allocator->AddRef();
  return allocator->Release();
}

TEST_F(VectorTest, CopySharesAllocatorAndAllocatesExactly) {
  Bytes src(alloc);
  src.append(5, std::uint8_t(9));
  const std::uint32_t refs = RefCount(allocator.get());
  Bytes copy(src);
  // The copy adds one reference to the allocator, since it has to free its own block later.
  EXPECT_EQ(RefCount(allocator.get()), refs + 1);
  EXPECT_EQ(copy.capacity(), 5u);
  EXPECT_EQ(copy.get_allocator(), alloc);
  EXPECT_EQ(std::memcmp(copy.data(), src.data(), 5), 0);

  // Copying an empty vector must not ask for memory at all, and the unchanged call counter shows
  // that.
  const std::uint32_t before = allocator->failures().Calls();
  Bytes empty(alloc);
  Bytes emptyCopy(empty);
  EXPECT_EQ(emptyCopy.data(), nullptr);
  EXPECT_EQ(allocator->failures().Calls(), before);
}

TEST_F(VectorTest, FailedElementCopyUndoesTheCopy) {
  WStrings src(alloc);
  for (int i = 0; i < 4; ++i) src.push_back(yzo::types::wstring_t(u"a string that needs a heap block", alloc));
  const std::size_t blocks = allocator->LiveBlocks();
  const std::uint32_t refs = RefCount(allocator.get());
  allocator->failures().FailNth(4);  // the vector's block, two strings, then the third string fails
  // The undo has to destroy the two finished strings, free the new block and drop the references
  // taken on the way, so both counters return to their earlier values.
  EXPECT_THROW(WStrings copy(src), std::bad_alloc);
  EXPECT_EQ(allocator->LiveBlocks(), blocks);
  EXPECT_EQ(RefCount(allocator.get()), refs);
  EXPECT_EQ(src.size(), 4u);
}

TEST_F(VectorTest, FullStringVectorAtTheLargestCountThrows) {
  // The largest count is the 32-bit address space divided by the element size: 0xffffffff / 32 =
  // 0x7ffffff for strings and 0xffffffff / 20 = 0xccccccc for five words.
  static_assert(WStrings::kMaxCount == 0x7ffffff);
  static_assert(vector_t<std::array<std::uint32_t, 5>>::kMaxCount == 0xccccccc);
  // A vector that claims the largest count: its block is never touched before the check.
  WStrings v(alloc);
  // In 32 bits the end wraps to 0xffe0, below begin. Taken as an unsigned difference it is still
  // 0xffffffe0 bytes, which is 0x7ffffff elements of 32 bytes.
  const std::uintptr_t begin = 0x10000, end = begin + std::uintptr_t(0x7ffffff) * 32;
  std::uint32_t words[3] = {std::uint32_t(begin), std::uint32_t(end), std::uint32_t(end)};
  std::memcpy(static_cast<void*>(&v), words, sizeof(words));
  ASSERT_EQ(v.size(), 0x7ffffffu);
  try {
    v.push_back(yzo::types::wstring_t(u"one more", alloc));
    ADD_FAILURE() << "no exception";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "vector::append");
  }
  std::uint32_t after[3];
  std::memcpy(after, static_cast<void*>(&v), sizeof(after));
  EXPECT_EQ(std::memcmp(after, words, sizeof(words)), 0);
  // The three words cover begin, end and capacity end. The allocator in the fourth stays, so its
  // reference is still released.
  std::memset(static_cast<void*>(&v), 0, sizeof(words));  // an empty vector again, for the destructor
}

TEST_F(VectorTest, SwapExchangesStorageAndAllocators) {
  refhost::Ref<refhost::Allocator> second = refhost::Make<refhost::Allocator>();
  // b starts empty, so the swap also covers a side without a block.
  Bytes a(3, std::uint8_t(1), alloc), b(abi_v1_allocator(second.get()));
  const std::uint32_t refsA = RefCount(allocator.get()), refsB = RefCount(second.get());
  const std::uint8_t* data = a.data();
  const std::uint32_t allocations = allocator->failures().Calls();
  swap(a, b);
  EXPECT_EQ(b.data(), data);
  EXPECT_EQ(b.size(), 3u);
  EXPECT_EQ(b.get_allocator(), alloc);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.get_allocator().get(), second.get());
  EXPECT_EQ(RefCount(allocator.get()), refsA);
  EXPECT_EQ(RefCount(second.get()), refsB);
  // A swap exchanges the words, so it neither allocates nor changes a reference count.
  EXPECT_EQ(allocator->failures().Calls(), allocations);
}

// Records the order in which elements are destroyed; the copy of an element marked to fail throws.
struct Tracked {
  // Shared by all instances, so the test clears it before each step it wants to observe.
  static inline std::vector<int> destroyed;
  static inline int failOn = -1;
  int id;
  explicit Tracked(int i) : id(i) {}
  Tracked(const Tracked& other) : id(other.id) {
    // A constructor that throws gets no destructor call, so the failing id does not appear in the
    // list.
    if (id == failOn) throw std::runtime_error("copy");
  }
  // The source's id becomes -1, which keeps the destructor of a moved-from element out of the
  // list.
  Tracked(Tracked&& other) noexcept : id(other.id) { other.id = -1; }
  ~Tracked() {
    if (id >= 0) destroyed.push_back(id);
  }
};

TEST_F(VectorTest, DestructionOrders) {
  Tracked::destroyed.clear();
  {
    vector_t<Tracked> v(alloc);
    // The fifth element forces growth beyond 4. The moved-from originals are destroyed with id -1,
    // which is why the list stays empty.
    for (int i = 0; i < 5; ++i) v.emplace_back(i);  // growth at 4 moves without destroying values
    EXPECT_TRUE(Tracked::destroyed.empty());
    Tracked::failOn = 3;
    EXPECT_THROW(vector_t<Tracked> copy(v), std::runtime_error);
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{2, 1, 0}));  // the copies made, last first
    Tracked::failOn = -1;
    Tracked::destroyed.clear();
    // Shrinking destroys the surplus from its first element to its last. The filler's id -2 stays
    // out of the list and differs from -1, which would make a copy throw while failOn is -1.
    v.resize(3, Tracked(-2));
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{3, 4}));
    Tracked::destroyed.clear();
  }
  EXPECT_EQ(Tracked::destroyed, (std::vector<int>{0, 1, 2}));  // first to last
}

TEST_F(VectorTest, ResizeReserveAndClear) {
  vector_t<std::uint32_t> v(alloc);
  v.resize(3);
  EXPECT_EQ(v.capacity(), 4u);
  // Twelve elements are added to a size of 3, which gives 3 + 12 = 15 and not a doubled 6. The
  // first three keep their zeros, and the value 7 goes to the new ones.
  v.resize(15, 7u);
  EXPECT_EQ(v.capacity(), 15u);  // size + n while the size is below n
  EXPECT_EQ(v[2], 0u);
  EXPECT_EQ(v[14], 7u);
  v.reserve(40);
  EXPECT_EQ(v.capacity(), 40u);
  EXPECT_EQ(v[14], 7u);
  v.clear();
  EXPECT_TRUE(v.empty());
  // clear destroys the elements but keeps the block, so the next push_back needs no allocation.
  EXPECT_EQ(v.capacity(), 40u);
  v.push_back(5);
  EXPECT_EQ(v.front(), 5u);
}

TEST(VectorProcessHeap, WorksWithoutAllocator) {
  WStrings v;
  // Nine strings pass the growth at 4 and again at 8, so blocks are also replaced and freed
  // without an allocator.
  for (int i = 0; i < 9; ++i) v.push_back(yzo::types::wstring_t(u"on the process heap, no allocator"));
  WStrings copy(v);
  EXPECT_EQ(copy.size(), 9u);
  EXPECT_EQ(copy.get_allocator().get(), nullptr);
}

}  // namespace
