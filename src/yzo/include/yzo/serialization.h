#pragma once
// Serialization descriptors: the static tables through which the host's serializer services read
// and write a record of the framework without knowing its type. A record type has one
// SerObjDescriptor (anyptr.h) with its field table and a SerObjDescriptorImpl<T> that builds,
// copies, moves and destroys records; a vector field has a SerVectorHelper that sizes it and
// hands out its elements.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "yzo/anyptr.h"
#include "yzo/boundary.h"
#include "yzo/result.h"
#include "yzo/types/vector.h"

namespace yzo {

// Type codes of the fields.
enum enSerTypeCode : std::uint32_t {
  eSerByte = 0x0f,        // 1 byte (the element of a byte vector)
  eSerUInt16 = 0x11,      // 2 bytes
  eSerUInt32 = 0x12,      // 4 bytes
  eSerUtcTime = 0x13,     // 8 bytes, the framework's UTC time (with eSerFlagUtcTime)
  eSerBool = 0x26,        // 1 byte
  eSerUInt64 = 0x27,      // 8 bytes
  eSerWideString = 0x40,  // yzo::types::basic_string_t<char16_t>, 32 bytes
  eSerAnyPtr = 0x50,      // yzo::anyptr, 12 bytes: a record of any type that the host has registered
};

enum enSerFieldFlags : std::uint32_t {
  eSerFlagUtcTime = 0x1000,
  // A yzo::types::vector_t (16 bytes) sized through the field's vector helper.
  eSerFlagVector = 0x2000,
  // With eSerFlagVector: the elements are records and the type word holds their type id.
  eSerFlagRecordElements = 0x10000,
  // The flags word of the record that ends a field table.
  eSerFlagTableEnd = 0xFFFFFFFF,
};

// The operations of a vector field, in slot order; each returns a result.
struct SerVectorHelper {
  virtual result_t Resize(void* vector, std::uint32_t count) = 0;
  virtual result_t Size(const void* vector, std::uint32_t* count) = 0;
  virtual result_t Element(void* vector, std::uint32_t index, void** element) = 0;
  // The descriptor of record elements; null and 0x8000004c when the elements are no records.
  virtual result_t ElementDescriptor(const SerObjDescriptor** descriptor) = 0;
  virtual result_t ElementSize(std::uint32_t* size) = 0;
};

// One field of a record, in the record's declaration order: nine 32-bit words.
struct SerFieldDescriptor {
  std::uint32_t type;  // enSerTypeCode, or for record elements their type id
  const char* name;    // the name the serializers use
  std::uint32_t flags;
  std::uint32_t offset;
  std::uint32_t size;
  std::uint32_t reserved5;
  std::uint32_t reserved6;
  SerVectorHelper* vectorHelper;  // vector fields only
  std::uint32_t reserved8;
};
static_assert(sizeof(SerFieldDescriptor) == 36);
static_assert(offsetof(SerFieldDescriptor, type) == 0);
static_assert(offsetof(SerFieldDescriptor, name) == 4);
static_assert(offsetof(SerFieldDescriptor, flags) == 8);
static_assert(offsetof(SerFieldDescriptor, offset) == 12);
static_assert(offsetof(SerFieldDescriptor, size) == 16);
static_assert(offsetof(SerFieldDescriptor, vectorHelper) == 28);

constexpr SerFieldDescriptor SerField(std::uint32_t type, const char* name, std::uint32_t flags, std::size_t offset,
                                      std::size_t size, SerVectorHelper* vectorHelper = nullptr) noexcept {
  return {type, name,         flags, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(size), 0,
          0,    vectorHelper, 0};
}
constexpr SerFieldDescriptor SerFieldTableEnd() noexcept {
  return {0, nullptr, eSerFlagTableEnd, 0, 0, 0, 0, nullptr, 0};
}
// A table is read up to this record, whatever its other words hold.
constexpr bool IsSerFieldTableEnd(const SerFieldDescriptor& field) noexcept { return field.flags == eSerFlagTableEnd; }

// The record operations of T. No exception leaves them: a copy that fails answers its result
// (Construct, Assign) or null (Create).
template <class T>
class SerObjDescriptorImpl final : public ISerObjOperations {
  static_assert(std::is_nothrow_default_constructible_v<T> && std::is_nothrow_move_assignable_v<T>);

 public:
  constexpr SerObjDescriptorImpl() noexcept = default;

  result_t Construct(void* place, const void* source) override {
    if (source) {
      try {
        ::new (place) T(*static_cast<const T*>(source));
        return eOk;
      } catch (...) {
        // The caller may still destroy what is at place.
        ::new (place) T();
        return CurrentExceptionToResult();
      }
    }
    ::new (place) T();
    return eOk;
  }

  void* Create(const void* source, IAllocator* allocator) override {
    const abi_v1_allocator memory(allocator);
    void* block = memory.allocate_raw(sizeof(T));
    if (!block) return nullptr;
    try {
      if (source)
        ::new (block) T(*static_cast<const T*>(source));
      else
        ::new (block) T();
      return block;
    } catch (...) {
      memory.deallocate(block);
      return nullptr;
    }
  }

  void Destroy(void* record) override { static_cast<T*>(record)->~T(); }

  result_t Assign(const void* source, void* target) override {
    if (source == target) return eOk;
    try {
      T copy(*static_cast<const T*>(source));
      *static_cast<T*>(target) = std::move(copy);
      return eOk;
    } catch (...) {
      return CurrentExceptionToResult();
    }
  }

  bool Move(void* source, void* target) override {
    if (source != target) *static_cast<T*>(target) = std::move(*static_cast<T*>(source));
    return true;
  }
};

template <class Vector>
class SerVectorHelperImpl;

// The helper of a yzo::types::vector_t<T>. Record elements report the descriptor registered in
// *registered (null: none registered); other elements have none.
template <class T>
class SerVectorHelperImpl<types::vector_t<T>> final : public SerVectorHelper {
  using vector_type = types::vector_t<T>;

 public:
  constexpr explicit SerVectorHelperImpl(const SerObjDescriptor* const* registered = nullptr) noexcept
      : m_registered(registered) {}

  // A shorter count destroys the tail and keeps the block; a longer one appends default elements,
  // growing as vector_t does. A failure leaves the vector as it was.
  result_t Resize(void* vector, std::uint32_t count) override {
    if (!vector) return eInvalidArgument;
    try {
      static_cast<vector_type*>(vector)->resize(count);
      return eOk;
    } catch (...) {
      return CurrentExceptionToResult();
    }
  }
  result_t Size(const void* vector, std::uint32_t* count) override {
    if (!vector || !count) return eInvalidArgument;
    *count = static_cast<const vector_type*>(vector)->size();
    return eOk;
  }
  result_t Element(void* vector, std::uint32_t index, void** element) override {
    if (!vector || !element) return eInvalidArgument;
    auto* v = static_cast<vector_type*>(vector);
    if (index >= v->size()) return eInvalidArgument;
    *element = v->data() + index;
    return eOk;
  }
  result_t ElementDescriptor(const SerObjDescriptor** descriptor) override {
    if (!descriptor) return eInvalidArgument;
    *descriptor = m_registered ? *m_registered : nullptr;
    return *descriptor ? eOk : eNotFound;
  }
  result_t ElementSize(std::uint32_t* size) override {
    if (!size) return eInvalidArgument;
    *size = sizeof(T);
    return eOk;
  }

 private:
  const SerObjDescriptor* const* m_registered;
};

template <class T>
class NoSerVectorHelperImpl;

// The helper of a type without vector behaviour: every operation is 0x80000042.
template <>
class NoSerVectorHelperImpl<void> final : public SerVectorHelper {
 public:
  constexpr NoSerVectorHelperImpl() noexcept = default;
  result_t Resize(void* vector, std::uint32_t count) override;
  result_t Size(const void* vector, std::uint32_t* count) override;
  result_t Element(void* vector, std::uint32_t index, void** element) override;
  result_t ElementDescriptor(const SerObjDescriptor** descriptor) override;
  result_t ElementSize(std::uint32_t* size) override;
};

}  // namespace yzo
