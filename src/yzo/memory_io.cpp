/*
 * Implements reading, writing and seeking over text held in memory, with one byte position shared
 * by Read, Write and Seek. A storage class supplies the bytes and, through compile-time flags,
 * says whether the text can be resized and whether it is handled in two-byte units. Storage that
 * refers to a caller's string needs a successful Init first. The position may lie past the end:
 * Read then returns zero bytes with eOk, and Write fills the gap with zeros.
 */
#include "yzo/memory_io.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace yzo::memory_io::detail {

namespace {

constexpr std::uint64_t k4GiB = std::uint64_t(1) << 32;
constexpr std::uint64_t kMaxPosition = std::numeric_limits<std::uint64_t>::max();

// base + offset, 0 when negative, saturated at the largest position.
std::uint64_t Offset(std::uint64_t base, std::int64_t offset) noexcept {
  if (offset < 0) {
    // Negating as unsigned is defined even for the lowest int64, which has no positive
    // counterpart. From base 10, an offset of -3 gives 7 and -12 gives 0.
    const std::uint64_t back = 0 - static_cast<std::uint64_t>(offset);
    return back > base ? 0 : base - back;
  }
  const std::uint64_t forward = static_cast<std::uint64_t>(offset);
  return forward > kMaxPosition - base ? kMaxPosition : base + forward;
}

}  // namespace

result_t MemoryIOStorage<std::u16string>::Init(std::u16string_view text) noexcept {
  try {
    m_text.assign(text);
    return eOk;
  } catch (...) {
    return yzo::CurrentExceptionToResult();
  }
}

result_t MemoryIOStorage<const std::string*>::Init(const std::string* text) noexcept {
  if (!text) return eInvalidArgument;
  // Keeps the pointer without copying, so the string must outlive the storage.
  m_text = text;
  return eOk;
}

result_t MemoryIOStorageSizeable::Init(types::basic_string_t<char>* text) noexcept {
  if (!text) return eInvalidArgument;
  m_text = text;
  return eOk;
}

template <class Text>
result_t MemoryIO<Text>::Read(void* buffer, std::uint32_t size, std::uint32_t* read) {
  if (read) *read = 0;
  const std::uint64_t total = m_storage.Size();
  if (m_position >= total || m_position >= k4GiB) return eOk;
  std::uint64_t start = m_position;
  std::uint64_t count = std::min<std::uint64_t>(size, total - start);
  if constexpr (storage_type::kWholeUnits) {
    // Complete two-byte units are copied: a size of 5 reads 4 bytes, and a size of 1 reads none
    // and still returns eOk.
    start &= ~std::uint64_t(1);
    count &= ~std::uint64_t(1);
  }
  if (count == 0) return eOk;
  if (!buffer) return eInvalidArgument;
  std::memcpy(buffer, static_cast<const char*>(m_storage.Data()) + start, static_cast<std::size_t>(count));
  m_position = start + count;
  if (read) *read = static_cast<std::uint32_t>(count);
  return eOk;
}

template <class Text>
result_t MemoryIO<Text>::Write(const void* buffer, std::uint32_t size, std::uint32_t* written) {
  if (written) *written = 0;
  if constexpr (!storage_type::kSizeable) {
    return eNotSupported;
  } else {
    if (!m_storage.Text()) return eInvalidState;
    if (size == 0) return eOk;
    if (!buffer) return eInvalidArgument;
    const std::uint64_t end = Offset(m_position, size);
    if (end > m_storage.Size()) {
      // Growing comes before the copy and before the position moves, so a refused size leaves text
      // and position as they were. The data pointer is fetched afterwards because resizing may
      // move the text.
      const result_t r = SetSize(end);
      if (Failed(r)) return r;
    }
    std::memcpy(m_storage.Text()->data() + m_position, buffer, size);
    m_position = end;
    if (written) *written = size;
    return eOk;
  }
}

template <class Text>
result_t MemoryIO<Text>::Seek(std::uint32_t origin, std::int64_t offset, std::uint64_t* newPosition) {
  std::uint64_t base = 0;
  if (origin == IIO::eSeekCurrent)
    base = m_position;
  else if (origin == IIO::eSeekEnd)
    base = m_storage.Size();
  std::uint64_t position = Offset(base, offset);
  if constexpr (storage_type::kWholeUnits) {
    // An odd position goes up to the next unit, 5 to 6. The largest position is odd too but goes
    // down, since adding one would wrap to 0.
    if (position & 1) position = position == kMaxPosition ? position - 1 : position + 1;
  }
  m_position = position;
  if (newPosition) *newPosition = position;
  return eOk;
}

template <class Text>
result_t MemoryIO<Text>::GetPosition(std::uint64_t* position) {
  if (!position) return eInvalidArgument;
  *position = m_position;
  return eOk;
}

template <class Text>
result_t MemoryIO<Text>::GetSize(std::uint64_t* size) {
  if (!size) return eInvalidArgument;
  *size = m_storage.Size();
  return eOk;
}

template <class Text>
result_t MemoryIO<Text>::SetSize(std::uint64_t size) {
  if constexpr (!storage_type::kSizeable) {
    return eNotSupported;
  } else {
    if (!m_storage.Text()) return eInvalidState;
    // Has to precede the cast to 32 bits below, which would turn 4 GiB into 0.
    if (size >= k4GiB) return eOutOfMemory;
    if (size == m_storage.Size()) return eOk;
    try {
      m_storage.Text()->resize(static_cast<std::uint32_t>(size), '\0');
      return eOk;
    } catch (...) {
      return yzo::CurrentExceptionToResult();
    }
  }
}

template <class Text>
result_t MemoryIO<Text>::Flush() {
  return eOk;
}

// The member templates are defined here, so another text type needs its own line in this list.
template class MemoryIO<std::u16string>;
template class MemoryIO<std::u16string_view>;
template class MemoryIO<const std::string*>;
template class MemoryIO<types::basic_string_t<char>*>;

}  // namespace yzo::memory_io::detail
