#include "host/legacy/records.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <string>

#include "host/legacy/heap.h"
#include "host/legacy/text.h"
#include "yzo/anyptr.h"
#include "yzo/types/basic_string.h"

namespace refhost::legacy {

namespace {

using varnel::Failed;
using varnel::result_t;

constexpr std::uint32_t kBaseOnly = 0xFFFFFFFF;
constexpr result_t kUnknownType = 0x800000c5;
constexpr std::uint32_t kStatisticsId = 0xf6000;

struct RecordHeader {
  const varnel::SerializableTable* table;
  std::uint32_t header;
};

RecordHeader* HeaderOf(void* record) { return static_cast<RecordHeader*>(record); }
const RecordHeader* HeaderOf(const void* record) { return static_cast<const RecordHeader*>(record); }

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

struct Vector {
  char* data;
  std::uint32_t used;
  std::uint32_t allocated;
};
static_assert(sizeof(Vector) == 12);

}  // namespace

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

namespace {

using Type = RecordRegistry::Type;

const Type& TypeOf(const void* record) { return *reinterpret_cast<const Type::Table*>(HeaderOf(record)->table)->type; }

std::uint32_t FieldSize(const Type& type, const FieldLayout& field) {
  switch (field.kind) {
    case FieldKind::kText:
    case FieldKind::kValues:
    case FieldKind::kRecords:
    case FieldKind::kTexts:
    case FieldKind::kHolders: return 12;
    case FieldKind::kHolder:
    case FieldKind::kTypedHolder: return 4;
    case FieldKind::kNested: return type.fieldTypes.at(field.offset)->layout.size;
    case FieldKind::kSchedule: return sizeof(FrameworkSchedule);
    case FieldKind::kSkip: return field.arg;
  }
  return 0;
}

std::uint32_t ElementSize(const Type& type, const FieldLayout& field) {
  switch (field.kind) {
    case FieldKind::kValues: return field.arg;
    case FieldKind::kRecords: return type.fieldTypes.at(field.offset)->layout.size;
    case FieldKind::kTexts: return sizeof(WideStrData);
    case FieldKind::kHolders: return 4;
    default: return 0;
  }
}

void ConstructAt(const Type& type, char* record);
void DestroyAt(const Type& type, char* record);
result_t CopyLevel(const Type& type, char* target, const char* source, std::uint32_t limit);

void DestroyHeld(cSerializable*& held) {
  if (held) RecordRegistry::Process().Destroy(held);
  held = nullptr;
}

void DestroyElements(const Type& type, const FieldLayout& field, Vector& v) {
  const std::uint32_t size = ElementSize(type, field);
  const std::uint32_t count = size ? v.used / size : 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    char* element = v.data + i * size;
    if (field.kind == FieldKind::kRecords) DestroyAt(*type.fieldTypes.at(field.offset), element);
    if (field.kind == FieldKind::kTexts) FreeText(*reinterpret_cast<WideStrData*>(element));
    if (field.kind == FieldKind::kHolders) DestroyHeld(*reinterpret_cast<cSerializable**>(element));
  }
  if (v.data) Heap::Process().Free(v.data);
  v = Vector{};
}

void ConstructAt(const Type& type, char* record) {
  HeaderOf(record)->table = &type.table.ops;
  HeaderOf(record)->header = 1;
  for (const FieldLayout& field : type.layout.fields) {
    if (field.kind == FieldKind::kNested) ConstructAt(*type.fieldTypes.at(field.offset), record + field.offset);
    if (field.kind == FieldKind::kSchedule) new (record + field.offset) FrameworkSchedule();
  }
  for (const ValueDefault& value : type.layout.values) std::memcpy(record + value.offset, &value.value, value.width);
  for (const TextDefault& text : type.layout.texts)
    SetText(*reinterpret_cast<WideStrData*>(record + text.offset), text.text);
}

void DestroyAt(const Type& type, char* record) {
  for (auto it = type.layout.fields.rbegin(); it != type.layout.fields.rend(); ++it) {
    char* at = record + it->offset;
    switch (it->kind) {
      case FieldKind::kText: FreeText(*reinterpret_cast<WideStrData*>(at)); break;
      case FieldKind::kHolder:
      case FieldKind::kTypedHolder: DestroyHeld(*reinterpret_cast<cSerializable**>(at)); break;
      case FieldKind::kValues:
      case FieldKind::kRecords:
      case FieldKind::kTexts:
      case FieldKind::kHolders: DestroyElements(type, *it, *reinterpret_cast<Vector*>(at)); break;
      case FieldKind::kNested: DestroyAt(*type.fieldTypes.at(it->offset), at); break;
      case FieldKind::kSchedule: reinterpret_cast<FrameworkSchedule*>(at)->~FrameworkSchedule(); break;
      case FieldKind::kSkip: break;
    }
  }
}

// A held record copied like the legacy holder: the source's type, created when needed.
result_t CopyHolder(cSerializable*& held, const cSerializable* source) {
  if (!source) {
    DestroyHeld(held);
    return 0;
  }
  if (held && SerIdOf(held) != SerIdOf(source)) DestroyHeld(held);
  return RecordRegistry::Process().Copy(&held, source);
}

result_t CopyTypedHolder(cSerializable*& held, const cSerializable* source, std::uint32_t serId) {
  if (!source) {
    DestroyHeld(held);
    return 0;
  }
  if (!IsBasedOn(source, serId)) return varnel::kTypeMismatch;
  if (!held) {
    const result_t r = RecordRegistry::Process().Create(serId, &held);
    if (Failed(r)) return r;
  }
  return AssignRecord(held, source);
}

result_t CopyVector(const Type& type, const FieldLayout& field, Vector& target, const Vector& source) {
  DestroyElements(type, field, target);
  if (source.used == 0) return 0;
  const std::uint32_t size = ElementSize(type, field);
  void* block = Heap::Process().Alloc(source.used);
  if (!block) return varnel::kOutOfMemory;
  target.data = static_cast<char*>(block);
  target.allocated = source.used;
  if (field.kind == FieldKind::kValues) {
    std::memcpy(target.data, source.data, source.used);
    target.used = source.used;
    return 0;
  }
  result_t result = 0;
  for (std::uint32_t i = 0, count = source.used / size; i < count; ++i) {
    char* element = target.data + i * size;
    const char* from = source.data + i * size;
    std::memset(element, 0, size);
    target.used += size;
    result_t r = 0;
    if (field.kind == FieldKind::kRecords) {
      const Type& elementType = *type.fieldTypes.at(field.offset);
      ConstructAt(elementType, element);
      r = CopyLevel(elementType, element, from, elementType.layout.size);
    } else if (field.kind == FieldKind::kTexts) {
      r = SetText(*reinterpret_cast<WideStrData*>(element), ViewOf(*reinterpret_cast<const WideStrData*>(from)))
              ? 0
              : varnel::kOutOfMemory;
    } else {
      r = CopyTypedHolder(*reinterpret_cast<cSerializable**>(element), *reinterpret_cast<cSerializable* const*>(from),
                          field.arg);
    }
    if (Failed(r) && !Failed(result)) result = r;
  }
  return result;
}

// Copies every field of type that lies below limit (the size of the level being copied).
result_t CopyLevel(const Type& type, char* target, const char* source, std::uint32_t limit) {
  result_t result = 0;
  const auto keep = [&result](result_t r) {
    if (Failed(r) && !Failed(result)) result = r;
  };
  std::uint32_t cursor = 8;
  for (const FieldLayout& field : type.layout.fields) {
    if (field.offset >= limit) break;
    if (field.offset > cursor) std::memcpy(target + cursor, source + cursor, field.offset - cursor);
    char* to = target + field.offset;
    const char* from = source + field.offset;
    switch (field.kind) {
      case FieldKind::kText:
        keep(SetText(*reinterpret_cast<WideStrData*>(to), ViewOf(*reinterpret_cast<const WideStrData*>(from)))
                 ? 0
                 : varnel::kOutOfMemory);
        break;
      case FieldKind::kHolder:
        keep(CopyHolder(*reinterpret_cast<cSerializable**>(to), *reinterpret_cast<cSerializable* const*>(from)));
        break;
      case FieldKind::kTypedHolder:
        keep(CopyTypedHolder(*reinterpret_cast<cSerializable**>(to), *reinterpret_cast<cSerializable* const*>(from),
                             field.arg));
        break;
      case FieldKind::kValues:
      case FieldKind::kRecords:
      case FieldKind::kTexts:
      case FieldKind::kHolders:
        keep(CopyVector(type, field, *reinterpret_cast<Vector*>(to), *reinterpret_cast<const Vector*>(from)));
        break;
      case FieldKind::kNested: {
        const Type& nested = *type.fieldTypes.at(field.offset);
        keep(CopyLevel(nested, to, from, nested.layout.size));
        break;
      }
      case FieldKind::kSchedule:
        try {
          *reinterpret_cast<FrameworkSchedule*>(to) = *reinterpret_cast<const FrameworkSchedule*>(from);
        } catch (...) {
          keep(varnel::kOutOfMemory);
        }
        break;
      case FieldKind::kSkip: break;
    }
    cursor = field.offset + FieldSize(type, field);
  }
  if (limit > cursor) std::memcpy(target + cursor, source + cursor, limit - cursor);
  return result;
}

const FieldLayout* FieldAt(const Type& type, std::uint32_t offset) {
  for (const FieldLayout& field : type.layout.fields)
    if (field.offset == offset) return &field;
  return nullptr;
}

void ClearAt(const Type& type, char* record) {
  for (const ClearStep& step : type.layout.clears) {
    char* at = record + step.offset;
    const FieldLayout* field = FieldAt(type, step.offset);
    if (!field) {
      std::memcpy(at, &step.value, 4);
      continue;
    }
    switch (field->kind) {
      case FieldKind::kText: {
        // Emptied in place: the block stays for the next text.
        WideStrData& text = *reinterpret_cast<WideStrData*>(at);
        text.length = 0;
        if (text.data) text.data[0] = 0;
        break;
      }
      case FieldKind::kHolder:
      case FieldKind::kTypedHolder: DestroyHeld(*reinterpret_cast<cSerializable**>(at)); break;
      case FieldKind::kValues:
      case FieldKind::kRecords:
      case FieldKind::kTexts:
      case FieldKind::kHolders: DestroyElements(type, *field, *reinterpret_cast<Vector*>(at)); break;
      case FieldKind::kNested: ClearAt(*type.fieldTypes.at(field->offset), at); break;
      case FieldKind::kSchedule:
      case FieldKind::kSkip: break;
    }
  }
}

// The record table's operations of every runtime record.
std::uint32_t __cdecl GetSerId(const cSerializable* self) { return TypeOf(self).layout.id; }
bool __cdecl TypeIsBasedOn(const cSerializable* self, std::uint32_t serId) {
  if (serId == kBaseOnly) return true;
  for (const Type* type = &TypeOf(self); type; type = type->base)
    if (type->layout.id == serId) return true;
  return false;
}
result_t __cdecl Assign(cSerializable* self, const cSerializable* source, std::uint8_t exactType, std::uint8_t merge) {
  if (!source) return varnel::kInvalidArgument;
  if (source == self) return 0;
  const Type& type = TypeOf(self);
  char* target = reinterpret_cast<char*>(self);
  const char* from = reinterpret_cast<const char*>(source);
  if (IsBasedOn(source, type.layout.id)) {
    if (!merge) return CopyLevel(type, target, from, type.layout.size);
    // The statistics merge: the source's counters at 64, 68 and 72 are added.
    if (type.layout.id == kStatisticsId)
      for (std::uint32_t offset = 64; offset <= 72; offset += 4) WordAt(self, offset) += WordAt(source, offset);
    return 0;
  }
  if (exactType) return varnel::kTypeMismatch;
  for (const Type* base = type.base; base; base = base->base)
    if (IsBasedOn(source, base->layout.id)) return merge ? 0 : CopyLevel(type, target, from, base->layout.size);
  return varnel::kNoCommonPart;
}
result_t __cdecl CopyTo(const cSerializable* self, cSerializable* destination, std::uint8_t exactType) {
  if (!destination) return varnel::kInvalidArgument;
  return HeaderOf(destination)->table->Assign(destination, self, exactType, 0);
}
std::uint32_t __cdecl GetSize(const cSerializable* self) { return TypeOf(self).layout.size; }
std::uint32_t __cdecl Zero(const cSerializable*) { return 0; }
void __cdecl Nothing(cSerializable*) {}
void __cdecl Clear(cSerializable* self) { ClearAt(TypeOf(self), reinterpret_cast<char*>(self)); }
result_t __cdecl Reinit(cSerializable* self) {
  const Type& type = TypeOf(self);
  char* record = reinterpret_cast<char*>(self);
  const std::uint32_t header = HeaderOf(record)->header;
  DestroyAt(type, record);
  std::memset(record, 0, type.layout.size);
  ConstructAt(type, record);
  HeaderOf(record)->header = header;
  return 0;
}
void* __thiscall Embedded(cSerializable* self) {
  return self && TypeOf(self).embedsSchedule ? reinterpret_cast<char*>(self) + 8 : nullptr;
}
// No runtime profile answers true in its thirteenth slot, so neither does the fourteenth.
bool __thiscall FalseSlot(const cSerializable*) { return false; }

result_t __cdecl FactoryConstruct(varnel::SerFactory* self, cSerializable* place, std::uint32_t) {
  const Type& type = *reinterpret_cast<Type::Factory*>(self)->type;
  std::memset(place, 0, type.layout.size);
  ConstructAt(type, reinterpret_cast<char*>(place));
  return 0;
}
void __cdecl FactoryDestroy(varnel::SerFactory* self, cSerializable* record) {
  DestroyAt(*reinterpret_cast<Type::Factory*>(self)->type, reinterpret_cast<char*>(record));
}

}  // namespace

std::uint32_t& WordAt(cSerializable* record, std::uint32_t offset) noexcept {
  return *reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(record) + offset);
}
std::uint32_t WordAt(const cSerializable* record, std::uint32_t offset) noexcept {
  return *reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const char*>(record) + offset);
}
std::uint32_t SerIdOf(const cSerializable* record) noexcept { return HeaderOf(record)->table->GetSerId(record); }
bool IsBasedOn(const cSerializable* record, std::uint32_t serId) noexcept {
  return HeaderOf(record)->table->IsBasedOn(record, serId);
}
varnel::result_t AssignRecord(cSerializable* target, const cSerializable* source) noexcept {
  return HeaderOf(target)->table->Assign(target, source, 0, 0);
}

const RecordRegistry& RecordRegistry::Process() {
  static const RecordRegistry* registry = new RecordRegistry();  // its tables outlive every record
  return *registry;
}

RecordRegistry::RecordRegistry() {
  std::map<std::uint32_t, const RecordLayout*> layouts;
  for (const RecordLayout& layout : RuntimeRecordLayouts()) layouts[layout.id] = &layout;
  std::map<std::uint32_t, Type*> built;
  // Bases first; the types of nested records and elements are bound once all exist.
  const auto build = [&](auto& self, std::uint32_t id) -> Type* {
    if (auto it = built.find(id); it != built.end()) return it->second;
    const auto found = layouts.find(id);
    if (found == layouts.end()) throw std::logic_error("runtime record layout missing: " + std::to_string(id));
    auto* type = new Type();
    type->layout = *found->second;
    if (type->layout.baseId != kBaseOnly) {
      type->base = self(self, type->layout.baseId);
      RecordLayout merged = type->base->layout;
      merged.fields.insert(merged.fields.end(), type->layout.fields.begin(), type->layout.fields.end());
      merged.values.insert(merged.values.end(), type->layout.values.begin(), type->layout.values.end());
      merged.texts.insert(merged.texts.end(), type->layout.texts.begin(), type->layout.texts.end());
      merged.clears.insert(merged.clears.end(), type->layout.clears.begin(), type->layout.clears.end());
      type->layout.fields = std::move(merged.fields);
      type->layout.values = std::move(merged.values);
      type->layout.texts = std::move(merged.texts);
      type->layout.clears = std::move(merged.clears);
    }
    std::stable_sort(type->layout.fields.begin(), type->layout.fields.end(),
                     [](const FieldLayout& a, const FieldLayout& b) { return a.offset < b.offset; });
    built[id] = type;
    m_types.push_back(type);
    return type;
  };
  for (const auto& [id, layout] : layouts) build(build, id);
  for (Type* type : m_types) {
    for (const FieldLayout& field : type->layout.fields) {
      if (field.kind == FieldKind::kNested || field.kind == FieldKind::kRecords) {
        if (!built.count(field.arg)) throw std::logic_error("runtime record layout missing for a field");
        type->fieldTypes[field.offset] = built[field.arg];
      }
      if (field.kind == FieldKind::kSchedule && field.offset == 8) type->embedsSchedule = true;
    }
    varnel::ProfileExTable& ops = type->table.ops;
    ops.GetSerId = &GetSerId;
    ops.IsBasedOn = &TypeIsBasedOn;
    ops.Assign = &Assign;
    ops.CopyTo = &CopyTo;
    ops.GetSize = &GetSize;
    ops.Slot6 = &Zero;
    ops.Clear = &Clear;
    ops.Reinit = &Reinit;
    ops.Slot9 = &Nothing;
    ops.Slot10 = &Nothing;
    ops.Slot11 = &Embedded;
    ops.Slot12 = &Embedded;
    ops.Slot13 = type->layout.extraSlots >= 1 ? &FalseSlot : nullptr;
    ops.Slot14 = type->layout.extraSlots >= 2 ? &FalseSlot : nullptr;
    type->table.type = type;
    type->factoryTable = {&FactoryConstruct, nullptr, &FactoryDestroy};
    type->factory = {{&type->factoryTable}, type};
    type->descriptor = {type->layout.id, type->layout.size, type->layout.name, type->layout.baseId,
                        &type->factory.factory};
  }
}

const RecordRegistry::Type* RecordRegistry::Find(std::uint32_t serId) const noexcept {
  for (const Type* type : m_types)
    if (type->layout.id == serId) return type;
  return nullptr;
}

bool RecordRegistry::Knows(std::uint32_t serId) const noexcept { return Find(serId) != nullptr; }

const varnel::SerDescriptor* RecordRegistry::Descriptor(std::uint32_t serId) const noexcept {
  const Type* type = Find(serId);
  return type ? &type->descriptor : nullptr;
}

varnel::result_t RecordRegistry::Create(std::uint32_t serId, cSerializable** out) const noexcept {
  if (!out) return varnel::kInvalidArgument;
  *out = nullptr;
  const Type* type = Find(serId);
  if (!type) return kUnknownType;
  void* block = Heap::Process().Alloc(type->layout.size);
  if (!block) return varnel::kOutOfMemory;
  std::memset(block, 0, type->layout.size);
  ConstructAt(*type, static_cast<char*>(block));
  *out = static_cast<cSerializable*>(block);
  return 0;
}

varnel::result_t RecordRegistry::Construct(std::uint32_t serId, void* place) const noexcept {
  const Type* type = Find(serId);
  if (!type) return kUnknownType;
  std::memset(place, 0, type->layout.size);
  ConstructAt(*type, static_cast<char*>(place));
  return 0;
}

varnel::result_t RecordRegistry::Copy(cSerializable** holder, const cSerializable* source) const noexcept {
  if (!holder || !source) return varnel::kInvalidArgument;
  if (*holder) {
    const result_t r = AssignRecord(*holder, source);
    if (r != varnel::kTypeMismatch && r != varnel::kNoCommonPart) return r;
    Destroy(*holder);
    *holder = nullptr;
  }
  const result_t r = Create(SerIdOf(source), holder);
  if (Failed(r)) return r;
  return AssignRecord(*holder, source);
}

const RecordRegistry::Type* RecordRegistry::OwnType(const cSerializable* record) const noexcept {
  if (!record) return nullptr;
  for (const Type* type : m_types)
    if (HeaderOf(record)->table == &type->table.ops) return type;
  return nullptr;
}

varnel::result_t RecordRegistry::Destroy(cSerializable* record) const noexcept {
  if (!record) return 0;
  const Type* type = OwnType(record);
  if (!type) return varnel::kInvalidArgument;
  DestroyAt(*type, reinterpret_cast<char*>(record));
  Heap::Process().Free(record);
  return 0;
}

// ------------------------------------------------------------------------------------------------
// The stream form.

namespace {

constexpr std::uint32_t kStreamMagic = 0x31535256;  // "VRS1"
constexpr std::uint32_t kEmptyHolder = 0xFFFFFFFF;
// Holders within holders deeper than this are refused, so that no stream can exhaust the stack.
constexpr std::uint32_t kMaxDepth = 16;
// Every element of a vector of records, texts or holders takes at least one word in the stream.
constexpr std::uint32_t kMinElementBytes = 4;
constexpr result_t kBadStream = varnel::kInvalidArgument;
constexpr result_t kNotSupported = 0x80000042;

const Type* TypeById(std::uint32_t serId) {
  const varnel::SerDescriptor* descriptor = RecordRegistry::Process().Descriptor(serId);
  return descriptor ? reinterpret_cast<const Type::Factory*>(descriptor->factory)->type : nullptr;
}

class Writer {
 public:
  explicit Writer(std::string& out) : m_out(out) {}

  result_t Body(const Type& type, const char* record, std::uint32_t depth) {
    std::uint32_t cursor = 8;
    for (const FieldLayout& field : type.layout.fields) {
      Bytes(record + cursor, field.offset - cursor);
      const result_t r = Field(type, field, record + field.offset, depth);
      if (Failed(r)) return r;
      cursor = field.offset + FieldSize(type, field);
    }
    Bytes(record + cursor, type.layout.size - cursor);
    return 0;
  }

  result_t Held(const cSerializable* held, std::uint32_t depth) {
    if (!held) {
      Word(kEmptyHolder);
      return 0;
    }
    if (depth >= kMaxDepth) return kNotSupported;
    const std::uint32_t serId = SerIdOf(held);
    const Type* type = TypeById(serId);
    if (!type) return kUnknownType;
    Word(serId);
    return Body(*type, reinterpret_cast<const char*>(held), depth + 1);
  }

 private:
  void Bytes(const void* data, std::uint32_t count) { m_out.append(static_cast<const char*>(data), count); }
  void Word(std::uint32_t value) { Bytes(&value, 4); }
  void Text(std::u16string_view text) {
    Word(static_cast<std::uint32_t>(text.size()));
    Bytes(text.data(), static_cast<std::uint32_t>(text.size() * 2));
  }

  result_t Field(const Type& type, const FieldLayout& field, const char* at, std::uint32_t depth) {
    switch (field.kind) {
      case FieldKind::kText: Text(ViewOf(*reinterpret_cast<const WideStrData*>(at))); return 0;
      case FieldKind::kHolder:
      case FieldKind::kTypedHolder: return Held(*reinterpret_cast<cSerializable* const*>(at), depth);
      case FieldKind::kValues: {
        const Vector& v = *reinterpret_cast<const Vector*>(at);
        Word(v.used);
        Bytes(v.data, v.used);
        return 0;
      }
      case FieldKind::kRecords:
      case FieldKind::kTexts:
      case FieldKind::kHolders: {
        const Vector& v = *reinterpret_cast<const Vector*>(at);
        const std::uint32_t size = ElementSize(type, field);
        const std::uint32_t count = v.used / size;
        Word(count);
        for (std::uint32_t i = 0; i < count; ++i) {
          const char* element = v.data + i * size;
          result_t r = 0;
          if (field.kind == FieldKind::kRecords)
            r = Body(*type.fieldTypes.at(field.offset), element, depth);
          else if (field.kind == FieldKind::kTexts)
            Text(ViewOf(*reinterpret_cast<const WideStrData*>(element)));
          else
            r = Held(*reinterpret_cast<cSerializable* const*>(element), depth);
          if (Failed(r)) return r;
        }
        return 0;
      }
      case FieldKind::kNested: return Body(*type.fieldTypes.at(field.offset), at, depth);
      case FieldKind::kSchedule: {
        const auto& schedule = *reinterpret_cast<const FrameworkSchedule*>(at);
        for (const yzo::anyptr& held : schedule.holders)
          if (held) return kNotSupported;
        for (std::uint32_t word : {schedule.n0, schedule.n52, schedule.n56, schedule.n60}) Word(word);
        Text(schedule.s64.view());
        Text(schedule.s96.view());
        return 0;
      }
      case FieldKind::kSkip: return 0;
    }
    return 0;
  }

  std::string& m_out;
};

class Reader {
 public:
  Reader(const char* data, std::uint32_t size) : m_data(data), m_left(size) {}
  std::uint32_t Left() const { return m_left; }

  bool Bytes(void* target, std::uint32_t count) {
    if (count > m_left) return false;
    if (count) std::memcpy(target, m_data, count);
    m_data += count;
    m_left -= count;
    return true;
  }
  bool Word(std::uint32_t& value) { return Bytes(&value, 4); }
  bool Text(std::u16string& text) {
    std::uint32_t length = 0;
    if (!Word(length) || length > m_left / 2) return false;
    text.resize(length);
    return Bytes(text.data(), length * 2);
  }

  // Reads a body into a record built with its defaults; on failure the record stays whole, so
  // that its destruction frees what was read.
  result_t Body(const Type& type, char* record, std::uint32_t depth) {
    std::uint32_t cursor = 8;
    for (const FieldLayout& field : type.layout.fields) {
      if (!Bytes(record + cursor, field.offset - cursor)) return kBadStream;
      const result_t r = Field(type, field, record + field.offset, depth);
      if (Failed(r)) return r;
      cursor = field.offset + FieldSize(type, field);
    }
    return Bytes(record + cursor, type.layout.size - cursor) ? 0 : kBadStream;
  }

  // A held record of the id the stream names; requiredBase 0xFFFFFFFF takes any.
  result_t Held(cSerializable*& held, std::uint32_t requiredBase, std::uint32_t depth) {
    std::uint32_t serId = 0;
    if (!Word(serId)) return kBadStream;
    if (serId == kEmptyHolder) return 0;
    if (depth >= kMaxDepth) return kBadStream;
    const Type* type = TypeById(serId);
    if (!type) return kUnknownType;
    const result_t r = RecordRegistry::Process().Create(serId, &held);
    if (Failed(r)) return r;
    if (!IsBasedOn(held, requiredBase)) return varnel::kTypeMismatch;
    return Body(*type, reinterpret_cast<char*>(held), depth + 1);
  }

 private:
  result_t Field(const Type& type, const FieldLayout& field, char* at, std::uint32_t depth) {
    switch (field.kind) {
      case FieldKind::kText: return ReadText(*reinterpret_cast<WideStrData*>(at));
      case FieldKind::kHolder: return Held(*reinterpret_cast<cSerializable**>(at), kBaseOnly, depth);
      case FieldKind::kTypedHolder: return Held(*reinterpret_cast<cSerializable**>(at), field.arg, depth);
      case FieldKind::kValues: {
        std::uint32_t bytes = 0;
        if (!Word(bytes) || bytes > m_left || bytes % field.arg) return kBadStream;
        Vector& v = *reinterpret_cast<Vector*>(at);
        if (!Allocate(v, bytes)) return varnel::kOutOfMemory;
        Bytes(v.data, bytes);
        v.used = bytes;
        return 0;
      }
      case FieldKind::kRecords:
      case FieldKind::kTexts:
      case FieldKind::kHolders: {
        std::uint32_t count = 0;
        if (!Word(count) || count > m_left / kMinElementBytes) return kBadStream;
        const std::uint32_t size = ElementSize(type, field);
        const unsigned long long bytes = 1ull * count * size;
        if (bytes > 0x7FFFFFFF) return kBadStream;
        Vector& v = *reinterpret_cast<Vector*>(at);
        if (!Allocate(v, static_cast<std::uint32_t>(bytes))) return varnel::kOutOfMemory;
        for (std::uint32_t i = 0; i < count; ++i) {
          char* element = v.data + i * size;
          std::memset(element, 0, size);
          if (field.kind == FieldKind::kRecords) ConstructAt(*type.fieldTypes.at(field.offset), element);
          v.used += size;
          result_t r = 0;
          if (field.kind == FieldKind::kRecords)
            r = Body(*type.fieldTypes.at(field.offset), element, depth);
          else if (field.kind == FieldKind::kTexts)
            r = ReadText(*reinterpret_cast<WideStrData*>(element));
          else
            r = Held(*reinterpret_cast<cSerializable**>(element), field.arg, depth);
          if (Failed(r)) return r;
        }
        return 0;
      }
      case FieldKind::kNested: return Body(*type.fieldTypes.at(field.offset), at, depth);
      case FieldKind::kSchedule: {
        auto& schedule = *reinterpret_cast<FrameworkSchedule*>(at);
        std::u16string s64, s96;
        if (!Word(schedule.n0) || !Word(schedule.n52) || !Word(schedule.n56) || !Word(schedule.n60) || !Text(s64) ||
            !Text(s96))
          return kBadStream;
        try {
          schedule.s64.assign(s64.data(), s64.size());
          schedule.s96.assign(s96.data(), s96.size());
        } catch (...) {
          return varnel::kOutOfMemory;
        }
        return 0;
      }
      case FieldKind::kSkip: return 0;
    }
    return 0;
  }

  result_t ReadText(WideStrData& target) {
    std::u16string text;
    if (!Text(text)) return kBadStream;
    if (text.empty() && !target.data) return 0;
    return SetText(target, text) ? 0 : varnel::kOutOfMemory;
  }

  static bool Allocate(Vector& v, std::uint32_t bytes) {
    if (bytes == 0) return true;
    v.data = static_cast<char*>(Heap::Process().Alloc(bytes));
    v.allocated = v.data ? bytes : 0;
    return v.data != nullptr;
  }

  const char* m_data;
  std::uint32_t m_left;
};

}  // namespace

varnel::result_t RecordRegistry::Serialize(const cSerializable* record, std::uint32_t serId, void* buffer,
                                           std::uint32_t size, std::uint32_t* outSize) const noexcept {
  if (!record || !outSize) return varnel::kInvalidArgument;
  const Type* type = Find(serId);
  if (!type) return kUnknownType;
  if (!IsBasedOn(record, serId)) return varnel::kTypeMismatch;
  try {
    std::string bytes;
    Writer writer(bytes);
    const std::uint32_t header[2] = {kStreamMagic, serId};
    bytes.append(reinterpret_cast<const char*>(header), sizeof(header));
    const result_t r = writer.Body(*type, reinterpret_cast<const char*>(record), 0);
    if (Failed(r)) return r;
    *outSize = static_cast<std::uint32_t>(bytes.size());
    if (!buffer) return 0;
    if (size < bytes.size()) return varnel::kBufferTooSmall;
    std::memcpy(buffer, bytes.data(), bytes.size());
    return 0;
  } catch (...) {
    return varnel::kOutOfMemory;
  }
}

varnel::result_t RecordRegistry::Deserialize(cSerializable** out, const void* buffer, std::uint32_t size,
                                             std::uint32_t* outUsed) const noexcept {
  if (!out || (!buffer && size)) return varnel::kInvalidArgument;
  Reader reader(static_cast<const char*>(buffer), size);
  std::uint32_t magic = 0, serId = 0;
  if (!reader.Word(magic) || magic != kStreamMagic || !reader.Word(serId)) return kBadStream;
  const Type* type = Find(serId);
  if (!type) return kUnknownType;
  cSerializable* record = nullptr;
  result_t r = Create(serId, &record);
  if (Failed(r)) return r;
  try {
    r = reader.Body(*type, reinterpret_cast<char*>(record), 0);
  } catch (...) {
    r = varnel::kOutOfMemory;
  }
  const bool intoTarget = *out != nullptr;
  if (!Failed(r) && intoTarget) r = Copy(out, record);
  if (Failed(r) || intoTarget) Destroy(record);
  if (Failed(r)) return r;
  if (!intoTarget) *out = record;
  if (outUsed) *outUsed = size - reader.Left();
  return 0;
}

}  // namespace refhost::legacy
