// Legacy strings and buffers on the reference runtime's heap.
#include <cstdarg>
#include <string>

#include "fixtures/legacy_fixture.h"
#include "host/legacy/heap.h"
#include "platform/varnel_string.h"
#include "platform/vn_yzo.h"

namespace {

using refhost::legacy::Heap;
using refhost::legacy::Operation;

std::u16string Text(const cWideStr& s) { return std::u16string(s.view()); }

cWideStr Make(const char16_t* text) { return cWideStr(text); }

using WideStrTest = LegacyTest;

// A request above the capacity gets half of itself on top, except for the first allocation, which
// is exact. A request the block already covers changes nothing.
TEST_F(WideStrTest, ReserveAllocatesTheFirstSizeThenGrowsByHalf) {
  cWideStr s;
  ASSERT_EQ(s.Reserve(10), 0u);
  EXPECT_EQ(s.m_nCapacity, 10u);
  // Ten characters and a terminator, (10 + 1) * 2 bytes.
  EXPECT_EQ(heap().SizeOf(s.m_pData), 22u);
  EXPECT_EQ(s.m_pData[0], 0);
  ASSERT_EQ(s.Reserve(12), 0u);
  // The half is taken from the request, not from the old capacity: 12 + 6 = 18, where 10 + 5 would
  // give 15. The block is then (18 + 1) * 2 = 38 bytes.
  EXPECT_EQ(s.m_nCapacity, 18u);
  EXPECT_EQ(heap().SizeOf(s.m_pData), 38u);
  EXPECT_EQ(s.Reserve(5), 0u);
  EXPECT_EQ(s.m_nCapacity, 18u);
}

TEST_F(WideStrTest, ReserveRefusesSizesWhoseBlockWouldNotFit) {
  cWideStr s = Make(u"abc");
  // With room for the terminator, (0x7FFFFFFF + 1) * 2 is 0x100000000, one more than 32 bits hold,
  // and 0xFFFFFFFF + 1 is already zero there. Both must be refused before a tiny block is
  // allocated for a huge capacity.
  EXPECT_EQ(s.Reserve(0x7FFFFFFF), varnel::kOutOfMemory);
  EXPECT_EQ(s.Reserve(0xFFFFFFFF), varnel::kOutOfMemory);
  EXPECT_EQ(Text(s), u"abc");
}

TEST_F(WideStrTest, FailedGrowthKeepsTheText) {
  cWideStr s = Make(u"abc");
  heap().failures().FailNth(1);
  EXPECT_EQ(s.Reserve(100), varnel::kOutOfMemory);
  EXPECT_EQ(Text(s), u"abc");
  const cWideStr longer = Make(u"a much longer text");
  // Armed again only now, because making the longer text needs an allocation of its own that would
  // have used up the failure.
  heap().failures().FailNth(1);
  EXPECT_EQ(s.Assign(longer), varnel::kOutOfMemory);
  EXPECT_EQ(Text(s), u"abc");
}

TEST_F(WideStrTest, EraseRanges) {
  // A count of 0xFFFF means up to the end, so from 3 it leaves "abc", while other counts must fit:
  // 2 + 4 is past 5 and is refused. A position equal to the length is valid for an empty range. In
  // 32 bits 2 + 0xFFFFFFFF is 1, which would pass a plain check of the sum against the length.
  const struct {
    std::uint32_t pos, count;
    varnel::result_t result;
    const char16_t* after;
  } cases[] = {
      {3, 0xFFFF, 0, u"abc"},
      {0, 5, 0, u""},
      {1, 2, 0, u"ade"},
      {5, 0, 0, u"abcde"},
      {6, 0, varnel::kOutOfRange, u"abcde"},
      {2, 4, varnel::kOutOfRange, u"abcde"},
      // Counts that would wrap around in pos + count.
      {2, 0xFFFFFFFF, varnel::kOutOfRange, u"abcde"},
      {1, 0xFFFFFFFE, varnel::kOutOfRange, u"abcde"},
  };
  for (const auto& c : cases) {
    cWideStr s = Make(u"abcde");
    EXPECT_EQ(s.Erase(c.pos, c.count), c.result) << c.pos << "," << c.count;
    EXPECT_EQ(Text(s), c.after) << c.pos << "," << c.count;
    // The terminator has to follow the new length, and a refused call must leave the old one in
    // place.
    EXPECT_EQ(s.m_pData[s.m_nLength], 0);
  }
  // A string that never had a block accepts the erase, since position 0 equals its length, and
  // gets no block for it.
  cWideStr empty;
  EXPECT_EQ(empty.Erase(0, 0xFFFF), 0u);
  EXPECT_EQ(empty.m_pData, nullptr);
}

TEST_F(WideStrTest, AssignCopiesAndAnEmptySourceKeepsTheBlock) {
  cWideStr s;
  // The source is a temporary that is gone after this statement, so the text read next must belong
  // to s.
  ASSERT_EQ(s.Assign(Make(u"hello")), 0u);
  EXPECT_EQ(Text(s), u"hello");
  char16_t* block = s.m_pData;
  // Emptying by assignment writes a terminator into the block instead of freeing it, so the
  // capacity stays available.
  ASSERT_EQ(s.Assign(cWideStr()), 0u);
  EXPECT_EQ(s.m_pData, block);
  EXPECT_EQ(s.m_nLength, 0u);
  EXPECT_EQ(block[0], 0);
  const cWideStr copy(Make(u"copied"));
  EXPECT_EQ(Text(copy), u"copied");
}

TEST_F(WideStrTest, MoveTakesTheBlockAndFreesTheOldOne) {
  cWideStr target = Make(u"old");
  cWideStr source = Make(u"new");
  // Counted while both texts exist: the move frees the block of "old" and passes on that of "new",
  // so exactly one fewer remains.
  const std::size_t blocks = heap().LiveBlocks();
  target = std::move(source);
  EXPECT_EQ(Text(target), u"new");
  // The source must let go of the block, or both destructors would free it.
  EXPECT_EQ(source.m_pData, nullptr);
  EXPECT_EQ(heap().LiveBlocks(), blocks - 1);
}

TEST_F(WideStrTest, TextsThroughTheLegacyStringFunctions) {
  cWideStr s;
  ASSERT_EQ(s.AssignText("Product", varnel::kCodePageNarrow, 0), 0u);
  EXPECT_EQ(Text(s), u"Product");
  EXPECT_TRUE(s.Equals("Product"));
  // A matching prefix is not enough, the lengths must agree too.
  EXPECT_FALSE(s.Equals("Produc"));
  ASSERT_EQ(s.AssignText("\xd0\xb6\xd0\xb8", varnel::kCodePageText, 0), 0u);  // UTF-8
  // Four UTF-8 bytes become two characters.
  EXPECT_EQ(Text(s), u"\u0436\u0438");
  // A length of 3 cuts the text there, while the zero in the calls above means up to the
  // terminator.
  ASSERT_EQ(s.AssignText(u"abcdef", varnel::kCodePageUtf16, 3), 0u);
  EXPECT_EQ(Text(s), u"abc");
  // A null text of length zero is accepted and empties the string.
  ASSERT_EQ(s.AssignText(nullptr, varnel::kCodePageUtf16, 0), 0u);
  EXPECT_TRUE(s.empty());

  const cWideStr text = Make(u"abc");
  char buffer[8];
  std::uint32_t size = 0;
  ASSERT_EQ(text.CopyToBuffer(buffer, sizeof(buffer), varnel::kCodePageText, 0, 0, &size), 0u);
  // The reported size is in bytes and includes the terminator: 3 + 1.
  EXPECT_EQ(size, 4u);
  EXPECT_STREQ(buffer, "abc");
  // The size needed is reported on this failure as well, so a caller can allocate 4 bytes and call
  // again.
  EXPECT_EQ(text.CopyToBuffer(buffer, 2, varnel::kCodePageText, 0, 0, &size), varnel::kBufferTooSmall);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(text.CopyToBuffer(nullptr, 8, varnel::kCodePageText, 0, 0, &size), varnel::kInvalidArgument);
}

// Looks a function up by group and id in the root's table. The cast is unchecked, so Fn must be
// the type that belongs to id. A failed look-up is recorded by the EXPECT and does not stop the
// caller, who gets null if nothing was written.
template <class Fn>
Fn StringExport(std::uint32_t id) {
  void* function = nullptr;
  EXPECT_EQ(varnel::RootOps().ResolveExportFunction(g_root, &function, varnel::kStringExportGroup, id, 0), 0u);
  return reinterpret_cast<Fn>(function);
}

// What a caller of the formatted print does: the length, room for it, then the text.
varnel::result_t Format(cWideStr& s, const char16_t* format, ...) {
  const auto print = StringExport<varnel::FormatTextFn>(varnel::kExportFormatText);
  if (!print) return varnel::kNoRoot;
  std::uint32_t length = 0;
  va_list args;
  va_start(args, format);
  varnel::result_t r = print(nullptr, &length, format, args);
  va_end(args);
  if (varnel::Failed(r)) return r;
  // The print does not grow the string, so the measured room has to be reserved between the two
  // calls.
  r = s.Reserve(length);
  if (varnel::Failed(r)) return r;
  // The measuring call has used up the argument list, so it must be started afresh for the second
  // pass.
  va_start(args, format);
  r = print(&s, &length, format, args);
  va_end(args);
  EXPECT_EQ(length, s.m_nLength);
  return r;
}

// Calls the formatted print once, as it is.
varnel::result_t FormatOnce(cWideStr* s, std::uint32_t* length, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const varnel::result_t r = StringExport<varnel::FormatTextFn>(varnel::kExportFormatText)(s, length, format, args);
  va_end(args);
  return r;
}

TEST_F(WideStrTest, FormattedPrintMeasuresThenWritesIntoTheReservedRoom) {
  cWideStr s;
  // %s takes a UTF-16 argument and %S a narrow one. The width in %08x counts digits only, so
  // 0xbeef becomes 0000beef after the literal 0x.
  ASSERT_EQ(Format(s, u"%s: %d of %u, 0x%08x, %S", u"Updater", -3, 7u, 0xbeefu, "narrow"), 0u);
  EXPECT_EQ(Text(s), u"Updater: -3 of 7, 0x0000beef, narrow");
  EXPECT_EQ(s.m_pData[s.m_nLength], 0);
  // An empty result still writes the terminator over the previous text.
  ASSERT_EQ(Format(s, u""), 0u);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.m_pData[0], 0);

  // The length query touches no string; a capacity short of the text leaves the string as it was.
  std::uint32_t length = 0;
  const std::size_t blocks = heap().LiveBlocks();
  ASSERT_EQ(FormatOnce(nullptr, &length, u"%s-%s", u"abc", u"def"), 0u);
  EXPECT_EQ(length, 7u);
  EXPECT_EQ(heap().LiveBlocks(), blocks);
  cWideStr small = Make(u"abcd");
  // The next check relies on a capacity of exactly four: the six digits of 123456 do not fit, yet
  // their number is still reported.
  ASSERT_EQ(small.m_nCapacity, 4u);
  EXPECT_EQ(FormatOnce(&small, &length, u"%d", 123456), varnel::kBufferTooSmall);
  EXPECT_EQ(length, 6u);
  EXPECT_EQ(Text(small), u"abcd");
  // A string without a block is too small even for one character, and the print does not allocate
  // for it.
  cWideStr none;
  EXPECT_EQ(FormatOnce(&none, &length, u"x"), varnel::kBufferTooSmall);
  EXPECT_EQ(none.m_pData, nullptr);
  // The length is a required output, even when a string is given.
  EXPECT_EQ(FormatOnce(&small, nullptr, u"x"), varnel::kInvalidArgument);
}

TEST_F(WideStrTest, SearchForTheLastOfASetOfCharacters) {
  const auto find = StringExport<varnel::FindLastOfFn>(varnel::kExportFindLastOf);
  ASSERT_NE(find, nullptr);
  const cWideStr path = Make(u"C:\\dir/sub\\file.txt");
  // In the path the backslashes are at 2 and 10, the slash at 6, the dot at 15, and the length is
  // 19. A count of 10 from 0 covers indices 0 to 9, so the backslash at 10 is missed and the slash
  // at 6 is found. Found positions count from the start of the text, not from the search position.
  // Position 19 is valid but finds nothing, 20 is refused.
  const struct {
    std::uint32_t position, count;
    const void* set;
    varnel::codepage_t cp;
    varnel::result_t result;
    std::uint32_t found;
  } cases[] = {
      {0, varnel::kWholeText, u"\\/", varnel::kCodePageUtf16, 0, 10},
      {0, varnel::kWholeText, "/", varnel::kCodePageNarrow, 0, 6},
      {0, 10, u"\\/", varnel::kCodePageUtf16, 0, 6},
      {11, varnel::kWholeText, u".", varnel::kCodePageUtf16, 0, 15},
      {3, 3, u"\\/", varnel::kCodePageUtf16, 0, varnel::kNoPosition},  // "dir"
      {11, varnel::kWholeText, u"\\/", varnel::kCodePageUtf16, 0, varnel::kNoPosition},
      {0, varnel::kWholeText, u"", varnel::kCodePageUtf16, 0, varnel::kNoPosition},
      {19, varnel::kWholeText, u"t", varnel::kCodePageUtf16, 0, varnel::kNoPosition},
      {20, 0, u"t", varnel::kCodePageUtf16, varnel::kOutOfRange, 0x5555},
  };
  for (const auto& c : cases) {
    // The marker shows whether the call wrote a result: a refused position must leave it as it
    // was.
    std::uint32_t found = 0x5555;
    EXPECT_EQ(find(&path, &found, c.position, c.count, c.set, 0, c.cp), c.result) << c.position << "," << c.count;
    EXPECT_EQ(found, c.found) << c.position << "," << c.count;
  }
  std::uint32_t found = 0;
  // A set length of 2 limits the set to "qz", so the slash behind it is not searched for.
  EXPECT_EQ(find(&path, &found, 0, varnel::kWholeText, u"qz/", 2, varnel::kCodePageUtf16), 0u);
  EXPECT_EQ(found, varnel::kNoPosition);  // the set's length counts
  const cWideStr empty;
  EXPECT_EQ(find(&empty, &found, 0, varnel::kWholeText, u"x", 0, varnel::kCodePageUtf16), 0u);
  EXPECT_EQ(found, varnel::kNoPosition);
  EXPECT_EQ(find(&path, nullptr, 0, varnel::kWholeText, u"x", 0, varnel::kCodePageUtf16), varnel::kInvalidArgument);
}

TEST_F(WideStrTest, WithoutRootStorageFailsAndReleasesDoNothing) {
  WithoutRoot([] {
    cWideStr s;
    EXPECT_EQ(s.Reserve(4), varnel::kNoRoot);
    cWideStr source;
    // The text is a literal, not a heap block. It is put in by hand because no string can be
    // allocated here, and taken out again below so that the destructor has nothing to release.
    source.m_pData = const_cast<char16_t*>(u"x");
    source.m_nLength = 1;
    // Assign reports the missing root as a lack of memory, unlike Reserve and AssignText.
    EXPECT_EQ(s.Assign(source), varnel::kOutOfMemory);
    source.m_pData = nullptr;
    source.m_nLength = 0;
    EXPECT_EQ(s.AssignText(u"x", varnel::kCodePageUtf16, 0), varnel::kNoRoot);
  });
}

using CharBuffTest = LegacyTest;

TEST_F(CharBuffTest, ShortTextsStayInline) {
  const cWideStr text = Make(u"short");
  const std::size_t blocks = heap().LiveBlocks();
  const cCharBuff<256> buffer(text, varnel::kCodePageNarrow);
  EXPECT_STREQ(buffer.c_str(), "short");
  // The used size includes the terminator: 5 + 1.
  EXPECT_EQ(buffer.used(), 6u);
  EXPECT_EQ(buffer.allocated(), 256u);
  EXPECT_EQ(heap().LiveBlocks(), blocks);
}

TEST_F(CharBuffTest, LongTextsMoveToOneHeapBlockOfTheReportedSize) {
  const cWideStr text = Make(std::u16string(300, u'x').c_str());
  const std::size_t blocks = heap().LiveBlocks();
  {
    // The inner scope ends the buffer before the last count, which shows that its destructor
    // returns the block.
    const cCharBuff<256> buffer(text, varnel::kCodePageNarrow);
    EXPECT_EQ(std::string(buffer.c_str()), std::string(300, 'x'));
    EXPECT_EQ(buffer.used(), 301u);
    // The block has exactly the size needed, 300 + 1, without the extra half that the string's
    // Reserve adds.
    EXPECT_EQ(heap().SizeOf(buffer.data()), 301u);
    EXPECT_EQ(heap().LiveBlocks(), blocks + 1);
  }
  EXPECT_EQ(heap().LiveBlocks(), blocks);
}

TEST_F(CharBuffTest, AFailedGrowthLeavesAnEmptyText) {
  const cWideStr text = Make(std::u16string(300, u'x').c_str());
  // Armed after the text is made, so that the buffer's own allocation is the one that fails.
  heap().failures().FailNth(1);
  const cCharBuff<256> buffer(text, varnel::kCodePageNarrow);
  // The pointer stays readable as an empty text although the used size is 0, so callers need no
  // null check.
  EXPECT_STREQ(buffer.c_str(), "");
  EXPECT_EQ(buffer.used(), 0u);
}

TEST_F(CharBuffTest, ConversionsToFrameworkStrings) {
  const cWideStr text = Make(u"Scan \u0436");
  // Starts with a text, to show that the conversion replaces and does not append.
  yzo::types::basic_string_t<char16_t> wide(u"old");
  vn_yzo::VarnelStringToYzoString(wide, text);
  EXPECT_EQ(wide.view(), u"Scan \u0436");
  EXPECT_EQ(wide.get_allocator().get(), nullptr);
  yzo::types::basic_string_t<char> narrow;
  vn_yzo::VarnelStringToStdString(narrow, text);
  EXPECT_EQ(narrow.view(), "Scan \xd0\xb6");
  vn_yzo::VarnelStringToYzoString(wide, cWideStr());
  EXPECT_TRUE(wide.empty());
}

TEST_F(CharBuffTest, MemChunkReservesAndResizesOnTheHeap) {
  cMemChunk chunk;
  ASSERT_NE(chunk.Reserve(16, false), nullptr);
  std::memcpy(chunk.data(), "0123456789abcdef", 16);
  // The flag true asks for the old contents to be carried into the larger block.
  ASSERT_NE(chunk.Reserve(32, true), nullptr);
  EXPECT_EQ(std::memcmp(chunk.data(), "0123456789abcdef", 16), 0);
  EXPECT_EQ(chunk.used(), 32u);
  // Unlike Reserve, Resize also shrinks the block, and keeps the first 8 bytes.
  ASSERT_NE(chunk.Resize(8, true), nullptr);
  EXPECT_EQ(chunk.allocated(), 8u);
  EXPECT_EQ(std::memcmp(chunk.data(), "01234567", 8), 0);
  heap().failures().FailNth(1);
  void* before = chunk.data();
  EXPECT_EQ(chunk.Reserve(64, true), nullptr);
  EXPECT_EQ(chunk.data(), before);  // a failed reallocation keeps the block and its size
  EXPECT_EQ(chunk.allocated(), 8u);
  // Resizing to zero releases the block, so the null answered here is not a failure.
  EXPECT_EQ(chunk.Resize(0, false), nullptr);
  EXPECT_EQ(chunk.data(), nullptr);
}

TEST_F(CharBuffTest, InlineStorageIsNeverHandedToTheHeap) {
  cBuff<char, 256> buffer;
  ASSERT_NE(buffer.Reserve(10, false), nullptr);
  // The inline array cannot be reallocated, so only the used size shrinks and the capacity stays
  // 256.
  EXPECT_EQ(buffer.Resize(4, true), buffer.data());
  EXPECT_EQ(buffer.used(), 4u);
  EXPECT_EQ(buffer.allocated(), 256u);
  std::memcpy(buffer.data(), "keep", 4);
  // 1000 bytes exceed the array, so the contents move to a heap block. Only the 4 used bytes are
  // checked to survive.
  ASSERT_NE(buffer.Reserve(1000, true), nullptr);
  EXPECT_EQ(std::memcmp(buffer.data(), "keep", 4), 0);
  EXPECT_TRUE(heap().Owns(buffer.data()));
  // Clearing gives up the heap block and goes back to the inline array.
  buffer.Clear();
  EXPECT_EQ(buffer.allocated(), 256u);
  EXPECT_FALSE(heap().Owns(buffer.data()));
  WithoutRoot([] {
    cBuff<char, 256> rootless;
    EXPECT_EQ(rootless.Reserve(300, false), nullptr);
  });
}

using ScopedStringObjectTest = LegacyTest;

TEST_F(ScopedStringObjectTest, LendsTheTextAndCopiesItBack) {
  cWideStr target = Make(u"folder");
  {
    // The constructor creates the runtime's string object with the target's text; the destructor
    // copies the text back and closes the object. The target must therefore outlive it, and is
    // checked only after the scope.
    ScopedStringObject object(&target);
    ASSERT_NE(object.Get(), nullptr);
    EXPECT_EQ(runtime->TextOf(object.Get()), u"folder");
    // The constructor has already created the object, so a second creation is refused.
    EXPECT_EQ(object.Create(), varnel::kAlreadyRegistered);
    runtime->SetText(runtime->Resolve(object.Get()), u"C:\\temp\\file.tmp");
  }
  EXPECT_EQ(Text(target), u"C:\\temp\\file.tmp");
  EXPECT_EQ(runtime->OpenObjects(), 0u);
}

TEST_F(ScopedStringObjectTest, EmptyTextsAndZerosInTheText) {
  cWideStr target = Make(u"was here");
  {
    ScopedStringObject object(&target);
    runtime->SetText(runtime->Resolve(object.Get()), u"");
  }
  EXPECT_TRUE(target.empty());
  {
    ScopedStringObject object(&target);
    // The explicit length of 7 keeps the zero and "off" in the object's text. The copy back ends
    // at the first zero, so the target's length becomes 3.
    runtime->SetText(runtime->Resolve(object.Get()), std::u16string(u"cut\0off", 7));
  }
  EXPECT_EQ(Text(target), u"cut");
  EXPECT_EQ(target.m_pData[3], 0);
}

TEST_F(ScopedStringObjectTest, AFailedExportLeavesTheTargetEmpty) {
  cWideStr target = Make(u"before");
  {
    ScopedStringObject object(&target);
    // Longer than the target's text, so the copy back has to reserve a new block before the export
    // fails.
    runtime->SetText(runtime->Resolve(object.Get()), u"a text longer than before");
    runtime->failures()[Operation::kExportText].FailNth(1, 0x80000046);
  }
  // The block reserved for the export holds no text: nothing of it may become the target's.
  EXPECT_TRUE(target.empty());
  EXPECT_EQ(target.m_pData[0], 0);
  EXPECT_EQ(runtime->OpenObjects(), 0u);
}

TEST_F(ScopedStringObjectTest, WithoutAnObjectTheTargetIsEmptied) {
  cWideStr target = Make(u"before");
  // Without an object there is nothing to copy back, and the target is emptied all the same: its
  // old text does not survive a failed creation.
  runtime->failures()[Operation::kObjectCreateQuick].FailNth(1, 0x80000041);
  { ScopedStringObject object(&target); }
  EXPECT_TRUE(target.empty());
}

TEST(VnYzoTest, ResultsBackToTheLegacyRuntime) {
  // The mapping cannot be reversed, as three different codes become 0x800000c5. Codes without an
  // entry of their own, such as 0x80000041, pass through unchanged, and so does 0.
  const struct {
    yzo::result_t in;
    std::uint32_t out;
  } cases[] = {{0x80000046, 0x80000046},
               {0x8000004c, 0x800000c5},
               {0x80010102, 0x800000c5},
               {0x80010103, 0x800000c5},
               {0x8000006b, 0x800000c2},
               {0x80010105, 0x800000d1},
               {1, 3},
               {0, 0},
               {0x80000041, 0x80000041}};
  for (const auto& c : cases) EXPECT_EQ(vn_yzo::YzoResultToVarnelError(c.in), c.out) << std::hex << c.in;
}

}  // namespace
