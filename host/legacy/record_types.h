#pragma once
// The runtime's record types as the registry builds them from their layouts (records.cpp), shared
// with the stream form (record_stream.cpp).
#include <cstdint>
#include <map>

#include "host/legacy/records.h"
#include "yzo/anyptr.h"
#include "yzo/types/basic_string.h"

namespace refhost::legacy {

// The base id of a record based on cSerializable only; as a required base, any record.
constexpr std::uint32_t kBaseOnly = 0xFFFFFFFF;
// What the registry answers for a serializable id it does not know.
constexpr varnel::result_t kUnknownType = 0x800000c5;

// The framework's task schedule record as the runtime lays it out.
struct FrameworkSchedule {
  std::uint32_t n0 = 1;
  yzo::anyptr holders[4];
  std::uint32_t n52 = 3;
  std::uint32_t n56 = 2;
  std::uint32_t n60 = 2;
  yzo::types::basic_string_t<char16_t> s64;
  yzo::types::basic_string_t<char16_t> s96;
};
static_assert(sizeof(FrameworkSchedule) == 128);

// A cVector: its block on the legacy heap, the bytes used and the bytes allocated.
struct Vector {
  char* data;
  std::uint32_t used;
  std::uint32_t allocated;
};
static_assert(sizeof(Vector) == 12);

struct RecordRegistry::Type {
  RecordLayout layout;  // fields and defaults of the bases included, fields sorted by offset
  const Type* base = nullptr;
  std::map<std::uint32_t, const Type*> fieldTypes;  // offset -> type of nested records and elements
  bool embedsSchedule = false;

  struct Table {
    varnel::ProfileExTable ops;
    const Type* type;
  } table{};
  struct Factory {
    varnel::SerFactory factory;
    const Type* type;
  } factory{};
  varnel::SerDescriptor descriptor{};
  varnel::SerFactoryTable factoryTable{};
};

// The bytes a field takes in a record of type, and those of one element of a vector field.
std::uint32_t FieldSize(const RecordRegistry::Type& type, const FieldLayout& field);
std::uint32_t ElementSize(const RecordRegistry::Type& type, const FieldLayout& field);
// Builds a default record of type at record, whose bytes are zero.
void ConstructAt(const RecordRegistry::Type& type, char* record);

}  // namespace refhost::legacy
