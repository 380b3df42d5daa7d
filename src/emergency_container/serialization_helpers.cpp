/*
 * Moves records between memory and bytes in two formats: binary for the record's content and XML
 * text for the packet around it. The general helpers work on any descriptor and are handed their
 * services; the four short functions at the end bind them to the container's two records and fetch
 * the services from the locator. Writing gathers the whole result in a temporary buffer or string
 * before the output is replaced. Reading fills the caller's record in place.
 */
#include "emergency_container/serialization_helpers.h"

#include <cstring>

#include "yzo/check.h"
#include "yzo/exception.h"

namespace emergency_container {

namespace {

constexpr char kSource[] = "serializationhelpers";

constexpr char kInvalidParameters[] = "Parameters are invalid";
constexpr char kCannotSerialize[] = "Cannot serialize object, error code = ";
constexpr char kCannotDeserialize[] = "Cannot deserialize object, error code = ";
constexpr char kCannotCreateStorage[] = "Cannot create XML storage, error code = ";
constexpr char kCannotWriteStorage[] = "Cannot write data to storage, error code = ";

// Replaces out by the n bytes that fill writes. The room is made first, so that a failed
// allocation leaves out as it was; out keeps its own allocator.
template <class Fill>
void ReplaceBytes(ByteVector& out, std::uint32_t n, Fill fill) {
  // Once reserve has succeeded, the resize fits in the memory at hand. For n = 0 fill is still
  // called, with whatever data() gives for an empty vector, so it must then write nothing.
  out.reserve(n);
  out.clear();
  out.resize(n);
  fill(out.data());
}

// Frees a buffer the binary serializer made through the caller's allocator.
class AllocatorBlock {
 public:
  // The allocator is borrowed without a reference of its own, so the caller has to keep it alive
  // until this object is gone.
  explicit AllocatorBlock(yzo::IAllocator* allocator) noexcept : m_allocator(allocator) {}
  AllocatorBlock(const AllocatorBlock&) = delete;
  AllocatorBlock& operator=(const AllocatorBlock&) = delete;
  ~AllocatorBlock() {
    if (m_block) m_allocator->Free(m_block);
  }
  void** put() noexcept { return &m_block; }
  const std::uint8_t* bytes() const noexcept { return static_cast<const std::uint8_t*>(m_block); }

 private:
  yzo::IAllocator* m_allocator;
  void* m_block = nullptr;
};

}  // namespace

void SerializeToBinary(const yzo::SerObjDescriptor* descriptor, yzo::IAllocator* allocator,
                       yzo::intrusive_ptr<IBinarySerializer> serializer, const void* record, ByteVector& out) {
  if (!serializer || !allocator) throw GenericException(kInvalidParameters, kSource, 81);
  // Made before the call, so that a block handed out by a Serialize that then fails is freed too,
  // as it is when replacing out throws.
  AllocatorBlock buffer(allocator);
  std::uint32_t size = 0;
  YZO_CHECK_GENERIC_RESULT_MSG_AT(
      kSource, 91, serializer->Serialize(record, descriptor, allocator, buffer.put(), &size), kCannotSerialize);
  // A serializer that reports bytes without handing them out has not serialized anything.
  if (size && !buffer.bytes()) yzo::ThrowGenericResultFailed(kSource, 91, yzo::eUnexpected, kCannotSerialize);
  // The reference is given up before out changes. The bytes stay valid, because their memory
  // belongs to the allocator and not to the serializer.
  serializer.reset();
  ReplaceBytes(out, size, [&](std::uint8_t* target) {
    // memcpy must not be given a null pointer even for zero bytes, and an empty result may come
    // without a buffer.
    if (size) std::memcpy(target, buffer.bytes(), size);
  });
}

// The record is written where it stands, so after a failure it may hold part of the new values. A
// caller that needs all or nothing passes a record of its own and moves it on success, as
// Decompose does.
void DeserializeFromBinary(const yzo::SerObjDescriptor* descriptor, const ByteVector& bytes,
                           yzo::intrusive_ptr<IBinarySerializer> serializer, void* record) {
  if (!serializer) throw GenericException(kInvalidParameters, kSource, 179);
  // The service takes the address of a pointer; a local one keeps the call from changing the
  // parameter.
  void* target = record;
  YZO_CHECK_GENERIC_RESULT_MSG_AT(
      kSource, 188, serializer->Deserialize(bytes.data(), bytes.size(), &target, descriptor), kCannotDeserialize);
}

void SerializeToXmlStorage(const yzo::SerObjDescriptor* descriptor, const void* record,
                           yzo::intrusive_ptr<IXmlStorageFactory> factory,
                           yzo::intrusive_ptr<IXmlSerializer> serializer, ByteVector& out) {
  if (!factory || !serializer) throw GenericException(kInvalidParameters, kSource, 105);
  // Lives outside the block below because the storage works on it by address. The block's end
  // releases the storage before the text is read.
  yzo::types::wstring_t text;
  {
    yzo::intrusive_ptr<IXmlStorage> storage;
    YZO_CHECK_GENERIC_RESULT_MSG_AT(kSource, 113, factory->CreateStorage(&text, eXmlStorageWrite, storage.put()),
                                    kCannotCreateStorage);
    YZO_CHECK_GENERIC_RESULT_MSG_AT(kSource, 117, serializer->Serialize(storage.get(), record, descriptor),
                                    kCannotSerialize);
    // Checked on its own, so that a failure to write the last of the text is reported here instead
    // of leaving a cut text in out.
    YZO_CHECK_GENERIC_RESULT_MSG_AT(kSource, 121, storage->Flush(), kCannotWriteStorage);
  }
  factory.reset();
  serializer.reset();
  const std::uint32_t units = text.size();
  // Two bytes for each code unit: 3 units make 6 bytes. Splitting by mask and shift fixes the byte
  // order whatever the machine's own is; U+20AC becomes AC 20.
  ReplaceBytes(out, units * 2, [&](std::uint8_t* target) {
    for (std::uint32_t i = 0; i < units; ++i) {
      target[2 * i] = static_cast<std::uint8_t>(text[i] & 0xff);
      target[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
  });
}

void DeserializeFromXmlStorage(const yzo::SerObjDescriptor* descriptor, const ByteVector& bytes,
                               yzo::intrusive_ptr<IXmlStorageFactory> factory,
                               yzo::intrusive_ptr<IXmlSerializer> serializer, void* record) {
  if (!factory || !serializer) throw GenericException(kInvalidParameters, kSource, 134);
  // Integer division does the dropping: 7 bytes give 3 units and the loop ends at byte 5. Bytes AC
  // 20 join to 0x00AC | 0x2000 = 0x20AC.
  const std::uint32_t units = bytes.size() / 2;
  yzo::types::wstring_t text;
  text.resize(units);
  for (std::uint32_t i = 0; i < units; ++i)
    text[i] = static_cast<char16_t>(bytes[2 * i] | (static_cast<char16_t>(bytes[2 * i + 1]) << 8));

  // Declared after text, so it is destroyed before the string whose address it was given.
  yzo::intrusive_ptr<IXmlStorage> storage;
  YZO_CHECK_GENERIC_RESULT_MSG_AT(kSource, 143, factory->CreateStorage(&text, eXmlStorageRead, storage.put()),
                                  kCannotCreateStorage);
  void* target = record;
  YZO_CHECK_GENERIC_RESULT_MSG_AT(kSource, 149, serializer->Deserialize(storage.get(), &target, descriptor),
                                  kCannotDeserialize);
}

void SerializeData(yzo::IServiceLocator* locator, const ContainerData& data, ByteVector& out) {
  // Held in a local for the whole call, since SerializeToBinary gets only the bare pointer and
  // frees its buffer through it at the end.
  const auto allocator = yzo::GetInterface<yzo::IAllocator>(locator);
  SerializeToBinary(g_containerDataDescriptor, allocator.get(), yzo::GetInterface<IBinarySerializer>(locator), &data,
                    out);
}

void DeserializeData(yzo::IServiceLocator* locator, const ByteVector& bytes, ContainerData& data) {
  DeserializeFromBinary(g_containerDataDescriptor, bytes, yzo::GetInterface<IBinarySerializer>(locator), &data);
}

void WritePacket(yzo::IServiceLocator* locator, const ContainerPacket& packet, ByteVector& out) {
  // Fetched in a statement of its own because the order in which arguments are evaluated is not
  // fixed. When both services are missing, the serializer is thus the one reported.
  auto serializer = yzo::GetInterface<IXmlSerializer>(locator);
  SerializeToXmlStorage(g_containerPacketDescriptor, &packet, yzo::GetInterface<IXmlStorageFactory>(locator),
                        std::move(serializer), out);
}

void ReadPacket(yzo::IServiceLocator* locator, const ByteVector& bytes, ContainerPacket& packet) {
  // The same fixed order as in WritePacket: serializer first, then storage factory.
  auto serializer = yzo::GetInterface<IXmlSerializer>(locator);
  DeserializeFromXmlStorage(g_containerPacketDescriptor, bytes, yzo::GetInterface<IXmlStorageFactory>(locator),
                            std::move(serializer), &packet);
}

}  // namespace emergency_container
