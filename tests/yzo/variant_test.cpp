/*
 * Checks two holders of values known at run time: anyptr, which owns a record through a descriptor
 * and an allocator, and variant_t, which owns what its type code says. RecordOperations supplies
 * the create, copy and destroy steps that the descriptor points to, and counts the destructions.
 * The fixture keeps two allocators so the tests can see which one a block came from and went back
 * to. Copies must be deep, moves must hand over without allocating, and a failed copy must leave
 * the target as it was. The layout tests read 32-bit words and so rely on 32-bit pointers.
 */
#include "yzo/types/variant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "host/framework/host_allocator.h"
#include "yzo/anyptr.h"

namespace {

using yzo::abi_v1_allocator;
using yzo::anyptr;
using yzo::types::variant_t;
using yzo::types::wstring_t;

struct Record {
  wstring_t name;
  std::uint32_t value = 0;
};

// The operations of a record type as a descriptor implementation provides them.
struct RecordOperations final : yzo::ISerObjOperations {
  // Counts calls to Destroy, so the tests can tell that a record was destroyed once and not again
  // by a later reset.
  int destroyed = 0;
  // Needs raw storage of at least sizeof(Record) at place. A null source asks for a default
  // record.
  yzo::result_t Construct(void* place, const void* source) override {
    if (source)
      ::new (place) Record(*static_cast<const Record*>(source));
    else
      ::new (place) Record();
    return yzo::eOk;
  }
  // Answers null when the block cannot be allocated, and throws when copying the name fails. The
  // caller has to handle both, and owns the block when the call succeeds.
  void* Create(const void* source, yzo::IAllocator* allocator) override {
    const abi_v1_allocator holder(allocator);
    void* block = holder.allocate_raw(sizeof(Record));
    if (!block) return nullptr;
    try {
      Construct(block, source);
    } catch (...) {
      // The copy of the name may throw after the block was taken. Nobody else knows the block yet,
      // so it goes back here before the exception travels on.
      holder.deallocate(block);
      throw;
    }
    return block;
  }
  // Ends the record's life but does not free its block. The block belongs to the holder, which
  // returns it to the allocator it came from.
  void Destroy(void* record) override {
    ++destroyed;
    static_cast<Record*>(record)->~Record();
  }
  yzo::result_t Assign(const void* source, void* target) override {
    *static_cast<Record*>(target) = *static_cast<const Record*>(source);
    return yzo::eOk;
  }
  bool Move(void* source, void* target) override {
    *static_cast<Record*>(target) = std::move(*static_cast<Record*>(source));
    return true;
  }
};

// Release answers the count after its own decrement, so the pair leaves the count unchanged and
// returns its current value.
std::uint32_t RefCount(yzo::IObject* object) {
  object->AddRef();
  return object->Release();
}

class HolderTest : public ::testing::Test {
 protected:
  // Runs after the locals of the test body are gone and before the fixture's members are, so a
  // block still live here is a leak.
  ~HolderTest() override {
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
    EXPECT_EQ(other->LiveBlocks(), 0u);
    EXPECT_EQ(allocator->ForeignFrees() + other->ForeignFrees(), 0u);
  }
  // A record in a block of the given allocator, held by an anyptr.
  anyptr MakeRecord(const char16_t* name, std::uint32_t value, yzo::IAllocator* in) {
    // The name uses alloc whatever allocator the record's block comes from, so a long name would
    // count as a live block there and not in the other one.
    Record source{wstring_t(name, alloc), value};
    // Create copies the local record into the new block, and the anyptr takes that block over with
    // the same allocator, which it needs to free it.
    return anyptr(operations.Create(&source, in), &descriptor, abi_v1_allocator(in));
  }

  refhost::Ref<refhost::Allocator> allocator = refhost::Make<refhost::Allocator>();
  refhost::Ref<refhost::Allocator> other = refhost::Make<refhost::Allocator>();
  abi_v1_allocator alloc{allocator.get()};
  RecordOperations operations;
  const yzo::SerObjDescriptor descriptor{0x224bc44f, "Record", sizeof(Record), nullptr, &operations};
};

TEST_F(HolderTest, AnyptrLayoutAndReset) {
  anyptr p = MakeRecord(u"a record with a heap-held name", 7, allocator.get());
  // Three words in a fixed order: the record, its descriptor, its allocator. Code that shares this
  // layout depends on the order.
  std::uint32_t words[3];
  std::memcpy(words, static_cast<const void*>(&p), sizeof(words));
  EXPECT_EQ(words[0], reinterpret_cast<std::uintptr_t>(p.get()));
  EXPECT_EQ(words[1], reinterpret_cast<std::uintptr_t>(&descriptor));
  EXPECT_EQ(words[2], reinterpret_cast<std::uintptr_t>(allocator.get()));
  EXPECT_EQ(p.type_id(), 0x224bc44fu);

  p.reset();
  EXPECT_TRUE(p.empty());
  EXPECT_EQ(p.descriptor(), nullptr);
  EXPECT_EQ(p.type_id(), 0u);
  EXPECT_EQ(operations.destroyed, 1);
  EXPECT_EQ(allocator->LiveBlocks(), 0u);
  EXPECT_EQ(p.get_allocator(), alloc);  // the holder keeps its allocator until it goes
  p.reset();
  EXPECT_EQ(operations.destroyed, 1);
}

TEST_F(HolderTest, AnyptrAssignClonesWithTheChosenAllocator) {
  const anyptr source = MakeRecord(u"source", 1, allocator.get());
  anyptr target = MakeRecord(u"old", 2, other.get());
  // Without a second argument the clone is made with the source's allocator, so the target changes
  // from other to alloc.
  target.assign(source);
  EXPECT_EQ(target.get_allocator(), alloc);
  EXPECT_NE(target.get(), source.get());
  EXPECT_EQ(static_cast<Record*>(target.get())->name, u"source");
  EXPECT_EQ(other->LiveBlocks(), 0u);  // the old record went back to its allocator

  // An allocator passed explicitly wins over the source's. The single live block is the record
  // itself, as the short name needs no block of its own.
  target.assign(source, other.get());
  EXPECT_EQ(target.get_allocator().get(), other.get());
  EXPECT_EQ(other->LiveBlocks(), 1u);
  // The source is the target here. Destroying the old record before cloning would read a dead one,
  // so the value is checked afterwards.
  target.assign(target);
  EXPECT_EQ(static_cast<Record*>(target.get())->value, 1u);

  anyptr copy(target);
  EXPECT_EQ(copy.get_allocator().get(), other.get());
  // Assigning an empty holder empties the target and does not call Create on a missing record.
  copy.assign(anyptr());
  EXPECT_TRUE(copy.empty());
}

TEST_F(HolderTest, AnyptrFailedCloneKeepsTheOldRecord) {
  const anyptr source = MakeRecord(u"source", 1, other.get());
  anyptr target = MakeRecord(u"old", 2, allocator.get());
  void* old = target.get();
  // The next allocation from other is the clone's block. Create then answers null, and assign must
  // turn that into bad_alloc before it touches the old record.
  other->failures().FailNth(1);
  EXPECT_THROW(target.assign(source), std::bad_alloc);
  EXPECT_EQ(target.get(), old);
  EXPECT_EQ(target.get_allocator(), alloc);
}

TEST_F(HolderTest, AnyptrReleasesItsAllocatorWhenItGoes) {
  const std::uint32_t refs = RefCount(allocator.get());
  {
    anyptr p = MakeRecord(u"r", 1, allocator.get());
    anyptr moved(std::move(p));
    EXPECT_TRUE(p.empty());
    EXPECT_GT(RefCount(allocator.get()), refs);
  }
  // The moved-from holder must not keep a reference either; the count returns to its start once
  // both holders are gone.
  EXPECT_EQ(RefCount(allocator.get()), refs);
}

TEST(Variant, LayoutTypeCodeThenValueFromTheThirdWord) {
  static_assert(sizeof(variant_t) == 40);
  // The code fills the first word and the value starts at byte 8, so its low half 0x55667788 is
  // word 2 and its high half word 3. Word 1 is left unchecked.
  const variant_t v = variant_t::scalar<std::uint64_t>(6, 0x1122334455667788ull);
  std::uint32_t words[4];
  std::memcpy(words, static_cast<const void*>(&v), sizeof(words));
  EXPECT_EQ(words[0], 6u);
  EXPECT_EQ(words[2], 0x55667788u);
  EXPECT_EQ(words[3], 0x11223344u);
  EXPECT_EQ(v.raw_value<std::int64_t>(), 0x1122334455667788ll);
  EXPECT_EQ(variant_t().type(), 0u);
}

TEST(Variant, ScalarSizesByTypeCode) {
  // Indexed by type code. The codes 14 to 17 have size 0 because they are not scalars.
  const std::uint32_t sizes[] = {1, 1, 1, 1, 2, 4, 8, 1, 2, 4, 8, 8, 8, 0, 0, 0, 0, 0};
  for (std::uint32_t code = 0; code < 18; ++code) EXPECT_EQ(variant_t::scalar_size(code), sizes[code]) << code;
  EXPECT_EQ(variant_t::scalar<std::uint16_t>(8, 0xbeef).raw_value<std::uint16_t>(), 0xbeef);
  // The C++ type must have the size of the code: four bytes do not fit code 6, which takes eight.
  // Code 14 has no scalar size to match, and 18 lies beyond the last code.
  EXPECT_THROW(variant_t::scalar<std::uint32_t>(6, 1), std::invalid_argument);
  EXPECT_THROW(variant_t::scalar<std::uint32_t>(14, 1), std::invalid_argument);
  EXPECT_THROW(variant_t::reference(18, nullptr), std::invalid_argument);
}

TEST_F(HolderTest, VariantReleasesWhatItsCodeOwns) {
  const std::uint32_t refs = RefCount(allocator.get());
  {
    variant_t narrow(yzo::types::string_t("a narrow text on the heap block", alloc));
    variant_t wide(wstring_t(u"a wide text on the heap block", alloc));
    variant_t holder(MakeRecord(u"record", 3, allocator.get()));
    variant_t bytes(yzo::types::vector_t<std::uint8_t>(10, 0xaa, alloc));
    // The allocator doubles as an ordinary object here. The variant takes a reference to it, and
    // the check after the block shows that it is given back.
    variant_t object(static_cast<yzo::IObject*>(allocator.get()));
    EXPECT_EQ(narrow.type(), 14u);
    EXPECT_EQ(wide.type(), 15u);
    EXPECT_EQ(holder.type(), 17u);
    EXPECT_EQ(bytes.type(), 0x1007u);
    EXPECT_EQ(object.type(), 13u);
    EXPECT_EQ(allocator->LiveBlocks(), 4u);  // two texts, the record, the bytes
  }
  EXPECT_EQ(operations.destroyed, 1);
  EXPECT_EQ(RefCount(allocator.get()), refs);
}

TEST_F(HolderTest, VariantCopiesByTypeCode) {
  const std::uint32_t refs = RefCount(allocator.get());
  wstring_t referenced(u"not owned");
  const variant_t wide(wstring_t(u"a wide text on the heap block", alloc));
  const variant_t holder(MakeRecord(u"record", 3, allocator.get()));
  const variant_t bytes(yzo::types::vector_t<std::uint8_t>(10, 0xaa, alloc));
  const variant_t object(static_cast<yzo::IObject*>(allocator.get()));
  const variant_t reference = variant_t::reference(15, &referenced);
  const variant_t scalar = variant_t::scalar<std::uint32_t>(5, 42);
  {
    // Texts, records and byte vectors get storage of their own, an interface is shared, and a
    // reference keeps pointing at the same string. Its code 0x400f is 0x4000 combined with 15, the
    // code of the wide text.
    variant_t c1(wide), c2(holder), c3(bytes), c4(object), c5(reference), c6(scalar);
    EXPECT_NE(c1.get_if<wstring_t>()->data(), wide.get_if<wstring_t>()->data());
    EXPECT_EQ(*c1.get_if<wstring_t>(), u"a wide text on the heap block");
    EXPECT_NE(c2.get_if<anyptr>()->get(), holder.get_if<anyptr>()->get());
    EXPECT_EQ(static_cast<Record*>(c2.get_if<anyptr>()->get())->value, 3u);
    EXPECT_NE(c3.get_if<variant_t::byte_vector>()->data(), bytes.get_if<variant_t::byte_vector>()->data());
    EXPECT_EQ((*c3.get_if<variant_t::byte_vector>())[9], 0xaa);
    EXPECT_EQ(c4.get_interface(), allocator.get());
    EXPECT_EQ(c5.get_if<wstring_t>(), &referenced);
    EXPECT_EQ(c5.type(), 0x400fu);
    EXPECT_EQ(c6.raw_value<std::uint32_t>(), 42u);
    // Asking for a type that does not match the code answers null and converts nothing.
    EXPECT_EQ(c1.get_if<yzo::types::string_t>(), nullptr);
  }
  EXPECT_EQ(*wide.get_if<wstring_t>(), u"a wide text on the heap block");
  // The one destruction is the clone in c2; the record in holder is still alive at this point.
  EXPECT_EQ(operations.destroyed, 1);
  EXPECT_EQ(allocator->LiveBlocks(), 3u);
  // The wide text, the record, its name and the bytes hold the allocator; the interface holds it once more.
  EXPECT_EQ(RefCount(allocator.get()), refs + 5);
}

TEST_F(HolderTest, VariantFailedCopyOwnsNothing) {
  const variant_t wide(wstring_t(u"a wide text on the heap block", alloc));
  variant_t target = variant_t::scalar<std::uint8_t>(1, 1);
  allocator->failures().FailNth(1);
  EXPECT_THROW(variant_t copy(wide), std::bad_alloc);
  // The first failure was used up by the copy constructor, so it is armed again for the
  // assignment.
  allocator->failures().FailNth(1);
  EXPECT_THROW(target = wide, std::bad_alloc);
  EXPECT_EQ(target.type(), 1u);  // assignment keeps the old value when the copy fails
  EXPECT_EQ(allocator->LiveBlocks(), 1u);
}

TEST_F(HolderTest, VariantMoveLeavesTheSourceEmpty) {
  variant_t source(wstring_t(u"a wide text on the heap block", alloc));
  const char16_t* text = source.get_if<wstring_t>()->data();
  variant_t target = variant_t::scalar<std::uint64_t>(10, 5);
  target = std::move(source);
  EXPECT_TRUE(source.empty());
  // The same text pointer proves that the string's block changed hands and was not copied.
  EXPECT_EQ(target.get_if<wstring_t>()->data(), text);
  variant_t object(static_cast<yzo::IObject*>(allocator.get()));
  const std::uint32_t refs = RefCount(allocator.get());
  variant_t movedObject(std::move(object));
  // Moving an interface hands its reference over, so the count neither rises nor falls.
  EXPECT_EQ(RefCount(allocator.get()), refs);
  target.reset();
  EXPECT_TRUE(target.empty());
  // reset clears the value bytes as well as the code, so a raw read gives 0 and not remains of the
  // string.
  EXPECT_EQ(target.raw_value<std::uint64_t>(), 0u);
}

}  // namespace
