#pragma once
// Allocator holders: the host's yzo::IAllocator or, when there is none, the process heap.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "yzo/interfaces.h"

namespace yzo {

namespace detail {
// Blocks of the process heap (HeapAlloc on the default heap); null when none can be had.
void* ProcessHeapAlloc(std::size_t bytes) noexcept;
void ProcessHeapFree(void* block) noexcept;
}  // namespace detail

// One yzo::IAllocator pointer or null (the process heap); copying takes a reference.
class abi_v1_allocator {
 public:
  abi_v1_allocator() noexcept = default;
  explicit abi_v1_allocator(IAllocator* allocator) noexcept : m_allocator(allocator) {
    if (m_allocator) m_allocator->AddRef();
  }
  abi_v1_allocator(const abi_v1_allocator& other) noexcept : abi_v1_allocator(other.m_allocator) {}
  abi_v1_allocator(abi_v1_allocator&& other) noexcept : m_allocator(std::exchange(other.m_allocator, nullptr)) {}
  abi_v1_allocator& operator=(abi_v1_allocator other) noexcept {
    swap(other);
    return *this;
  }
  ~abi_v1_allocator() {
    if (m_allocator) m_allocator->Release();
  }

  void swap(abi_v1_allocator& other) noexcept { std::swap(m_allocator, other.m_allocator); }
  IAllocator* get() const noexcept { return m_allocator; }

  // A block of bytes; null when the allocator or the heap has none.
  void* allocate_raw(std::size_t bytes) const noexcept {
    if (m_allocator) return bytes > 0xffffffffu ? nullptr : m_allocator->Alloc(static_cast<std::uint32_t>(bytes));
    return detail::ProcessHeapAlloc(bytes);
  }
  // A block of bytes; throws std::bad_alloc when none can be had.
  void* allocate(std::size_t bytes) const {
    void* block = allocate_raw(bytes);
    if (!block) throw std::bad_alloc();
    return block;
  }
  void deallocate(void* block) const noexcept {
    if (!block) return;
    if (m_allocator)
      m_allocator->Free(block);
    else
      detail::ProcessHeapFree(block);
  }

  friend bool operator==(const abi_v1_allocator& a, const abi_v1_allocator& b) noexcept {
    return a.m_allocator == b.m_allocator;
  }

 private:
  IAllocator* m_allocator = nullptr;
};
static_assert(sizeof(abi_v1_allocator) == 4);

// Stateless allocator over the default process heap, for objects of the module.
template <class T>
struct abi_v2_allocator {
  using value_type = T;
  abi_v2_allocator() noexcept = default;
  template <class U>
  abi_v2_allocator(const abi_v2_allocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    void* block = detail::ProcessHeapAlloc(n * sizeof(T));
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* p, std::size_t) noexcept { detail::ProcessHeapFree(p); }
  template <class U>
  bool operator==(const abi_v2_allocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace yzo
