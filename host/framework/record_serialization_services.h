#pragma once
// The host's record text services: the storage service (0x2d52630a), the structure serializer
// (0x7cc64bff) and the meta-information provider (0xfe7da4e6), as one object over one registry of
// record descriptors. A record is written as the serializer's XML, encoded as UTF-8 (the text holds
// no zero byte), or, in a storage of the JSON form, as the serializer's JSON. A writing storage
// keeps what the serializer gives it and writes it into its stream on Finish; a reading storage
// takes its stream's text from the stream's position on when it is made. Storages work only with
// the services that made them. Each operation has its failure point.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#include "contracts/record_serialization.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"
#include "host/framework/serializer.h"

namespace refhost {

class RecordSerializationServices final
    : public HostObject<yzo::serialization::IStorageService, yzo::serialization::IStructureSerializer,
                        yzo::serialization::IMetaInformationProvider> {
 public:
  enum class Operation { kCreateWriteStorage, kCreateReadStorage, kWrite, kRead, kFinish, kGetDescriptor };

  RecordSerializationServices();

  // Registers descriptor under its type id, replacing an earlier one of that id.
  void Register(const yzo::SerObjDescriptor* descriptor);
  void Unregister(std::uint32_t typeId);
  const yzo::SerObjDescriptor* Find(std::uint32_t typeId) const;

  // A failing operation answers the code and does nothing.
  FailurePoints<Operation>& failures() noexcept { return m_failures; }
  // A reading storage is answered with 0 and no storage while on.
  void ReadStorageSucceedsWithNull(bool on) noexcept { m_nullReadStorage = on; }
  // Storages made and not released yet.
  std::size_t LiveStorages() const noexcept { return m_liveStorages.load(); }

  // IStorageService
  yzo::result_t CreateWriteStorage(yzo::IIO* io, std::uint32_t flags, yzo::serialization::IStorage** storage) override;
  yzo::result_t CreateReadStorage(yzo::IIO* io, std::uint32_t mode,
                                  const yzo::serialization::StorageReadOptions* options,
                                  yzo::serialization::IStorage** storage) override;
  // IStructureSerializer: a writing storage takes one record (a later one replaces it); a reading
  // storage, or one these services did not make, answers 0x80000046.
  yzo::result_t Write(const yzo::serialization::RecordRef& record, yzo::serialization::IStorage* storage) override;
  yzo::result_t Read(const yzo::serialization::RecordRef& record, yzo::serialization::IStorage* storage,
                     std::uint32_t mode, std::uint32_t flags) override;
  // IMetaInformationProvider
  yzo::result_t GetDescriptor(std::uint32_t typeId, const yzo::SerObjDescriptor** descriptor) override;

 private:
  ~RecordSerializationServices() override;

  Serializer m_serializer;
  mutable std::mutex m_mutex;
  std::map<std::uint32_t, const yzo::SerObjDescriptor*> m_descriptors;
  FailurePoints<Operation> m_failures;
  std::atomic<std::size_t> m_liveStorages{0};
  std::atomic<bool> m_nullReadStorage{false};
};

}  // namespace refhost
