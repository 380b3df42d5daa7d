#include "yzo/types/vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/allocator.h"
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
  Bytes v(size, std::uint8_t(0xab), alloc);
  EXPECT_EQ(v.capacity(), size);
  return v;
}

TEST_F(VectorTest, LayoutIsBeginEndCapacityEndAllocator) {
  Bytes v(alloc);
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
    std::uint32_t size, added, capacity;
  } const cases[] = {{0, 1, 4}, {10, 3, 20}, {2, 5, 7}, {0, 9, 9}, {3, 3, 6}};
  for (const auto& c : cases) {
    Bytes v = c.size ? FullBytes(c.size, alloc) : Bytes(alloc);
    v.append(c.added);
    EXPECT_EQ(v.size(), c.size + c.added) << c.size << "+" << c.added;
    EXPECT_EQ(v.capacity(), c.capacity) << c.size << "+" << c.added;
    for (std::uint32_t i = 0; i < c.size; ++i) ASSERT_EQ(v[i], 0xab);
    for (std::uint32_t i = c.size; i < v.size(); ++i) ASSERT_EQ(v[i], 0);
  }
}

TEST_F(VectorTest, ByteAppendsFromValueAndFromItself) {
  Bytes v(alloc);
  v.append(2, std::uint8_t(7));
  const std::uint8_t src[] = {1, 2, 3};
  v.append(src, 3);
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
  allocator->FailNth(1);
  EXPECT_THROW(v.append(1), std::bad_alloc);
  EXPECT_EQ(v.size(), 4u);
  EXPECT_EQ(v.capacity(), 4u);
  allocator->FailNth(1);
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
  EXPECT_EQ(full[5], built[0]);
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(full[i], built[i]) << i;
  EXPECT_EQ(full[3].get_allocator(), alloc);
}

}  // namespace
