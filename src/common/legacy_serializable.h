#pragma once
// The legacy record base cSerializable with its operation table, the holder cSerObj and the array
// cVector on the legacy heap. Records are laid out by offset exactly as the legacy runtime reads
// them: {table, header word}, then the fields of each level from the base down.
//
// A record class T declares kSerId, base_type (its nearest base), table_type, and, as needed:
//   varnel::result_t CopyFrom(const T& source);  // copies every field of T and its bases
//   void ClearFields();                           // what the record's clearing empties
//   varnel::result_t MergeFrom(const T& source);  // a merging assignment
// Its constructor calls UseTableOf<T>(). The table's operations follow the legacy assignment
// rule: a source based on T is copied whole, an exact-type request otherwise answers
// kTypeMismatch, and otherwise the largest base part that the source has is copied; a member
// copy that fails is reported (the copy still goes on). The table holds no destructor: a record
// the module built is destroyed by its own destructor, one the runtime made by the runtime.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "contracts/varnel_abi.h"
#include "platform/varnel_root.h"
#include "platform/varnel_string.h"

namespace varnel {

// Keeps the first failure of a sequence of member copies.
class CopyResult {
 public:
  void operator()(result_t r) noexcept {
    if (Failed(r) && !Failed(m_result)) m_result = r;
  }
  result_t get() const noexcept { return m_result; }

 private:
  result_t m_result = 0;
};

template <class T>
struct RecordOps;

// Copies the plain bytes from member first through member last (both included) of source.
template <class T, class C1, class F, class C2, class L>
void CopyPlain(T& target, const T& source, F C1::*first, L C2::*last) noexcept {
  char* begin = reinterpret_cast<char*>(&(target.*first));
  char* end = reinterpret_cast<char*>(&(target.*last)) + sizeof(L);
  std::memcpy(begin, reinterpret_cast<const char*>(&(source.*first)), static_cast<std::size_t>(end - begin));
}

}  // namespace varnel

struct cSerializable {
  static constexpr std::uint32_t kSerId = 0xFFFFFFFF;
  using table_type = varnel::SerializableTable;

  const varnel::SerializableTable* m_pTable;
  std::uint32_t m_nHeader;

  cSerializable() noexcept;
  // An element move or copy: the same table, header 1.
  cSerializable(const cSerializable& other) noexcept : m_pTable(other.m_pTable), m_nHeader(1) {}
  cSerializable& operator=(const cSerializable&) = delete;
  ~cSerializable() = default;

  // The record's operations, through its table.
  std::uint32_t GetSerId() const noexcept { return m_pTable->GetSerId(this); }
  bool IsBasedOn(std::uint32_t serId) const noexcept { return m_pTable->IsBasedOn(this, serId); }
  varnel::result_t Assign(const cSerializable* source, bool exactType = false, bool merge = false) noexcept {
    return m_pTable->Assign(this, source, exactType, merge);
  }
  varnel::result_t CopyTo(cSerializable* destination, bool exactType = false) const noexcept {
    return m_pTable->CopyTo(this, destination, exactType);
  }
  std::uint32_t GetSize() const noexcept { return m_pTable->GetSize(this); }
  void Clear() noexcept { m_pTable->Clear(this); }
  varnel::result_t Reinit() noexcept { return m_pTable->Reinit(this); }

  // The level operations of the base: nothing to copy or clear.
  varnel::result_t CopyFrom(const cSerializable&) noexcept { return 0; }
  void ClearFields() noexcept {}

 protected:
  template <class T>
  void UseTableOf() noexcept;
};
static_assert(sizeof(cSerializable) == 8);

namespace varnel {

// True for T's id, each base's id and 0xFFFFFFFF.
template <class T>
constexpr bool SerBasedOn(std::uint32_t serId) noexcept {
  if (serId == T::kSerId) return true;
  if constexpr (std::is_same_v<T, cSerializable>)
    return false;
  else
    return SerBasedOn<typename T::base_type>(serId);
}

template <class B, class T>
result_t AssignBasePart(T& self, const cSerializable* source, bool merge) noexcept {
  if constexpr (std::is_same_v<B, cSerializable>) {
    return kNoCommonPart;
  } else {
    if (source->IsBasedOn(B::kSerId)) return merge ? 0 : self.B::CopyFrom(static_cast<const B&>(*source));
    return AssignBasePart<typename B::base_type>(self, source, merge);
  }
}

// The legacy assignment rule of record T.
template <class T>
result_t AssignRecord(T& self, const cSerializable* source, bool exactType, bool merge) noexcept {
  if (!source) return kInvalidArgument;
  if (source == &self) return 0;
  if (source->IsBasedOn(T::kSerId)) {
    const T& typed = static_cast<const T&>(*source);
    if (!merge) return self.T::CopyFrom(typed);
    if constexpr (requires { self.MergeFrom(typed); })
      return self.MergeFrom(typed);
    else
      return 0;
  }
  if (exactType) return kTypeMismatch;
  return AssignBasePart<typename T::base_type>(self, source, merge);
}

// Restores a record's defaults through the runtime's descriptor of its id (none: nothing).
result_t ReinitRecord(cSerializable* self) noexcept;

template <class T>
struct RecordOps {
  static std::uint32_t __cdecl GetSerId(const cSerializable*) noexcept { return T::kSerId; }
  static bool __cdecl IsBasedOn(const cSerializable*, std::uint32_t serId) noexcept { return SerBasedOn<T>(serId); }
  static result_t __cdecl Assign(cSerializable* self, const cSerializable* source, std::uint8_t exactType,
                                 std::uint8_t merge) noexcept {
    if constexpr (std::is_same_v<T, cSerializable>)
      return kNoCommonPart;
    else
      return AssignRecord<T>(static_cast<T&>(*self), source, exactType != 0, merge != 0);
  }
  static result_t __cdecl CopyTo(const cSerializable* self, cSerializable* destination,
                                 std::uint8_t exactType) noexcept {
    if constexpr (std::is_same_v<T, cSerializable>)
      return kNoCommonPart;
    else
      return destination ? destination->Assign(self, exactType != 0, false) : kInvalidArgument;
  }
  static std::uint32_t __cdecl GetSize(const cSerializable*) noexcept { return sizeof(T); }
  static std::uint32_t __cdecl Zero(const cSerializable*) noexcept { return 0; }
  static void __cdecl Clear(cSerializable* self) noexcept { static_cast<T*>(self)->ClearFields(); }
  static result_t __cdecl Reinit(cSerializable* self) noexcept { return ReinitRecord(self); }
  static void __cdecl Nothing(cSerializable*) noexcept {}
  static void* __thiscall Embedded(cSerializable* self) noexcept {
    if constexpr (requires(T & t) { t.EmbeddedRecord(); })
      return self ? static_cast<T*>(self)->EmbeddedRecord() : nullptr;
    else
      return nullptr;
  }
};

template <class T>
constexpr typename T::table_type MakeRecordTable() noexcept {
  typename T::table_type table{};
  table.GetSerId = &RecordOps<T>::GetSerId;
  table.IsBasedOn = &RecordOps<T>::IsBasedOn;
  table.Assign = &RecordOps<T>::Assign;
  table.CopyTo = &RecordOps<T>::CopyTo;
  table.GetSize = &RecordOps<T>::GetSize;
  table.Slot6 = &RecordOps<T>::Zero;
  table.Clear = &RecordOps<T>::Clear;
  table.Reinit = &RecordOps<T>::Reinit;
  table.Slot9 = &RecordOps<T>::Nothing;
  table.Slot10 = &RecordOps<T>::Nothing;
  table.Slot11 = &RecordOps<T>::Embedded;
  table.Slot12 = &RecordOps<T>::Embedded;
  if constexpr (requires { table.Slot13; }) table.Slot13 = &T::Slot13;
  if constexpr (requires { table.Slot14; }) table.Slot14 = &T::Slot14;
  return table;
}

template <class T>
inline constexpr typename T::table_type kRecordTable = MakeRecordTable<T>();

}  // namespace varnel

template <class T>
void cSerializable::UseTableOf() noexcept {
  m_pTable = &varnel::kRecordTable<T>;
}

// Owns one record created by the legacy runtime (of type T or derived); null when empty.
template <class T = cSerializable>
struct cSerObj {
  T* m_p = nullptr;

  cSerObj() noexcept = default;
  // A copy of source when it is based on T's id; empty otherwise.
  explicit cSerObj(const cSerializable* source) noexcept { CopyTyped(source); }
  cSerObj(cSerObj&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  cSerObj& operator=(cSerObj&& other) noexcept {
    if (this != &other) {
      reset();
      m_p = std::exchange(other.m_p, nullptr);
    }
    return *this;
  }
  cSerObj(const cSerObj&) = delete;
  cSerObj& operator=(const cSerObj&) = delete;
  ~cSerObj() { reset(); }

  T* get() const noexcept { return m_p; }
  T* operator->() const noexcept { return m_p; }
  explicit operator bool() const noexcept { return m_p != nullptr; }

  // Destroys the held record through the runtime.
  void reset() noexcept {
    if (m_p) varnel::DestroySerializable(std::exchange(m_p, nullptr));
  }

  // cSerObj::Assign: an equal copy of the source holder's record, whatever its type.
  bool Assign(const cSerObj& source) noexcept { return !varnel::Failed(Copy(source)); }
  varnel::result_t Copy(const cSerObj& source) noexcept {
    if (this == &source) return 0;
    if (!source.m_p) {
      reset();
      return 0;
    }
    if (m_p && m_p->GetSerId() != source.m_p->GetSerId()) reset();
    cSerializable* held = m_p;
    const varnel::result_t r = varnel::CopySerializable(&held, source.m_p);
    m_p = static_cast<T*>(held);
    return r;
  }

  // The typed form (cSerObj<T>::assign): a copy of source when it is based on serId.
  bool assign(const cSerializable* source) noexcept { return !varnel::Failed(CopyTyped(source)); }
  varnel::result_t CopyTyped(const cSerializable* source, std::uint32_t serId = T::kSerId) noexcept {
    if (!source) {
      reset();
      return 0;
    }
    if (source == m_p) return 0;
    if (!source->IsBasedOn(serId)) return varnel::kTypeMismatch;
    if (!m_p) {
      cSerializable* created = nullptr;
      const varnel::result_t r = varnel::CreateSerializable(serId, &created);
      if (varnel::Failed(r)) return r;
      if (!created) return varnel::kOutOfMemory;
      m_p = static_cast<T*>(created);
    }
    return m_p->Assign(source, false, false);
  }
};
static_assert(sizeof(cSerObj<>) == 4);

namespace varnel {

template <class T>
struct IsSerObj : std::false_type {};
template <class T>
struct IsSerObj<cSerObj<T>> : std::true_type {};

// One element's copy: values by value, strings and holders by their assignment, records by
// their own copy.
template <class T>
result_t CopyElement(T& target, const T& source) noexcept {
  if constexpr (std::is_trivially_copyable_v<T>) {
    target = source;
    return 0;
  } else if constexpr (std::is_same_v<T, cWideStr>) {
    return target.Assign(source);
  } else if constexpr (IsSerObj<T>::value) {
    return target.CopyTyped(source.get());
  } else {
    return target.CopyFrom(source);
  }
}

}  // namespace varnel

// The legacy array {data, used bytes, allocated bytes} on the legacy heap. Elements move by their
// move constructors (raw words for values and holders) and are copied by CopyElement.
template <class T>
struct cVector {
  T* m_pData = nullptr;
  std::uint32_t m_nUsed = 0;
  std::uint32_t m_nAllocated = 0;

  cVector() noexcept = default;
  cVector(cVector&& other) noexcept
      : m_pData(std::exchange(other.m_pData, nullptr)),
        m_nUsed(std::exchange(other.m_nUsed, 0)),
        m_nAllocated(std::exchange(other.m_nAllocated, 0)) {}
  cVector(const cVector&) = delete;
  cVector& operator=(const cVector&) = delete;
  ~cVector() { Destroy(); }

  std::uint32_t size() const noexcept { return m_nUsed / sizeof(T); }
  std::uint32_t capacity() const noexcept { return m_nAllocated / sizeof(T); }
  bool empty() const noexcept { return m_nUsed == 0; }
  T& operator[](std::uint32_t i) noexcept { return m_pData[i]; }
  const T& operator[](std::uint32_t i) const noexcept { return m_pData[i]; }
  T* begin() noexcept { return m_pData; }
  T* end() noexcept { return m_pData + size(); }
  const T* begin() const noexcept { return m_pData; }
  const T* end() const noexcept { return m_pData + size(); }

  // Room for exactly n elements (no growth factor); the elements stay.
  varnel::result_t Reserve(std::uint32_t n) noexcept {
    if (n <= capacity()) return 0;
    if (!g_root) return varnel::kNoRoot;
    if (n > 0xFFFFFFFFu / sizeof(T)) return varnel::kOutOfMemory;
    void* block = nullptr;
    const varnel::result_t r = varnel::HeapAlloc(&block, n * static_cast<std::uint32_t>(sizeof(T)));
    if (varnel::Failed(r)) return r;
    if (!block) return varnel::kOutOfMemory;
    T* target = static_cast<T*>(block);
    for (std::uint32_t i = 0, count = size(); i < count; ++i) {
      new (target + i) T(std::move(m_pData[i]));
      m_pData[i].~T();
    }
    varnel::HeapFree(m_pData);
    m_pData = target;
    m_nAllocated = n * static_cast<std::uint32_t>(sizeof(T));
    return 0;
  }

  // Makes this vector an element-by-element copy of source; the first failed element copy ends
  // the assignment and is returned (the elements built so far stay counted).
  varnel::result_t assign(const cVector& source) noexcept {
    if (this == &source) return 0;
    const std::uint32_t count = source.size();
    varnel::result_t r = Reserve(count);
    if (varnel::Failed(r)) return r;
    const std::uint32_t common = size() < count ? size() : count;
    for (std::uint32_t i = 0; i < common; ++i)
      if (varnel::Failed(r = varnel::CopyElement(m_pData[i], source[i]))) return r;
    for (std::uint32_t i = size(); i < count; ++i) {
      new (m_pData + i) T();
      m_nUsed += sizeof(T);
      if (varnel::Failed(r = varnel::CopyElement(m_pData[i], source[i]))) return r;
    }
    for (std::uint32_t i = count, old = size(); i < old; ++i) m_pData[i].~T();
    m_nUsed = count * static_cast<std::uint32_t>(sizeof(T));
    return 0;
  }

  // Appends a default element, growing to count x 2 + 2 when full; null when the heap fails.
  T* Append() noexcept {
    if (m_nUsed == m_nAllocated && varnel::Failed(Reserve(size() * 2 + 2))) return nullptr;
    T* element = new (m_pData + size()) T();
    m_nUsed += sizeof(T);
    return element;
  }

  // Destroys every element, frees the block and zeroes the three words.
  void Destroy() noexcept {
    for (std::uint32_t i = 0, count = size(); i < count; ++i) m_pData[i].~T();
    varnel::HeapFree(m_pData);
    m_pData = nullptr;
    m_nUsed = m_nAllocated = 0;
  }
};
static_assert(sizeof(cVector<std::uint32_t>) == 12);

// A framework record T carried inside legacy records: stored whole after the base part.
template <class T, std::uint32_t Id, class Base = cSerializable>
struct cYZOSerializable : Base {
  static constexpr std::uint32_t kSerId = Id;
  using base_type = Base;
  using table_type = varnel::SerializableTable;

  T m_record;

  cYZOSerializable() noexcept(std::is_nothrow_default_constructible_v<T>) {
    this->template UseTableOf<cYZOSerializable>();
  }
  cYZOSerializable(cYZOSerializable&&) noexcept = default;
  ~cYZOSerializable() = default;

  void* EmbeddedRecord() noexcept { return &m_record; }
  // The framework's own copy; a copy that cannot allocate answers kOutOfMemory.
  varnel::result_t CopyFrom(const cYZOSerializable& source) noexcept {
    varnel::CopyResult r;
    r(Base::CopyFrom(source));
    try {
      if (&source.m_record != &m_record) m_record = source.m_record;
    } catch (...) {
      r(varnel::kOutOfMemory);
    }
    return r.get();
  }
};
