#pragma once
// The reference runtime's record registry: records that the runtime creates, copies and frees by
// serializable id. The runtime has its own implementation of each record it knows, driven by a
// layout (fields by offset, defaults), written independently of the module's record classes so
// that the two sides check each other's layouts. Records are identified, sized, copied and
// cleared only through their tables; a record table has no destructor, so the runtime destroys
// only records of its own making, by their type.
//
// The runtime's stream form of a record (StreamSerialize / StreamDeserialize, in record_stream.cpp),
// little-endian:
//   u32 0x31535256 ("VRS1"), u32 serializable id, then the body of that id.
// A body walks the record's layout by offset from byte 8 to its size: plain bytes as they are,
// then each field in offset order:
//   text                u32 length in UTF-16 units, the units (no terminator);
//   holder              u32 id of the held record (0xFFFFFFFF: empty), then its body;
//   vector of values    u32 byte count, the bytes;
//   vector of records   u32 count, each element's body;
//   vector of texts     u32 count, each text;
//   vector of holders   u32 count, each holder;
//   nested record       its body;
//   framework schedule  its four words at 0, 52, 56 and 60, then its two texts (framework records
//                       that it holds have no stream form: such a schedule is not serialized);
//   bytes not copied    nothing (they read back as zero).
// A record is serialized as the level of the id asked for, which it must be based on; it reads
// back as a record of that id. Holders carry the actual id of their record.
#include <cstdint>
#include <vector>

#include "contracts/varnel_abi.h"

namespace refhost::legacy {

enum class FieldKind : std::uint8_t {
  kText,         // cWideStr
  kHolder,       // cSerObj of any record
  kTypedHolder,  // cSerObj copied only from sources based on arg
  kValues,       // cVector of arg-byte values
  kRecords,      // cVector of records of id arg
  kTexts,        // cVector of cWideStr
  kHolders,      // cVector of cSerObj of id arg
  kNested,       // a record of id arg laid out whole
  kSchedule,     // the framework's 128-byte task schedule record
  kSkip,         // arg bytes that are neither written nor copied
};

struct FieldLayout {
  std::uint32_t offset;
  FieldKind kind;
  std::uint32_t arg = 0;
};

struct ValueDefault {
  std::uint32_t offset;
  std::uint32_t value;
  std::uint8_t width = 4;  // 1, 2 or 4 bytes
};

// One step of a record's clearing: the field at offset is emptied (texts emptied, holders and
// vectors destroyed, nested records cleared), or, where no field is, the word set to value.
struct ClearStep {
  std::uint32_t offset;
  std::uint32_t value = 0;
};

struct TextDefault {
  std::uint32_t offset;
  const char16_t* text;
};

// One record as the runtime lays it out: everything in [8, size) that no field names is plain
// data, zero unless a default says otherwise, and copied byte for byte.
struct RecordLayout {
  std::uint32_t id;
  const char* name;
  std::uint32_t size;
  std::uint32_t baseId;  // 0xFFFFFFFF: based on cSerializable only
  std::vector<FieldLayout> fields;
  std::vector<ValueDefault> values;
  std::vector<TextDefault> texts;
  std::uint32_t extraSlots = 0;   // 1: a profile's thirteenth slot, 2: also the fourteenth
  std::vector<ClearStep> clears;  // the record's own clearing (its bases' come first); none: Clear does nothing
};

// The layouts of the records the runtime implements.
const std::vector<RecordLayout>& RuntimeRecordLayouts();

class RecordRegistry {
 public:
  static const RecordRegistry& Process();

  bool Knows(std::uint32_t serId) const noexcept;
  const varnel::SerDescriptor* Descriptor(std::uint32_t serId) const noexcept;
  // A default record of serId on the legacy heap.
  varnel::result_t Create(std::uint32_t serId, cSerializable** out) const noexcept;
  // A default record of serId built at place (its size in bytes).
  varnel::result_t Construct(std::uint32_t serId, void* place) const noexcept;
  // Makes *holder an equal copy of source, creating it (of source's id) when null or of
  // another type.
  varnel::result_t Copy(cSerializable** holder, const cSerializable* source) const noexcept;
  // Destroys and frees a record that the runtime made (null: nothing); any other record is
  // refused with kInvalidArgument and left as it is.
  varnel::result_t Destroy(cSerializable* record) const noexcept;
  // The stream form of record as a record of serId (see above) into buffer; outSize gets the
  // bytes written, or needed (with a null buffer: 0; buffer too small: kBufferTooSmall).
  varnel::result_t Serialize(const cSerializable* record, std::uint32_t serId, void* buffer, std::uint32_t size,
                             std::uint32_t* outSize) const noexcept;
  // A record read from its stream form: a new one into a null *out, else assigned into *out (or
  // replacing it when the types have nothing in common); outUsed (optional) gets the bytes read.
  varnel::result_t Deserialize(cSerializable** out, const void* buffer, std::uint32_t size,
                               std::uint32_t* outUsed) const noexcept;

  struct Type;

 private:
  RecordRegistry();
  const Type* Find(std::uint32_t serId) const noexcept;
  // The type of a record the runtime made; null for any other.
  const Type* OwnType(const cSerializable* record) const noexcept;

  std::vector<Type*> m_types;
};

// Helpers for reading and writing records by offset.
std::uint32_t& WordAt(cSerializable* record, std::uint32_t offset) noexcept;
std::uint32_t WordAt(const cSerializable* record, std::uint32_t offset) noexcept;
// The record's operations through its table.
std::uint32_t SerIdOf(const cSerializable* record) noexcept;
bool IsBasedOn(const cSerializable* record, std::uint32_t serId) noexcept;
varnel::result_t AssignRecord(cSerializable* target, const cSerializable* source) noexcept;

}  // namespace refhost::legacy
