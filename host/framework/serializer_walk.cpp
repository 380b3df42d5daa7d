/*
 * Holds the parts of the walk that do not depend on a form: the checks on descriptors and fields,
 * access to vectors and held records, and the guards that own a record while it is being read.
 * Problems are thrown as WalkFailure, so the checking functions belong inside a walk started by
 * Run, which turns the failure into a result. Reading builds each new record in a guard and moves
 * it to its destination when it is complete; otherwise the guard destroys it.
 */
#include "host/framework/serializer_walk.h"

#include <utility>

namespace refhost::record_walk {

namespace {

// The size of a value of a type code in a record.
std::uint32_t ValueSize(std::uint32_t code) {
  // These sizes must agree with the widths that Value loads and stores in the header, because
  // CheckField relies on them to keep each access inside its field.
  switch (code) {
    case yzo::eSerByte:
    case yzo::eSerBool: return 1;
    case yzo::eSerUInt16: return 2;
    case yzo::eSerUInt32: return 4;
    case yzo::eSerUtcTime:
    case yzo::eSerUInt64: return 8;
    case yzo::eSerWideString: return sizeof(WideString);
    case yzo::eSerAnyPtr: return sizeof(yzo::anyptr);
    default: Fail(yzo::eNotSupported);
  }
}

}  // namespace

void Fail(result_t code) { throw WalkFailure{code}; }

void Check(result_t r) {
  if (yzo::Failed(r)) Fail(r);
}

void Require(bool ok) {
  if (!ok) Fail(yzo::eInvalidArgument);
}

void CheckRecord(const SerObjDescriptor& descriptor) { Require(descriptor.fields && descriptor.impl); }

void CheckField(const SerFieldDescriptor& field, const SerObjDescriptor& record) {
  // With the offset known to fit, the subtraction cannot wrap, whereas offset plus size could. In
  // a 16-byte record, offset 12 with size 8 fails because only 4 bytes are left.
  Require(field.offset <= record.size && field.size <= record.size - field.offset);
  if (IsVector(field))
    Require(field.size == sizeof(yzo::types::vector_t<std::uint8_t>) && field.vectorHelper);
  else
    Require(field.size == ValueSize(field.type));
}

VectorInfo DescribeVector(const SerFieldDescriptor& field) {
  VectorInfo info{field.vectorHelper, nullptr, field.type};
  std::uint32_t elementSize = 0;
  Check(info.helper->ElementSize(&elementSize));
  // For record elements the field's type holds the element's type id, not a value code. Id and
  // size must both match what the helper reports.
  if (field.flags & yzo::eSerFlagRecordElements) {
    Check(info.helper->ElementDescriptor(&info.element));
    Require(info.element && info.element->typeId == field.type && info.element->size == elementSize);
  } else {
    // A different element size would make Value read or write beyond an element.
    Require(ValueSize(field.type) == elementSize);
  }
  return info;
}

std::uint32_t VectorSize(const VectorInfo& info, const void* vector) {
  std::uint32_t count = 0;
  Check(info.helper->Size(vector, &count));
  return count;
}

std::uint8_t* VectorElement(const VectorInfo& info, const void* vector, std::uint32_t index) {
  void* element = nullptr;
  // The helper takes a mutable vector, though the writing walk just reads through the result.
  Check(info.helper->Element(const_cast<void*>(vector), index, &element));
  Require(element != nullptr);
  return static_cast<std::uint8_t*>(element);
}

const SerObjDescriptor& HeldDescriptor(const yzo::anyptr& holder) {
  Require(holder.descriptor() != nullptr);
  CheckRecord(*holder.descriptor());
  return *holder.descriptor();
}

const SerObjDescriptor& LookUpHeld(const Serializer::DescriptorLookup& lookup, std::uint32_t typeId) {
  const SerObjDescriptor* descriptor = lookup ? lookup(typeId) : nullptr;
  // A missing lookup, an unknown id and a descriptor for some other id all give kInvalidType.
  if (!descriptor || descriptor->typeId != typeId) Fail(kInvalidType);
  CheckRecord(*descriptor);
  return *descriptor;
}

void ResetHeld(std::uint8_t* holder) noexcept { reinterpret_cast<yzo::anyptr*>(holder)->reset(); }

// The 64-bit words give the block 8-byte alignment, and the added one covers the remainder: size
// 20 takes 3 words, or 24 bytes.
FreshRecord::FreshRecord(const SerObjDescriptor& descriptor)
    : m_descriptor(descriptor), m_block(new std::uint64_t[descriptor.size / 8 + 1]) {
  CheckRecord(descriptor);
  // If construction fails, this throws before the guard exists, so Destroy is not run on an
  // unbuilt record while the block is still freed.
  Check(m_descriptor.impl->Construct(m_block.get(), nullptr));
}

// Runs after a successful MoveInto too, as moving leaves the source record in the block.
FreshRecord::~FreshRecord() { m_descriptor.impl->Destroy(m_block.get()); }

void FreshRecord::MoveInto(void* target) { Require(m_descriptor.impl->Move(m_block.get(), target)); }

HeldRecord::HeldRecord(const SerObjDescriptor& descriptor, const yzo::anyptr& holder)
    : m_descriptor(descriptor), m_allocator(holder.get_allocator()) {
  // The holder's own allocator is used because the holder takes over this very block in MoveInto.
  m_block = static_cast<std::uint8_t*>(descriptor.impl->Create(nullptr, m_allocator.get()));
  if (!m_block) throw std::bad_alloc();
}

HeldRecord::~HeldRecord() {
  // Null once the holder owns the block, which keeps it from being destroyed twice.
  if (!m_block) return;
  m_descriptor.impl->Destroy(m_block);
  m_allocator.deallocate(m_block);
}

void HeldRecord::MoveInto(std::uint8_t* holder) noexcept {
  yzo::anyptr held(std::exchange(m_block, nullptr), &m_descriptor, m_allocator);
  *reinterpret_cast<yzo::anyptr*>(holder) = std::move(held);
}

}  // namespace refhost::record_walk
