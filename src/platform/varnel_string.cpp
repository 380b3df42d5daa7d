/*
 * Implements strings and byte buffers that live on the legacy heap, and a scope object that lends
 * a string to legacy code. cWideStr holds terminated UTF-16 text and leaves conversion and
 * comparison to functions the root exports. cMemChunk and cBuff are driven through function
 * tables; cBuff starts on inline storage and moves to the heap when it outgrows it, and cCharBuff
 * fills such a buffer from a cWideStr. ScopedStringObject loads a cWideStr into a legacy string
 * object and copies the result back when it is destroyed. cWideStr counts characters, while chunks
 * and legacy calls count bytes.
 */
#include "platform/varnel_string.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/varnel_root.h"

namespace {

using varnel::Failed;
using varnel::result_t;

// A resolved function that is missing counts as a failed call.
constexpr result_t kUnresolvedFunction = 0x80000043;
// The largest capacity whose block size (capacity x 2 + 2) fits in 32 bits.
constexpr std::uint32_t kMaxWideCapacity = 0x7FFFFFFE;

varnel::CommonPart* RootHeap() noexcept { return g_root ? varnel::Common(g_root) : nullptr; }

result_t ChunkAlloc(varnel::CommonPart* heap, void** out, std::uint32_t n) noexcept {
  if (!heap) return varnel::kNoRoot;
  return heap->table->ObjHeapAlloc(heap, out, n);
}
result_t ChunkRealloc(varnel::CommonPart* heap, void** out, void* old, std::uint32_t n) noexcept {
  if (!heap) return varnel::kNoRoot;
  return heap->table->ObjHeapRealloc(heap, out, old, n);
}
void ChunkFree(varnel::CommonPart* heap, void* block) noexcept {
  if (heap && block) heap->table->ObjHeapFree(heap, block);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// cWideStr

cWideStr::cWideStr(const cWideStr& other) noexcept { Assign(other); }

cWideStr::cWideStr(const char16_t* text) noexcept { AssignText(text, varnel::kCodePageUtf16, 0); }

cWideStr::cWideStr(cWideStr&& other) noexcept
    : m_pData(other.m_pData), m_nLength(other.m_nLength), m_nCapacity(other.m_nCapacity) {
  // Emptied so that other's destructor does not free the block now owned here.
  other.m_pData = nullptr;
  other.m_nLength = other.m_nCapacity = 0;
}

cWideStr::~cWideStr() {
  if (m_pData && g_root) {
    varnel::HeapFree(m_pData);
    m_pData = nullptr;
    m_nLength = m_nCapacity = 0;
  }
}

cWideStr& cWideStr::operator=(cWideStr&& other) noexcept {
  // Without this check a self-move would clear its own pointer and then free the block.
  if (this == &other) return *this;
  char16_t* old = m_pData;
  m_pData = other.m_pData;
  m_nLength = other.m_nLength;
  m_nCapacity = other.m_nCapacity;
  other.m_pData = nullptr;
  other.m_nLength = other.m_nCapacity = 0;
  if (old) varnel::HeapFree(old);
  return *this;
}

// Makes room for n characters plus the terminator and leaves the text as it is. The first block is
// exact, later ones add half: n = 5 on a string without a block gives capacity 5 in 12 bytes, then
// n = 8 gives capacity 12 in 26 bytes. On failure the fields stay unchanged.
result_t cWideStr::Reserve(std::uint32_t n) noexcept {
  if (m_nCapacity >= n) return 0;
  if (n > kMaxWideCapacity) return varnel::kOutOfMemory;
  std::uint32_t capacity = n;
  // Growth by half again keeps appends linear; it stops where the block size would not fit.
  if (m_nCapacity != 0) capacity = n / 2 > kMaxWideCapacity - n ? kMaxWideCapacity : n + n / 2;
  if (!g_root) return varnel::kNoRoot;
  void* block = m_pData;
  const result_t r = varnel::HeapRealloc(&block, m_pData, capacity * 2 + 2);
  if (Failed(r)) return r;
  m_pData = static_cast<char16_t*>(block);
  m_nCapacity = capacity;
  m_pData[m_nLength] = 0;
  return 0;
}

// Removes count characters from pos on, or all the rest for kWholeText, and keeps the block. With
// abcde, pos 1 and count 2, the last two characters move down and the length becomes 3.
result_t cWideStr::Erase(std::uint32_t pos, std::uint32_t count) noexcept {
  if (pos > m_nLength) return varnel::kOutOfRange;
  if (count == varnel::kWholeText) count = m_nLength - pos;
  // Compared against what is left after pos, so that a huge count cannot wrap around.
  if (count > m_nLength - pos) return varnel::kOutOfRange;
  // An empty string may have no block, so m_pData must not be written.
  if (m_nLength == 0) return 0;
  if (pos == 0 && count == m_nLength) {
    m_nLength = 0;
    m_pData[0] = 0;
    return 0;
  }
  std::memmove(m_pData + pos, m_pData + pos + count, (m_nLength - pos - count) * sizeof(char16_t));
  m_nLength -= count;
  m_pData[m_nLength] = 0;
  return 0;
}

// Reuses the present block when it is large enough. Any failure of Reserve, a missing root
// included, is answered as kOutOfMemory and leaves the old text.
result_t cWideStr::Assign(const cWideStr& source) noexcept {
  if (this == &source) return 0;
  if (source.m_nLength == 0 || !source.m_pData) return Erase(0, varnel::kWholeText);
  if (Failed(Reserve(source.m_nLength))) return varnel::kOutOfMemory;
  std::memcpy(m_pData, source.m_pData, source.m_nLength * sizeof(char16_t));
  m_nLength = source.m_nLength;
  m_pData[m_nLength] = 0;
  return 0;
}

result_t cWideStr::AssignText(const void* text, varnel::codepage_t cp, std::uint32_t length) noexcept {
  // Null text empties the string, which needs no root.
  if (!text) return Erase(0, varnel::kWholeText);
  if (!g_root) return varnel::kNoRoot;
  const varnel::ReplaceTextFn replace = varnel::ReplaceTextExport();
  if (!replace) return kUnresolvedFunction;
  return replace(this, 0, varnel::kWholeText, text, length, cp);
}

namespace {

bool EqualsText(const cWideStr* string, const void* text, varnel::codepage_t cp) noexcept {
  const varnel::CompareTextFn compare = varnel::CompareTextExport();
  // Any failed result counts as unequal, and so does a compare function that cannot be resolved.
  return compare && !Failed(compare(string, 0, varnel::kWholeText, text, 0, cp, 0, 0));
}

}  // namespace

bool cWideStr::Equals(const char* text) const noexcept { return EqualsText(this, text, varnel::kCodePageNarrow); }
bool cWideStr::Equals(const char16_t* text) const noexcept { return EqualsText(this, text, varnel::kCodePageUtf16); }

result_t cWideStr::CopyToBuffer(void* destination, std::uint32_t destinationSize, varnel::codepage_t cp, std::uint32_t,
                                std::uint32_t, std::uint32_t* outSize) const noexcept {
  if (!destination) return varnel::kInvalidArgument;
  const varnel::CopyToBufferFn copy = varnel::CopyToBufferExport();
  if (!copy) return g_root ? kUnresolvedFunction : varnel::kNoRoot;
  // A string without a block passes an empty literal, so the source pointer is not null even at
  // length 0.
  return copy(destination, destinationSize, cp, m_pData ? m_pData : u"", m_nLength * 2, varnel::kCodePageUtf16, 0x10000,
              outSize);
}

// ---------------------------------------------------------------------------------------------
// cMemChunk

namespace {

// Bit 0 of flags tells whether the object's memory is freed too; with it clear, only the
// destructor runs.
void __thiscall DeleteMemChunk(cMemChunk* self, std::uint32_t flags) noexcept {
  self->~cMemChunk();
  if (flags & 1) ::operator delete(self);
}

const varnel::MemChunkTable kMemChunkTable = {&DeleteMemChunk, &cMemChunk::ReserveImpl, &cMemChunk::ResizeImpl,
                                              &cMemChunk::ClearImpl};

}  // namespace

cMemChunk::cMemChunk() noexcept : cMemChunk(&kMemChunkTable) {}

// The heap is taken at construction: a chunk made while g_root is null holds none, and ChunkAlloc
// then answers kNoRoot.
cMemChunk::cMemChunk(const varnel::MemChunkTable* table) noexcept : m_pTable(table) { m_chunk.m_pHeap = RootHeap(); }

cMemChunk::~cMemChunk() { ClearImpl(this); }

// True while the data lies directly behind the cMemChunk part, where cBuff keeps m_inline. The
// table test is needed because a plain chunk has no inline storage, yet its heap block could start
// at that very address.
bool cMemChunk::OnInlineStorage() const noexcept {
  return m_pTable != &kMemChunkTable && m_chunk.m_pData == reinterpret_cast<const char*>(this) + sizeof(cMemChunk);
}

// Provides at least n bytes and sets the used size to n, without ever shrinking the block. With
// 100 bytes allocated, n = 40 gives 40 used of 100, while n = 200 gives a block with both sizes
// 200. The value 0xFFFFFFFF changes nothing.
void* __thiscall cMemChunk::ReserveImpl(cMemChunk* self, std::uint32_t n, bool keep) noexcept {
  tag_MemChunk& c = self->m_chunk;
  if (n == 0xFFFFFFFF) return c.m_pData;
  if (n <= c.m_nAllocated) {
    c.m_nUsed = n;
    return c.m_pData;
  }
  void* block = c.m_pData;
  if (keep) {
    // A failed reallocation keeps the old block and its sizes.
    if (Failed(ChunkRealloc(c.m_pHeap, &block, c.m_pData, n)) || !block) return nullptr;
  } else {
    // Freed before the new block is requested, so a failure leaves the chunk empty.
    ChunkFree(c.m_pHeap, c.m_pData);
    block = nullptr;
    if (Failed(ChunkAlloc(c.m_pHeap, &block, n))) block = nullptr;
  }
  c.m_pData = block;
  c.m_nAllocated = c.m_nUsed = block ? n : 0;
  return block;
}

// Unlike ReserveImpl, also shrinks a heap block to exactly n. Zero clears the chunk and returns
// null; 0xFFFFFFFF stands for the used size.
void* __thiscall cMemChunk::ResizeImpl(cMemChunk* self, std::uint32_t n, bool keep) noexcept {
  tag_MemChunk& c = self->m_chunk;
  if (n == 0) {
    self->Clear();
    return nullptr;
  }
  if (n == 0xFFFFFFFF) n = c.m_nUsed;
  if (n == c.m_nAllocated) {
    c.m_nUsed = n;
    return c.m_pData;
  }
  if (n > c.m_nAllocated) return self->Reserve(n, keep);
  // kBuffTable shares this function, and inline storage must not reach ChunkRealloc or ChunkFree,
  // so only the used size changes.
  if (self->OnInlineStorage()) {
    c.m_nUsed = n;
    return c.m_pData;
  }
  void* block = c.m_pData;
  if (keep) {
    if (Failed(ChunkRealloc(c.m_pHeap, &block, c.m_pData, n)) || !block) return nullptr;
  } else {
    ChunkFree(c.m_pHeap, c.m_pData);
    block = nullptr;
    if (Failed(ChunkAlloc(c.m_pHeap, &block, n))) block = nullptr;
  }
  c.m_pData = block;
  c.m_nAllocated = c.m_nUsed = block ? n : 0;
  return block;
}

void __thiscall cMemChunk::ClearImpl(cMemChunk* self) noexcept {
  tag_MemChunk& c = self->m_chunk;
  ChunkFree(c.m_pHeap, c.m_pData);
  c.m_pData = nullptr;
  c.m_nUsed = c.m_nAllocated = 0;
}

// ---------------------------------------------------------------------------------------------
// cBuff and cCharBuff

namespace {

template <class T, std::uint32_t N>
void __thiscall DeleteBuff(cMemChunk* self, std::uint32_t flags) noexcept {
  // The cast makes the full destructor run; ~cMemChunk alone would hand inline storage to the
  // heap.
  auto* buffer = static_cast<cBuff<T, N>*>(self);
  buffer->~cBuff<T, N>();
  if (flags & 1) ::operator delete(buffer);
}

template <class T, std::uint32_t N>
const varnel::MemChunkTable kBuffTable = {&DeleteBuff<T, N>, &cBuff<T, N>::ReserveImpl, &cMemChunk::ResizeImpl,
                                          &cBuff<T, N>::ClearImpl};

}  // namespace

template <class T, std::uint32_t N>
cBuff<T, N>::cBuff() noexcept : cMemChunk(&kBuffTable<T, N>) {
  std::memset(m_inline, 0, sizeof(m_inline));
  m_chunk.m_pData = m_inline;
  m_chunk.m_nAllocated = N;
}

template <class T, std::uint32_t N>
cBuff<T, N>::~cBuff() {
  if (!OnInlineStorage()) ChunkFree(m_chunk.m_pHeap, m_chunk.m_pData);
  // The base destructor must not free the inline storage.
  m_chunk.m_pData = nullptr;
}

// Growth that may start from inline storage. There old is null, so ChunkRealloc gets no inline
// pointer, and the used bytes are copied by hand afterwards: with 10 used of 256, n = 300 and keep
// set, those 10 move from m_inline to a 300-byte block. A failed growth with keep changes nothing.
template <class T, std::uint32_t N>
void* __thiscall cBuff<T, N>::ReserveImpl(cMemChunk* self, std::uint32_t n, bool keep) noexcept {
  auto* buffer = static_cast<cBuff*>(self);
  tag_MemChunk& c = buffer->m_chunk;
  if (n == 0xFFFFFFFF) return c.m_pData;
  if (n > c.m_nAllocated) {
    const bool onInline = buffer->OnInlineStorage();
    const std::uint32_t carried = onInline && keep ? c.m_nUsed : 0;
    void* old = onInline ? nullptr : c.m_pData;
    void* block = nullptr;
    if (keep) {
      if (Failed(ChunkRealloc(c.m_pHeap, &block, old, n)) || !block) return nullptr;
    } else {
      ChunkFree(c.m_pHeap, old);
      if (Failed(ChunkAlloc(c.m_pHeap, &block, n)) || !block) {
        // The old block is gone already: back to the inline storage.
        c.m_pData = buffer->m_inline;
        c.m_nUsed = 0;
        c.m_nAllocated = N;
        return nullptr;
      }
    }
    if (carried) std::memcpy(block, buffer->m_inline, carried);
    c.m_pData = block;
    c.m_nAllocated = n;
  }
  // The pointer can be null here when a failed ResizeImpl dropped the block and n is 0.
  if (c.m_pData) c.m_nUsed = n;
  return c.m_pData;
}

// Goes back to inline storage rather than to null, so N bytes are available again; the bytes in
// m_inline are not wiped.
template <class T, std::uint32_t N>
void __thiscall cBuff<T, N>::ClearImpl(cMemChunk* self) noexcept {
  auto* buffer = static_cast<cBuff*>(self);
  tag_MemChunk& c = buffer->m_chunk;
  if (!buffer->OnInlineStorage()) ChunkFree(c.m_pHeap, c.m_pData);
  c.m_pData = buffer->m_inline;
  c.m_nUsed = 0;
  c.m_nAllocated = N;
}

template <std::uint32_t N>
cCharBuff<N>::cCharBuff(const cWideStr& text, varnel::codepage_t cp) noexcept {
  assignWideStr(text, cp);
}

// Tries the present storage first. If a text needs 300 bytes and 256 are there, the first copy
// answers kBufferTooSmall with size 300, a block of 300 is reserved and the copy is repeated. The
// old content is overwritten anyway, so Reserve need not keep it.
template <std::uint32_t N>
result_t cCharBuff<N>::assignWideStr(const cWideStr& text, varnel::codepage_t cp) noexcept {
  std::uint32_t size = 0;
  result_t r = text.CopyToBuffer(this->data(), this->allocated(), cp, 0, 0, &size);
  if (r == varnel::kBufferTooSmall) {
    void* block = this->Reserve(size, false);
    r = block ? text.CopyToBuffer(block, size, cp, 0, 0, &size) : varnel::kOutOfMemory;
  }
  if (Failed(r)) {
    // Never leave a half-written or unwritten heap block behind as text.
    this->Clear();
    this->m_inline[0] = 0;
    return r;
  }
  // A first copy that fits never went through Reserve, so the used size is set here.
  this->m_chunk.m_nUsed = size;
  return r;
}

// The template bodies are in this source file, so a size used elsewhere needs its own
// instantiation here.
template class cBuff<char, 256>;
template class cCharBuff<256>;

// ---------------------------------------------------------------------------------------------
// ScopedStringObject

namespace {
const varnel::StringObjectTable& StringOps(VarnelObject object) noexcept {
  return *static_cast<const varnel::StringObjectTable*>(object->ownTable);
}
}  // namespace

// Create's result is dropped: if no object was made, m_object stays null and the destructor
// empties the target.
ScopedStringObject::ScopedStringObject(cWideStr* target) noexcept : m_target(target) { Create(); }

result_t ScopedStringObject::Create() noexcept {
  if (m_object) return varnel::kAlreadyRegistered;
  if (!g_root) return varnel::kNoRoot;
  const result_t r =
      varnel::CommonOps(g_root).ObjectCreateQuick(varnel::Common(g_root), &m_object, varnel::kStringObjectType, 0, 0);
  if (Failed(r)) {
    m_object = nullptr;
    return r;
  }
  if (!m_target) return r;
  if (!m_object) return varnel::kInvalidArgument;
  // If only this import fails, m_object stays set, so the destructor still copies back from it.
  return StringOps(m_object).ImportText(m_object, 0, m_target->m_pData ? m_target->m_pData : u"",
                                        m_target->m_nLength * 2, varnel::kCodePageUtf16, 0x10000);
}

// Replaces the target's text with the object's. For 12 bytes, Reserve(6) makes room for 6
// characters and a terminator; if they are Hello and a zero, the length is first 6, then cut to 5.
// Needs both m_target and m_object.
void ScopedStringObject::CopyBack() noexcept {
  cWideStr& target = *m_target;
  const varnel::StringObjectTable& ops = StringOps(m_object);
  std::uint32_t bytes = 0;
  const result_t lengthResult = ops.GetLength(m_object, &bytes, varnel::kWholeText, varnel::kCodePageUtf16, 0);
  // Tested before lengthResult: a failed call that leaves bytes at 0 also empties the target,
  // while the failures below keep its text.
  if (bytes == 0) {
    target.Erase(0, varnel::kWholeText);
    return;
  }
  if (Failed(lengthResult) || Failed(target.Reserve(bytes / 2))) return;
  const std::uint32_t reserved = bytes;
  const result_t r =
      ops.ExportText(m_object, &bytes, varnel::kWholeText, target.m_pData, reserved, varnel::kCodePageUtf16, 0);
  if (Failed(r)) {
    // The block was only reserved, not written: it holds no text.
    target.Erase(0, varnel::kWholeText);
    return;
  }
  // The smaller value keeps the length inside the reserved block, should ExportText report more
  // bytes than it was given.
  target.m_nLength = std::min(bytes, reserved) / 2;
  if (target.m_nLength != 0) {
    const char16_t* end = std::find(target.m_pData, target.m_pData + target.m_nLength, u'\0');
    target.m_nLength = static_cast<std::uint32_t>(end - target.m_pData);
  }
  target.m_pData[target.m_nLength] = 0;
}

ScopedStringObject::~ScopedStringObject() {
  if (m_target) {
    if (m_object)
      CopyBack();
    else
      m_target->Erase(0, varnel::kWholeText);
  }
  // Closed only after CopyBack, which still reads from the object.
  if (m_owned && m_object) varnel::CommonOps(m_object).ObjectClose(varnel::Common(m_object));
  m_object = nullptr;
}
