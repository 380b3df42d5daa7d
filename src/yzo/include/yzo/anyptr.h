#pragma once
// yzo::anyptr: the holder of one framework serializable record, and the record type descriptor
// through which it copies and destroys records it knows only by their type.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "yzo/allocator.h"
#include "yzo/interfaces.h"

namespace yzo {

// The operations of one record type (the table of a yzo::SerObjDescriptorImpl<T> object), in slot order.
// Records are raw memory to the callers: they know a record only through its descriptor.
struct ISerObjOperations {
  // Builds a default record at place when source is null, otherwise a copy of source. A copy that
  // fails answers its result (0x80000041 when memory ran out) and leaves a default record at place.
  virtual result_t Construct(void* place, const void* source) = 0;
  // A record in a block of the record's size from allocator (null: the process heap), built as Construct
  // does; null when no block can be had.
  virtual void* Create(const void* source, IAllocator* allocator) = 0;
  // Runs the record's destructor; the memory stays.
  virtual void Destroy(void* record) = 0;
  // Copy assignment; a copy that fails answers its result and leaves target as it was.
  virtual result_t Assign(const void* source, void* target) = 0;
  // Move assignment: strings and vectors hand over their buffers and allocators.
  virtual bool Move(void* source, void* target) = 0;
};

struct SerFieldDescriptor;

// The static descriptor of one record type.
struct SerObjDescriptor {
  std::uint32_t typeId;  // the record's serializable type id
  const char* name;
  std::uint32_t size;  // the record's size in bytes
  const SerFieldDescriptor* fields;
  ISerObjOperations* impl;
};
static_assert(sizeof(SerObjDescriptor) == 20);
static_assert(offsetof(SerObjDescriptor, typeId) == 0);
static_assert(offsetof(SerObjDescriptor, name) == 4);
static_assert(offsetof(SerObjDescriptor, size) == 8);
static_assert(offsetof(SerObjDescriptor, fields) == 12);
static_assert(offsetof(SerObjDescriptor, impl) == 16);

// Owns one record, its descriptor and one reference on the allocator that holds the record's block.
class anyptr {
 public:
  anyptr() noexcept = default;
  // Takes over record, a block of allocator holding a record of descriptor's type.
  anyptr(void* record, const SerObjDescriptor* descriptor, const abi_v1_allocator& allocator) noexcept
      : m_record(record), m_descriptor(record ? descriptor : nullptr), m_allocator(allocator) {}
  // A clone of other in a block of other's allocator.
  anyptr(const anyptr& other) : m_allocator(other.m_allocator) { assign(other); }
  anyptr(anyptr&& other) noexcept : m_allocator(other.m_allocator) { swap_record(other); }
  ~anyptr() { reset(); }

  anyptr& operator=(const anyptr& other) {
    assign(other);
    return *this;
  }
  anyptr& operator=(anyptr&& other) noexcept {
    if (this != &other) {
      anyptr taken(std::move(other));
      swap(taken);
    }
    return *this;
  }

  // Destroys and frees the held record; the holder keeps its allocator.
  void reset() noexcept {
    if (!m_record) return;
    m_descriptor->impl->Destroy(m_record);
    m_allocator.deallocate(m_record);
    m_record = nullptr;
    m_descriptor = nullptr;
  }

  // Holds a clone of other's record made with allocator, or with other's allocator when allocator is null;
  // an empty other empties this holder. The old record goes only once the clone exists.
  void assign(const anyptr& other, IAllocator* allocator = nullptr) {
    if (!other.m_record) {
      reset();
      return;
    }
    abi_v1_allocator target(allocator ? allocator : other.m_allocator.get());
    const SerObjDescriptor* descriptor = other.m_descriptor;
    void* clone = descriptor->impl->Create(other.m_record, target.get());
    if (!clone) throw std::bad_alloc();
    reset();
    m_record = clone;
    m_descriptor = descriptor;
    m_allocator.swap(target);
  }

  void swap(anyptr& other) noexcept {
    swap_record(other);
    m_allocator.swap(other.m_allocator);
  }
  friend void swap(anyptr& a, anyptr& b) noexcept { a.swap(b); }

  void* get() const noexcept { return m_record; }
  const SerObjDescriptor* descriptor() const noexcept { return m_descriptor; }
  // The held record's type id; 0 when empty.
  std::uint32_t type_id() const noexcept { return m_descriptor ? m_descriptor->typeId : 0; }
  bool empty() const noexcept { return m_record == nullptr; }
  explicit operator bool() const noexcept { return m_record != nullptr; }
  const abi_v1_allocator& get_allocator() const noexcept { return m_allocator; }

 private:
  void swap_record(anyptr& other) noexcept {
    std::swap(m_record, other.m_record);
    std::swap(m_descriptor, other.m_descriptor);
  }

  void* m_record = nullptr;
  const SerObjDescriptor* m_descriptor = nullptr;
  abi_v1_allocator m_allocator;
};
static_assert(sizeof(anyptr) == 12);

}  // namespace yzo
