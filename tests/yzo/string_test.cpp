/*
 * Exercises the narrow and wide framework strings on counting allocators: layout, growth, text
 * taken from the string itself, allocator hand-over, size limits and failed allocations. A string
 * keeps short text in a 16-byte buffer inside itself (15 narrow or 7 wide characters plus
 * terminator) and moves to an allocated block beyond that, so many texts are chosen to fall on one
 * side of that border or to cross it. The fixture tests share two allocators, which lets them see
 * whose block a string holds and whether it went back to its owner.
 */
#include "yzo/types/basic_string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/framework/host_allocator.h"

namespace {

using yzo::abi_v1_allocator;
using yzo::types::string_t;
using yzo::types::wstring_t;

// Strings local to a test body are gone before this destructor runs, and the allocators, being
// members, outlive its body. The counts therefore show leaks, and blocks freed to the wrong
// allocator, for each test of the fixture.
class StringTest : public ::testing::Test {
 protected:
  ~StringTest() override {
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
    EXPECT_EQ(other->LiveBlocks(), 0u);
    EXPECT_EQ(allocator->ForeignFrees() + other->ForeignFrees(), 0u);
  }
  refhost::Ref<refhost::Allocator> allocator = refhost::Make<refhost::Allocator>();
  refhost::Ref<refhost::Allocator> other = refhost::Make<refhost::Allocator>();
  abi_v1_allocator alloc{allocator.get()};
  abi_v1_allocator otherAlloc{other.get()};
};

// Mirrors the string object in a 32-bit build: four 4-byte words, then the inline buffer at offset
// 16. The pointer comparisons below rely on pointers being 4 bytes wide.
struct Words {
  std::uint32_t data, size, capacity, allocator;
  unsigned char inlineBuffer[16];
};
static_assert(sizeof(Words) == 32);

template <class S>
Words WordsOf(const S& s) {
  // The bytes are a snapshot: the data word still points into the original string, not into the
  // copy, and goes stale once the string grows.
  Words w;
  std::memcpy(&w, &s, sizeof(w));
  return w;
}

TEST_F(StringTest, LayoutAndInlineCapacity) {
  wstring_t w(u"seven!!", alloc);
  Words words = WordsOf(w);
  EXPECT_EQ(words.data, reinterpret_cast<std::uintptr_t>(&w) + 16);
  EXPECT_EQ(words.size, 7u);
  EXPECT_EQ(words.capacity, 7u);
  EXPECT_EQ(words.allocator, reinterpret_cast<std::uintptr_t>(allocator.get()));
  EXPECT_EQ(std::memcmp(words.inlineBuffer, u"seven!!", 16), 0);  // terminator included
  EXPECT_EQ(allocator->LiveBlocks(), 0u);

  w.push_back(u'8');
  // Growth takes the larger of twice the old capacity and the size needed: max(2 x 7, 8) = 14. The
  // block holds one more unit for the terminator, hence 15 x 2 bytes.
  EXPECT_EQ(w.capacity(), 14u);
  EXPECT_EQ(w, u"seven!!8");
  EXPECT_EQ(allocator->LiveBytes(), 15u * 2);
  words = WordsOf(w);
  EXPECT_EQ(words.data, reinterpret_cast<std::uintptr_t>(w.data()));
  EXPECT_NE(words.data, reinterpret_cast<std::uintptr_t>(&w) + 16);

  string_t n(std::string(15, 'x').c_str(), alloc);
  EXPECT_EQ(n.capacity(), 15u);
  // The one live block is still that of w; 15 narrow characters and their terminator just fit
  // inline.
  EXPECT_EQ(allocator->LiveBlocks(), 1u);
  EXPECT_EQ(string_t(15, alloc).capacity(), 15u);
  EXPECT_EQ(string_t(16, alloc).capacity(), 30u);  // max(2 x 15, 16)

  wstring_t empty;
  EXPECT_EQ(WordsOf(empty).data, reinterpret_cast<std::uintptr_t>(&empty) + 16);
  EXPECT_EQ(empty.data()[0], u'\0');
  EXPECT_TRUE(string_t(static_cast<const char*>(nullptr), alloc).empty());
}

TEST_F(StringTest, SelfAppendDoublesTheText) {
  // The first text stays inline when doubled (6 of 7) and moves to the heap on the next append;
  // the second moves on doubling (14); the third starts there. The source must stay readable while
  // its own buffer is being replaced.
  for (const char16_t* text : {u"abc", u"abcdefg", u"a text that already lives on the heap"}) {
    wstring_t s(text, alloc);
    const std::u16string expected = std::u16string(text) + text;
    s.append(s);
    EXPECT_EQ(s.view(), expected);
    s.append(s.data() + 1, 2);  // a part of itself
    EXPECT_EQ(s.view(), expected + expected.substr(1, 2));
  }
  string_t n("0123456789", alloc);
  n.append(n.data(), n.size());
  EXPECT_EQ(n, "01234567890123456789");
}

TEST_F(StringTest, AssignmentAcrossAllocators) {
  wstring_t a(u"from the first allocator, long", alloc);
  wstring_t b(u"from the other one, also long", otherAlloc);
  a = b;
  EXPECT_EQ(a, u"from the other one, also long");
  EXPECT_EQ(a.get_allocator(), otherAlloc);
  EXPECT_EQ(allocator->LiveBlocks(), 0u);  // the old buffer went back to its own allocator
  // One block for b and one for a: the text is copied, not shared, and a now allocates where b
  // does.
  EXPECT_EQ(other->LiveBlocks(), 2u);

  wstring_t small(u"x", alloc);
  small = b;
  EXPECT_EQ(small.get_allocator(), otherAlloc);
  const char16_t* before = b.data();
  const wstring_t shorter(u"short", otherAlloc);
  b = shorter;  // same allocator, the text fits: the buffer stays
  EXPECT_EQ(b.data(), before);
  b = b;
  EXPECT_EQ(b, u"short");

  string_t n1("narrow text on the heap", alloc), n2("other", otherAlloc);
  n1 = n2;
  EXPECT_EQ(n1.get_allocator(), otherAlloc);
  EXPECT_EQ(n1, "other");
}

TEST_F(StringTest, MoveAndSwapCarryTextAndAllocator) {
  wstring_t heap(u"a heap text of some length", alloc), inl(u"inline", otherAlloc);
  heap.swap(inl);
  EXPECT_EQ(heap, u"inline");
  EXPECT_EQ(heap.get_allocator(), otherAlloc);
  // Inline text cannot change hands by swapping pointers; the data pointer must lead to the
  // string's own buffer afterwards, not to that of inl.
  EXPECT_EQ(WordsOf(heap).data, reinterpret_cast<std::uintptr_t>(&heap) + 16);
  EXPECT_EQ(inl, u"a heap text of some length");
  EXPECT_EQ(inl.get_allocator(), alloc);

  wstring_t target(alloc);
  const char16_t* buffer = inl.data();
  target.move_from(inl);
  // The heap block itself is handed over, so the address stays the same and inl falls back to its
  // empty inline buffer.
  EXPECT_EQ(target.data(), buffer);
  EXPECT_TRUE(inl.empty());
  EXPECT_EQ(inl.capacity(), 7u);

  wstring_t moved(std::move(target));
  EXPECT_EQ(moved.data(), buffer);
  EXPECT_EQ(moved.get_allocator(), alloc);

  wstring_t sum = wstring_t(u"left ", alloc) + wstring_t(u"and right, long", otherAlloc);
  EXPECT_EQ(sum, u"left and right, long");
  EXPECT_EQ(sum.get_allocator(), alloc);
}

// A prefix sorts before the longer text, and bytes compare unsigned: \x7f comes before \x80, which
// a signed char would reverse. Results are exactly -1, 0 or 1.
TEST_F(StringTest, Compare) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  } const cases[] = {
      {"", "", 0},       {"abc", "abc", 0},    {"ab", "abc", -1}, {"abc", "ab", 1},
      {"abd", "abc", 1}, {"\x7f", "\x80", -1}, {"\xff", "a", 1},  {"", "a", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(string_t(c.a).compare(c.b, static_cast<std::uint32_t>(std::strlen(c.b))), c.result) << c.a << "|" << c.b;
  }
  EXPECT_EQ(wstring_t(u"\xff00").compare(wstring_t(u"\xd800")), 1);  // by code unit
  EXPECT_EQ(wstring_t(u"abc").compare(u"abd", 3), -1);
  EXPECT_EQ(wstring_t(u"Abc").compare(wstring_t(u"abc")), -1);
  EXPECT_EQ(wstring_t(u"abc").compare(u"abcxyz", 3), 0);  // only the given length counts
}

TEST_F(StringTest, FindFirstOf) {
  EXPECT_EQ(wstring_t(u"%TraceRoot%\\x").find_first_of(u'%'), 0u);
  EXPECT_EQ(wstring_t(u"C:\\%DataRoot%").find_first_of(u'%'), 3u);
  EXPECT_EQ(wstring_t(u"C:\\%DataRoot%").find_first_of(u'%', 4), 12u);
  EXPECT_EQ(wstring_t(u"no placeholder").find_first_of(u'%'), wstring_t::npos);
  EXPECT_EQ(wstring_t().find_first_of(u'%'), wstring_t::npos);
}

TEST_F(StringTest, InsertAndOpenGaps) {
  wstring_t s(u"abcdef", alloc);
  // 6 + 3 = 9 characters exceed the inline 7, so the text moves to a block of capacity 14 while
  // the inserted range still lies in the old buffer.
  s.insert(0, s.begin() + 3, s.end());  // from inside, moving while it grows
  EXPECT_EQ(s, u"defabcdef");
  EXPECT_EQ(s.capacity(), 14u);
  s.insert(s.size(), u'!');
  // 10 + 3 = 13 still fits in 14, so here the source and the characters being shifted share one
  // buffer.
  s.insert(3, s.begin(), s.begin() + 3);  // from inside, in place
  EXPECT_EQ(s, u"defdefabcdef!");
  const char16_t tail[] = u"0123456789";
  s.insert(13, tail, tail + 10);
  EXPECT_EQ(s, u"defdefabcdef!0123456789");
  EXPECT_EQ(s.capacity(), 28u);

  string_t n("ad", alloc);
  // Opens two characters at index 1 and returns their address; the tail "d" has moved to index 3,
  // and the caller fills the gap.
  char* gap = n.resize_extra_at(1, 2);
  gap[0] = 'b';
  gap[1] = 'c';
  EXPECT_EQ(n, "abcd");
  EXPECT_EQ(n.data()[4], '\0');
}

TEST_F(StringTest, ResizeCutsOrFills) {
  wstring_t s(u"abc", alloc);
  s.resize(10, u'x');
  EXPECT_EQ(s, u"abcxxxxxxx");
  s.resize(2);
  EXPECT_EQ(s, u"ab");
  EXPECT_EQ(s.data()[2], u'\0');
  s.clear();
  EXPECT_TRUE(s.empty());
}

TEST_F(StringTest, GrowthLimitsThrowLengthError) {
  auto expectLengthError = [](auto&& call, const char* text) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const std::length_error& e) {
      EXPECT_STREQ(e.what(), text);
    }
  };
  wstring_t w(u"abc", alloc);
  // With the 3 characters present the total would be 0x7fffffff, which is refused; for narrow text
  // the refused total below is 0xfffffffe.
  expectLengthError([&] { w.reserve_extra(0x7fffffffu - 3); }, "yzo::basic_string_t::reserve_extra()");
  expectLengthError([&] { w.resize_extra_at(1, 0x7fffffffu - 3); }, "yzo::basic_string_t::resize_extra_at");
  string_t n("abc", alloc);
  expectLengthError([&] { n.reserve_extra(0xfffffffeu - 3); }, "yzo::basic_string_t::reserve_extra()");
  // The length runs far past the real text, so the limit must be checked before any character is
  // read.
  expectLengthError([&] { n.append(n.data(), 0xfffffffeu - 3); }, "yzo::basic_string_t::reserve_extra()");
  EXPECT_EQ(w, u"abc");
  EXPECT_EQ(n, "abc");
  // The limits are checked before the allocator is asked, so it has seen no call at all.
  EXPECT_EQ(allocator->failures().Calls(), 0u);
}

TEST_F(StringTest, FailedAllocationThrowsBadAllocAndKeepsText) {
  wstring_t s(u"1234567", alloc);
  // The text fills the inline buffer, so one more character needs a block, and that request is the
  // one that fails.
  allocator->failures().FailNth(1);
  EXPECT_THROW(s.push_back(u'8'), std::bad_alloc);
  EXPECT_EQ(s, u"1234567");
  EXPECT_EQ(s.capacity(), 7u);
  allocator->failures().FailNth(1);
  EXPECT_THROW(s.insert(0, u'0'), std::bad_alloc);
  EXPECT_EQ(s, u"1234567");
  const wstring_t source(u"long enough for a heap block", otherAlloc);
  other->failures().FailNth(1);
  // The new block comes from the source's allocator and must be obtained before s gives up
  // anything; s keeps both its text and its allocator.
  EXPECT_THROW(s = source, std::bad_alloc);
  EXPECT_EQ(s, u"1234567");
  EXPECT_EQ(s.get_allocator(), alloc);
}

TEST_F(StringTest, ProcessHeapWithoutAllocator) {
  wstring_t s(u"no allocator: the process heap holds this text");
  wstring_t copy(s);
  copy.append(s);
  EXPECT_EQ(copy.size(), 2 * s.size());
  EXPECT_EQ(copy.get_allocator().get(), nullptr);
}

// The expected values are fixed numbers, so a change of seed, byte order or tail handling shows up
// here.
TEST(StringHash, MurmurHash2OfTheBytes) {
  struct Case {
    const char* text;
    std::size_t hash;
  } const cases[] = {
      {"", 0xedd39288},
      {"a", 0x8129eeee},
      {"abc", 0xc7bbdbb5},
      {"request-id-0001", 0xcd609d65},
      {"hello world!", 0xbf0282a2},
  };
  for (const auto& c : cases) EXPECT_EQ(std::hash<string_t>()(string_t(c.text)), c.hash) << c.text;
}

}  // namespace
