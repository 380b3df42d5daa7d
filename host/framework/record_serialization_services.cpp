/*
 * Turns records into text on a stream and back, through storages that stand between the serializer
 * and a yzo::IIO. Writing runs CreateWriteStorage, Write and then Finish: Write fills only the
 * storage's memory, and Finish sends it to the stream. Reading runs CreateReadStorage, which loads
 * the rest of the stream at once, and then Read, which parses the kept text. The form,
 * '|'-separated text or JSON, is fixed when the storage is made. Descriptors sit in one
 * mutex-guarded registry, which the serializer asks when a record holds another record.
 */
#include "host/framework/record_serialization_services.h"

#include <new>
#include <string>
#include <utility>

namespace refhost {

namespace {

using yzo::serialization::IStorage;
using yzo::serialization::RecordRef;

class RecordStorage final : public HostObject<IStorage> {
 public:
  RecordStorage(Ref<RecordSerializationServices> services, std::atomic<std::size_t>& live, yzo::IIO* io, bool writing,
                bool json)
      : m_services(std::move(services)), m_live(live), m_io(io), m_writing(writing), m_json(json) {
    m_live.fetch_add(1);
  }

  bool Writing() const noexcept { return m_writing; }
  bool Json() const noexcept { return m_json; }
  RecordSerializationServices* Owner() const noexcept { return m_services.get(); }
  // The text of either form, UTF-8.
  std::string& Content() noexcept { return m_content; }

  // Takes the stream's remaining bytes as the text to read.
  yzo::result_t Load() {
    char buffer[4096];
    for (;;) {
      std::uint32_t read = 0;
      const yzo::result_t r = m_io->Read(buffer, sizeof(buffer), &read);
      if (yzo::Failed(r)) return r;
      // Only a read of zero bytes ends the text. A short read, say 100 bytes into the 4096-byte
      // buffer, is appended and the loop asks again.
      if (read == 0) return yzo::eOk;
      m_content.append(buffer, read);
    }
  }

  yzo::result_t Finish() override {
    if (const yzo::result_t failure = m_services->failures()[RecordSerializationServices::Operation::kFinish].Check())
      return failure;
    if (!m_writing) return yzo::eInvalidState;
    std::size_t done = 0;
    // The stream may take less than offered: 10000 bytes at 4096 a call move done to 4096, 8192
    // and 10000. If a later call fails, the earlier pieces are already in the stream.
    while (done < m_content.size()) {
      std::uint32_t written = 0;
      const yzo::result_t r =
          m_io->Write(m_content.data() + done, static_cast<std::uint32_t>(m_content.size() - done), &written);
      if (yzo::Failed(r)) return r;
      // A successful write of nothing would leave done where it is and repeat the loop without
      // end.
      if (written == 0) return yzo::eUnexpected;
      done += written;
    }
    return yzo::eOk;
  }

 private:
  // The counter lives in the services object. This body runs before m_services is released, so the
  // counter still exists here even if this storage held the last reference.
  ~RecordStorage() override { m_live.fetch_sub(1); }

  Ref<RecordSerializationServices> m_services;
  std::atomic<std::size_t>& m_live;
  Ref<yzo::IIO> m_io;
  bool m_writing;
  bool m_json;
  std::string m_content;
};

// Null for a null pointer, another implementation of IStorage, or a storage made by another
// services object; Write and Read turn that into eInvalidArgument.
RecordStorage* OwnStorage(IStorage* storage, const RecordSerializationServices* services) {
  auto* own = dynamic_cast<RecordStorage*>(storage);
  return own && own->Owner() == services ? own : nullptr;
}

}  // namespace

// The serializer calls back into Find, which locks m_mutex. The mutex is not recursive, so Write
// and Read must not hold it while the serializer works.
RecordSerializationServices::RecordSerializationServices()
    : m_serializer([this](std::uint32_t typeId) { return Find(typeId); }) {}

RecordSerializationServices::~RecordSerializationServices() = default;

// Only the pointer is kept: the descriptor must stay alive while it is registered and while a
// caller still uses what Find returned.
void RecordSerializationServices::Register(const yzo::SerObjDescriptor* descriptor) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_descriptors[descriptor->typeId] = descriptor;
}

void RecordSerializationServices::Unregister(std::uint32_t typeId) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_descriptors.erase(typeId);
}

const yzo::SerObjDescriptor* RecordSerializationServices::Find(std::uint32_t typeId) const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_descriptors.find(typeId);
  return found == m_descriptors.end() ? nullptr : found->second;
}

yzo::result_t RecordSerializationServices::CreateWriteStorage(yzo::IIO* io, std::uint32_t flags, IStorage** storage) {
  if (const yzo::result_t failure = m_failures[Operation::kCreateWriteStorage].Check()) return failure;
  if (!io || !storage || (flags != yzo::serialization::eStorageHostText && flags != yzo::serialization::eStorageJson))
    return yzo::eInvalidArgument;
  try {
    *storage = new RecordStorage(Ref<RecordSerializationServices>(this), m_liveStorages, io, true,
                                 flags == yzo::serialization::eStorageJson);
    (*storage)->AddRef();
    return yzo::eOk;
  } catch (const std::bad_alloc&) {
    return yzo::eOutOfMemory;
  }
}

yzo::result_t RecordSerializationServices::CreateReadStorage(yzo::IIO* io, std::uint32_t mode,
                                                             const yzo::serialization::StorageReadOptions* options,
                                                             IStorage** storage) {
  if (const yzo::result_t failure = m_failures[Operation::kCreateReadStorage].Check()) return failure;
  if (!io || !storage || mode != yzo::serialization::eStorageRead) return yzo::eInvalidArgument;
  if (m_nullReadStorage) {
    *storage = nullptr;
    return yzo::eOk;
  }
  // No options means the '|' text form. A format outside the two known ones is answered with
  // eNotSupported, while a wrong mode gives eInvalidArgument.
  const std::uint32_t format =
      options ? std::uint32_t{options->format} : std::uint32_t{yzo::serialization::eStorageHostText};
  if (format != yzo::serialization::eStorageHostText && format != yzo::serialization::eStorageJson)
    return yzo::eNotSupported;
  try {
    Ref<RecordStorage> made(new RecordStorage(Ref<RecordSerializationServices>(this), m_liveStorages, io, false,
                                              format == yzo::serialization::eStorageJson));
    // If loading fails, made releases the half-filled storage, which also takes it off the live
    // count, and *storage is not written.
    if (const yzo::result_t r = made->Load(); yzo::Failed(r)) return r;
    *storage = made.detach();
    return yzo::eOk;
  } catch (const std::bad_alloc&) {
    return yzo::eOutOfMemory;
  }
}

yzo::result_t RecordSerializationServices::Write(const RecordRef& record, IStorage* storage) {
  if (const yzo::result_t failure = m_failures[Operation::kWrite].Check()) return failure;
  RecordStorage* own = OwnStorage(storage, this);
  if (!own || !own->Writing()) return yzo::eInvalidArgument;
  // The serializer replaces the content only after a complete walk, so a failed Write keeps the
  // text of an earlier successful one.
  if (own->Json()) return m_serializer.ToJson(record.record, record.descriptor, own->Content());
  return m_serializer.ToText(record.record, record.descriptor, own->Content());
}

yzo::result_t RecordSerializationServices::Read(const RecordRef& record, IStorage* storage, std::uint32_t mode,
                                                std::uint32_t) {
  if (const yzo::result_t failure = m_failures[Operation::kRead].Check()) return failure;
  RecordStorage* own = OwnStorage(storage, this);
  if (!own || own->Writing() || mode != yzo::serialization::eStorageRead) return yzo::eInvalidArgument;
  // Parsing leaves the content in place, so the same storage can be read more than once.
  if (own->Json()) return m_serializer.FromJson(own->Content(), record.record, record.descriptor);
  return m_serializer.FromText(own->Content(), record.record, record.descriptor);
}

yzo::result_t RecordSerializationServices::GetDescriptor(std::uint32_t typeId,
                                                         const yzo::SerObjDescriptor** descriptor) {
  if (const yzo::result_t failure = m_failures[Operation::kGetDescriptor].Check()) return failure;
  if (!descriptor) return yzo::eInvalidArgument;
  *descriptor = Find(typeId);
  // An unknown id leaves null in *descriptor along with eNotFound.
  return *descriptor ? yzo::eOk : yzo::eNotFound;
}

}  // namespace refhost
