#pragma once
// yzo::IIO over text held in memory. Three storages:
//   MemoryIO<std::u16string>               the object's own copy of a UTF-16 text, read-only, seen
//                                          as bytes but read and positioned in whole units
//   MemoryIO<std::u16string_view>          a caller's UTF-16 text, read-only, seen as bytes but read
//                                          and positioned in whole units
//   MemoryIO<const std::string*>           a caller's narrow text, read-only
//   MemoryIO<types::basic_string_t<char>*> a caller's narrow framework text, written and resized
// A caller's text must outlive the object. Read-only storages answer Write and SetSize with
// 0x80000042. The operations return results and never throw.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "yzo/io.h"
#include "yzo/object.h"
#include "yzo/types/basic_string.h"

namespace yzo::memory_io::detail {

template <class Text>
class MemoryIOStorage;

template <>
class MemoryIOStorage<std::u16string> {
 public:
  static constexpr bool kWholeUnits = true;
  static constexpr bool kSizeable = false;
  // Copies text; 0x80000041 when the copy cannot be made.
  result_t Init(std::u16string_view text) noexcept;
  const void* Data() const noexcept { return m_text.data(); }
  std::uint64_t Size() const noexcept { return 2 * std::uint64_t(m_text.size()); }

 private:
  std::u16string m_text;
};

template <>
class MemoryIOStorage<std::u16string_view> {
 public:
  static constexpr bool kWholeUnits = true;
  static constexpr bool kSizeable = false;
  result_t Init(std::u16string_view text) noexcept {
    m_text = text;
    return eOk;
  }
  const void* Data() const noexcept { return m_text.data(); }
  std::uint64_t Size() const noexcept { return 2 * std::uint64_t(m_text.size()); }

 private:
  std::u16string_view m_text;
};

template <>
class MemoryIOStorage<const std::string*> {
 public:
  static constexpr bool kWholeUnits = false;
  static constexpr bool kSizeable = false;
  result_t Init(const std::string* text) noexcept;
  const void* Data() const noexcept { return m_text ? m_text->data() : nullptr; }
  std::uint64_t Size() const noexcept { return m_text ? m_text->size() : 0; }

 private:
  const std::string* m_text = nullptr;
};

class MemoryIOStorageSizeable {
 public:
  static constexpr bool kWholeUnits = false;
  static constexpr bool kSizeable = true;
  result_t Init(types::basic_string_t<char>* text) noexcept;
  const void* Data() const noexcept { return m_text ? m_text->data() : nullptr; }
  std::uint64_t Size() const noexcept { return m_text ? m_text->size() : 0; }
  // Null until Init.
  types::basic_string_t<char>* Text() const noexcept { return m_text; }

 private:
  types::basic_string_t<char>* m_text = nullptr;
};

template <class Text>
struct MemoryIOStorageFor {
  using type = MemoryIOStorage<Text>;
};
template <>
struct MemoryIOStorageFor<types::basic_string_t<char>*> {
  using type = MemoryIOStorageSizeable;
};

// The stream; made without storage by SimpleObjectFactory::CreateInstance<MemoryIO<Text>>, then given its
// storage by Init. Before Init it reads as empty and refuses writes with 0x8000006a.
template <class Text>
class MemoryIO : public object::Ifaces<IIO> {
 public:
  using storage_type = typename MemoryIOStorageFor<Text>::type;

  explicit MemoryIO(IServiceLocator*) noexcept {}

  // Sets the storage and the position 0.
  template <class Source>
  result_t Init(Source&& source) noexcept {
    m_position = 0;
    return m_storage.Init(std::forward<Source>(source));
  }

  result_t Read(void* buffer, std::uint32_t size, std::uint32_t* read) override;
  result_t Write(const void* buffer, std::uint32_t size, std::uint32_t* written) override;
  result_t Seek(std::uint32_t origin, std::int64_t offset, std::uint64_t* newPosition) override;
  result_t GetPosition(std::uint64_t* position) override;
  result_t GetSize(std::uint64_t* size) override;
  result_t SetSize(std::uint64_t size) override;
  result_t Flush() override;

 private:
  storage_type m_storage;
  std::uint64_t m_position = 0;
};

extern template class MemoryIO<std::u16string>;
extern template class MemoryIO<std::u16string_view>;
extern template class MemoryIO<const std::string*>;
extern template class MemoryIO<types::basic_string_t<char>*>;

}  // namespace yzo::memory_io::detail

namespace yzo::memory_io {

// A stream over source (one of the storages above), with one reference for the caller; a failure
// leaves out null.
template <class Text, class Source>
result_t CreateMemoryIO(Source&& source, IIO** out) noexcept {
  using Stream = Object<detail::MemoryIO<Text>, SimpleObjectFactory>;
  *out = nullptr;
  Stream* stream = nullptr;
  if (const result_t r = SimpleObjectFactory::CreateInstance(nullptr, &stream); Failed(r)) return r;
  if (const result_t r = stream->Init(std::forward<Source>(source)); Failed(r)) {
    stream->Release();
    return r;
  }
  *out = stream;
  return eOk;
}

}  // namespace yzo::memory_io
