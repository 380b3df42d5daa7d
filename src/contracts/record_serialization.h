#pragma once
// The host's services that write framework records as text and read them back: the storage
// service makes a storage over a yzo::IIO stream, the structure serializer writes a record into a
// storage or reads one from it, and the meta-information provider gives the descriptor of a
// registered record type by its type id.
//
// Slots that no caller of the module fixes are chosen here once: the storage's Finish is its
// first own operation; the meta-information provider takes the id 0xfe7da4e6 of the host's
// descriptor service and answers from its first own operation.
#include <cstddef>
#include <cstdint>

#include "yzo/anyptr.h"
#include "yzo/interfaces.h"
#include "yzo/io.h"

namespace yzo::serialization {

// A record as these services see it, laid out as yzo::anyptr but owning nothing.
struct RecordRef {
  void* record;
  const SerObjDescriptor* descriptor;
  IAllocator* allocator;  // null: the caller keeps the record where it is
};
static_assert(sizeof(RecordRef) == sizeof(anyptr));
static_assert(offsetof(RecordRef, descriptor) == 4 && offsetof(RecordRef, allocator) == 8);

enum enStorageMode : std::uint32_t {
  eStorageWrite = 0,
  eStorageRead = 1,
};

// The form of a storage's text: the host's own (0) or JSON, the form of the product's data files
// (the credits file).
enum enStorageFormat : std::uint32_t {
  eStorageHostText = 0,
  eStorageJson = 1,
};

// The options record that a caller may pass to a reading storage; none reads the host's own form.
struct StorageReadOptions {
  std::uint32_t reserved0;
  std::uint32_t reserved1;
  std::uint8_t format;  // an enStorageFormat
};

struct IStorage : IObject {
  // The module never asks an object for its storage by id; this value is ours.
  static constexpr iid_t iid = 0x7a3f52c4;
  // A writing storage puts its whole text into its stream; nothing before counts as written.
  virtual result_t Finish() = 0;
};

struct IStorageService : IObject {
  static constexpr iid_t iid = 0x2d52630a;
  // A storage that writes into io in the form flags names (an enStorageFormat); one reference for
  // the caller.
  virtual result_t CreateWriteStorage(IIO* io, std::uint32_t flags, IStorage** storage) = 0;
  // A storage that reads the text of io from its position on; mode is eStorageRead.
  virtual result_t CreateReadStorage(IIO* io, std::uint32_t mode, const StorageReadOptions* options,
                                     IStorage** storage) = 0;
};

struct IStructureSerializer : IObject {
  static constexpr iid_t iid = 0x7cc64bff;
  virtual result_t Write(const RecordRef& record, IStorage* storage) = 0;
  // Fills record.record, a record of record.descriptor's type, from the storage (mode 1, flags 0).
  virtual result_t Read(const RecordRef& record, IStorage* storage, std::uint32_t mode, std::uint32_t flags) = 0;
};

struct IMetaInformationProvider : IObject {
  static constexpr iid_t iid = 0xfe7da4e6;
  // The descriptor registered for typeId; 0x8000004c when none is.
  virtual result_t GetDescriptor(std::uint32_t typeId, const SerObjDescriptor** descriptor) = 0;
};

}  // namespace yzo::serialization
