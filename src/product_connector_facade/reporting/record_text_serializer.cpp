/*
 * Converts a record to text and back by joining an in-memory stream, a storage over it and the
 * structure serializer, which is handed the record together with its registered descriptor. The
 * constructor obtains both services and the descriptor, so a failure to get one throws before any
 * record is touched. Each conversion then makes its own stream and storage. The free functions
 * build a serializer for every call, so a loop over many records should hold one
 * RecordTextSerializer instead.
 */
#include "product_connector_facade/reporting/record_text_serializer.h"

#include "yzo/check.h"
#include "yzo/memory_io.h"

namespace product_connector_facade {

namespace {

constexpr char kSource[] = "record_serialization";

using yzo::serialization::IMetaInformationProvider;
using yzo::serialization::IStorage;
using yzo::serialization::IStorageService;
using yzo::serialization::IStructureSerializer;
using yzo::serialization::RecordRef;

// Hands its argument back so the null check can run inside the initializer list; m_storages is
// declared first, so the later initializers use a locator already checked.
yzo::IServiceLocator* CheckedLocator(yzo::IServiceLocator* locator) {
  if (!locator)
    throw yzo::CheckResultFailedException(kSource, __LINE__, yzo::eInvalidArgument) << "service locator is null";
  return locator;
}

// A memory stream over source, with one reference for the caller.
template <class Text, class Source>
yzo::intrusive_ptr<yzo::IIO> MemoryStream(Source source) {
  yzo::intrusive_ptr<yzo::IIO> io;
  YZO_CHECK_RESULT(yzo::memory_io::CreateMemoryIO<Text>(source, io.put()));
  return io;
}

const yzo::SerObjDescriptor* RegisteredDescriptor(yzo::IServiceLocator* locator, std::uint32_t typeId) {
  const yzo::SerObjDescriptor* descriptor = nullptr;
  YZO_CHECK_RESULT(yzo::GetInterface<IMetaInformationProvider>(locator)->GetDescriptor(typeId, &descriptor));
  // Catches a lookup that reports success but leaves the pointer null, before a RecordRef is built
  // on it.
  YZO_CHECK(descriptor != nullptr);
  return descriptor;
}

}  // namespace

RecordTextSerializer::RecordTextSerializer(yzo::IServiceLocator* locator, std::uint32_t typeId)
    : m_storages(yzo::GetInterface<IStorageService>(CheckedLocator(locator))),
      m_serializer(yzo::GetInterface<IStructureSerializer>(locator)),
      m_descriptor(RegisteredDescriptor(locator, typeId)) {}

std::string RecordTextSerializer::Serialize(const void* record) const {
  yzo::types::basic_string_t<char> text;
  const auto io = MemoryStream<yzo::types::basic_string_t<char>*>(&text);
  yzo::intrusive_ptr<IStorage> storage;
  YZO_CHECK_RESULT(m_storages->CreateWriteStorage(io.get(), 0, storage.put()));
  // RecordRef holds a non-const pointer because Deserialize fills records through the same type.
  YZO_CHECK_RESULT(m_serializer->Write(RecordRef{const_cast<void*>(record), m_descriptor, nullptr}, storage.get()));
  // The text is copied out only after Finish succeeds, so a failure here throws instead of
  // returning incomplete text.
  YZO_CHECK_RESULT(storage->Finish());
  return std::string(text.data(), text.size());
}

void RecordTextSerializer::Deserialize(const std::string& text, void* record) const {
  const auto io = MemoryStream<const std::string*>(&text);
  yzo::intrusive_ptr<IStorage> storage;
  YZO_CHECK_RESULT(m_storages->CreateReadStorage(io.get(), yzo::serialization::eStorageRead, nullptr, storage.put()));
  YZO_CHECK_RESULT(
      m_serializer->Read(RecordRef{record, m_descriptor, nullptr}, storage.get(), yzo::serialization::eStorageRead, 0));
}

std::string SerializeRecord(yzo::IServiceLocator* locator, std::uint32_t typeId, const void* record) {
  return RecordTextSerializer(locator, typeId).Serialize(record);
}

void DeserializeRecord(yzo::IServiceLocator* locator, std::uint32_t typeId, const std::string& text, void* record) {
  RecordTextSerializer(locator, typeId).Deserialize(text, record);
}

}  // namespace product_connector_facade
