#pragma once
// Legacy strings and buffers on the legacy heap of g_root: the wide string cWideStr, the memory
// chunk cMemChunk with its inline-buffer forms cBuff<char, 256> and cCharBuff<256>, and
// ScopedStringObject, which lends a legacy string object to a legacy call. Operations answer
// legacy results (0 success, negative failure).
#include <cstdint>
#include <string_view>

#include "contracts/varnel_abi.h"

// The legacy UTF-16 string: {data, length, capacity}; the block holds capacity + 1 characters and
// data[length] is 0 whenever data is not null. All zeros is a valid empty string.
struct cWideStr {
  char16_t* m_pData = nullptr;
  std::uint32_t m_nLength = 0;
  std::uint32_t m_nCapacity = 0;

  cWideStr() noexcept = default;
  // A copy of other; a copy that fails leaves this string empty.
  cWideStr(const cWideStr& other) noexcept;
  // The zero-terminated UTF-16 text.
  explicit cWideStr(const char16_t* text) noexcept;
  // Takes other's block and leaves other empty.
  cWideStr(cWideStr&& other) noexcept;
  ~cWideStr();
  cWideStr& operator=(const cWideStr&) = delete;
  // Takes other's three words, empties other and frees the old block.
  cWideStr& operator=(cWideStr&& other) noexcept;

  // Room for n characters: n the first time, n + n/2 afterwards; the text stays.
  varnel::result_t Reserve(std::uint32_t n) noexcept;
  // Removes count characters from pos on (varnel::kWholeText: up to the end).
  varnel::result_t Erase(std::uint32_t pos, std::uint32_t count) noexcept;
  varnel::result_t Assign(const cWideStr& source) noexcept;
  // text in code page cp (length 0: zero-terminated); a null text empties the string.
  varnel::result_t AssignText(const void* text, varnel::codepage_t cp, std::uint32_t length) noexcept;
  // The narrow text (code page -12) equals this string.
  bool Equals(const char* text) const noexcept;
  // The zero-terminated UTF-16 text equals this string.
  bool Equals(const char16_t* text) const noexcept;
  // The text in destination code page cp, zero-terminated; kBufferTooSmall with the size needed in
  // outSize.
  varnel::result_t CopyToBuffer(void* destination, std::uint32_t destinationSize, varnel::codepage_t cp, std::uint32_t,
                                std::uint32_t, std::uint32_t* outSize) const noexcept;

  const char16_t* data() const noexcept { return m_pData; }
  std::uint32_t length() const noexcept { return m_nLength; }
  bool empty() const noexcept { return m_nLength == 0; }
  std::u16string_view view() const noexcept {
    return m_pData ? std::u16string_view(m_pData, m_nLength) : std::u16string_view();
  }
};
static_assert(sizeof(cWideStr) == 12);

// The legacy runtime's memory chunk record.
struct tag_MemChunk {
  void* m_pData = nullptr;
  std::uint32_t m_nUsed = 0;
  std::uint32_t m_nAllocated = 0;
  varnel::CommonPart* m_pHeap = nullptr;  // g_root + 4 when the chunk was built, null without root
};

class cMemChunk;
namespace varnel {
// cMemChunk's table: member functions of the legacy compiler.
struct MemChunkTable {
  void(__thiscall* DeletingDestructor)(cMemChunk* self, std::uint32_t flags);
  void*(__thiscall* Reserve)(cMemChunk* self, std::uint32_t n, bool keep);
  void*(__thiscall* Resize)(cMemChunk* self, std::uint32_t n, bool keep);
  void(__thiscall* Clear)(cMemChunk* self);
};
}  // namespace varnel

class cMemChunk {
 public:
  cMemChunk() noexcept;
  cMemChunk(const cMemChunk&) = delete;
  cMemChunk& operator=(const cMemChunk&) = delete;
  ~cMemChunk();

  // Through the table, so that derived buffers answer with their own forms.
  void* Reserve(std::uint32_t n, bool keep) noexcept { return m_pTable->Reserve(this, n, keep); }
  void* Resize(std::uint32_t n, bool keep) noexcept { return m_pTable->Resize(this, n, keep); }
  void Clear() noexcept { m_pTable->Clear(this); }

  void* data() const noexcept { return m_chunk.m_pData; }
  std::uint32_t used() const noexcept { return m_chunk.m_nUsed; }
  std::uint32_t allocated() const noexcept { return m_chunk.m_nAllocated; }

  // The table's own forms: n = 0xFFFFFFFF leaves the chunk as it is.
  static void* __thiscall ReserveImpl(cMemChunk* self, std::uint32_t n, bool keep) noexcept;
  static void* __thiscall ResizeImpl(cMemChunk* self, std::uint32_t n, bool keep) noexcept;
  static void __thiscall ClearImpl(cMemChunk* self) noexcept;

 protected:
  explicit cMemChunk(const varnel::MemChunkTable* table) noexcept;
  // Derived buffers keep their inline storage directly after the chunk and have tables of their
  // own; the inline storage is never handed to the legacy heap.
  bool OnInlineStorage() const noexcept;

  const varnel::MemChunkTable* m_pTable;
  tag_MemChunk m_chunk;
};

// A memory chunk that starts on N inline bytes and moves to the legacy heap only beyond them.
template <class T, std::uint32_t N>
class cBuff : public cMemChunk {
 public:
  cBuff() noexcept;
  ~cBuff();

  static void* __thiscall ReserveImpl(cMemChunk* self, std::uint32_t n, bool keep) noexcept;
  static void __thiscall ClearImpl(cMemChunk* self) noexcept;

 protected:
  T m_inline[N / sizeof(T)];
};

// A cBuff holding a legacy string's text in a code page.
template <std::uint32_t N>
class cCharBuff : public cBuff<char, N> {
 public:
  cCharBuff(const cWideStr& text, varnel::codepage_t cp) noexcept;
  // Converts text into the buffer, growing it once when the inline storage is too small; a
  // failure leaves the buffer empty.
  varnel::result_t assignWideStr(const cWideStr& text, varnel::codepage_t cp) noexcept;
  const char* c_str() const noexcept { return static_cast<const char*>(this->data()); }
};

extern template class cBuff<char, 256>;
extern template class cCharBuff<256>;
static_assert(sizeof(cMemChunk) == 20);
static_assert(sizeof(cBuff<char, 256>) == 276);

// Lends a legacy string object (type 100) bound to a cWideStr to one legacy call: created with
// the target's text, copied back into the target and closed at the end of its life.
class ScopedStringObject {
 public:
  explicit ScopedStringObject(cWideStr* target) noexcept;
  ScopedStringObject(const ScopedStringObject&) = delete;
  ScopedStringObject& operator=(const ScopedStringObject&) = delete;
  ~ScopedStringObject();

  // Creates the object and imports the target's text; kAlreadyRegistered when it exists.
  varnel::result_t Create() noexcept;
  VarnelObject Get() const noexcept { return m_object; }

 private:
  void CopyBack() noexcept;

  VarnelObject m_object = nullptr;
  bool m_owned = true;
  cWideStr* m_target;
};
