/*
 * Builds, copies, clears and destroys records by walking tables of field offsets instead of
 * through compiled classes. The RecordRegistry constructor merges each layout with those of its
 * bases, sorts the fields and gives the type a table of operations; a record starts with a pointer
 * to that table, which is how the free functions find its layout again. ConstructAt expects zeroed
 * bytes, because zero is the empty form of texts, holders and vectors. Holders and vectors own
 * what they point to, in blocks of the legacy heap. A copy goes on after a field fails and returns
 * the first failure.
 */
#include "host/legacy/records.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <string>

#include "host/legacy/heap.h"
#include "host/legacy/legacy_text.h"
#include "host/legacy/record_types.h"

namespace refhost::legacy {

namespace {

using varnel::Failed;
using varnel::result_t;
using Type = RecordRegistry::Type;

constexpr std::uint32_t kStatisticsId = 0xf6000;

struct RecordHeader {
  const varnel::SerializableTable* table;
  std::uint32_t header;
};

RecordHeader* HeaderOf(void* record) { return static_cast<RecordHeader*>(record); }
const RecordHeader* HeaderOf(const void* record) { return static_cast<const RecordHeader*>(record); }

// The table pointer leads to ops, the first member of Type::Table, so the cast reaches the type
// stored behind it. This holds for records with a table of this registry; OwnType tests that
// without the cast.
const Type& TypeOf(const void* record) { return *reinterpret_cast<const Type::Table*>(HeaderOf(record)->table)->type; }

void DestroyAt(const Type& type, char* record);
result_t CopyLevel(const Type& type, char* target, const char* source, std::uint32_t limit);

void DestroyHeld(cSerializable*& held) {
  if (held) RecordRegistry::Process().Destroy(held);
  held = nullptr;
}

// Walks the bytes used, not those allocated, as no elements were built in the space behind them.
// The vector ends up empty and can be filled again, which CopyVector depends on.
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

// Frees what the fields own, highest offset first, and leaves the record's own block alone, since
// a nested record or an element has none. Destroy frees the block afterwards.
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
  // Without this, Copy would assign a derived source into a held record of its base type and drop
  // the derived fields, since Assign accepts such a source.
  if (held && SerIdOf(held) != SerIdOf(source)) DestroyHeld(held);
  return RecordRegistry::Process().Copy(&held, source);
}

// Unlike CopyHolder, this fills an empty holder with a record of serId, not of the source's type,
// so a derived source is cut down to the fields of serId. A source not based on serId is refused
// before the holder is touched.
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

// Target and source must be different vectors, as the target is freed first. The new block is
// exactly as large as the bytes used: a source with 24 used of 64 allocated gives 24 and 24.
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
    // A failure does not end the loop: the vector still gets its full number of elements, and the
    // first failure is returned.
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
      // The cursor still moves past skipped bytes, so they are not copied as a gap either and the
      // target keeps its own.
      case FieldKind::kSkip: break;
    }
    cursor = field.offset + FieldSize(type, field);
  }
  if (limit > cursor) std::memcpy(target + cursor, source + cursor, limit - cursor);
  return result;
}

// Matches the start of a field. For an offset anywhere else the answer is null, and ClearAt stores
// a plain word there.
const FieldLayout* FieldAt(const Type& type, std::uint32_t offset) {
  for (const FieldLayout& field : type.layout.fields)
    if (field.offset == offset) return &field;
  return nullptr;
}

// Runs the layout's clear steps in their order, those of the bases first. A field without a step
// keeps its value, so this is not a return to the defaults; Reinit does that.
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
// Tries the target's own type first, then its bases from the nearest on. With exactType set, a
// source that is neither of the target's type nor derived from it is refused. A merge of types
// other than the statistics succeeds without changing the target.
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
  // The nearest common base sets the limit: when it has 40 bytes and the target 56, bytes 8 to 40
  // are copied and 40 to 56 keep their values.
  for (const Type* base = type.base; base; base = base->base)
    if (IsBasedOn(source, base->layout.id)) return merge ? 0 : CopyLevel(type, target, from, base->layout.size);
  return varnel::kNoCommonPart;
}
// Calls the destination's Assign with the roles turned round, so the destination's type decides
// what is copied.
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
  // ConstructAt would set the header word to 1, so the old one is carried across the rebuild.
  const std::uint32_t header = HeaderOf(record)->header;
  DestroyAt(type, record);
  // ConstructAt does not write to holders, vectors or texts without a default, so their old bytes
  // would otherwise remain.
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

// The place belongs to the caller and must hold layout.size bytes. FactoryDestroy is the
// counterpart: it frees what the fields own and not the place.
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

// The copy walk and both directions of the stream move their cursor by this, so a wrong size would
// shift everything after the field. A vector is a pointer and two words, 12 bytes; a holder is one
// pointer of 4.
std::uint32_t FieldSize(const RecordRegistry::Type& type, const FieldLayout& field) {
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

std::uint32_t ElementSize(const RecordRegistry::Type& type, const FieldLayout& field) {
  switch (field.kind) {
    case FieldKind::kValues: return field.arg;
    case FieldKind::kRecords: return type.fieldTypes.at(field.offset)->layout.size;
    case FieldKind::kTexts: return sizeof(WideStrData);
    case FieldKind::kHolders: return 4;
    default: return 0;
  }
}

// Holders, vectors and texts without a default are not touched, as their zero bytes already mean
// empty. Defaults are applied after the nested records are built, so one of the outer type may
// overwrite a value inside a nested record. Later defaults win over earlier ones, hence those of a
// derived type over those of its bases.
void ConstructAt(const RecordRegistry::Type& type, char* record) {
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

// The offset counts bytes from the start of the record, header included, so the first word behind
// the header is at 8. It must lie within the record.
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

// Types point to one another and to members of themselves, so each is allocated once and must stay
// at its address. A layout missing for a base or a nested record ends the construction with an
// exception.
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
      // The base is complete by now, its own bases included, so one merge per level is enough. Its
      // entries go first, so that defaults and clear steps of the derived type run later and win
      // at the same offset. Id, size, name and base id stay those of the derived type.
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
    // The walks compute the gap from one field to the next and CopyLevel stops at the first field
    // past its limit, so offsets must ascend.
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
      // Embedded returns a fixed offset of 8, so a schedule elsewhere in the record does not
      // count.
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
    // A slot the layout does not have is null: with extraSlots 1, Slot13 is filled and Slot14 is
    // not.
    ops.Slot13 = type->layout.extraSlots >= 1 ? &FalseSlot : nullptr;
    ops.Slot14 = type->layout.extraSlots >= 2 ? &FalseSlot : nullptr;
    type->table.type = type;
    type->factoryTable = {&FactoryConstruct, nullptr, &FactoryDestroy};
    // The inner factory and the type sit side by side, so a pointer to the factory leads back to
    // the type. The factory functions and the stream's TypeById count on this.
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

// The record comes from the legacy heap and belongs to the caller, who gives it back through
// Destroy. On failure *out is null.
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

// For storage the caller owns, of at least layout.size bytes. Destroy must not be used on such a
// record, as it would hand the place to the heap.
varnel::result_t RecordRegistry::Construct(std::uint32_t serId, void* place) const noexcept {
  const Type* type = Find(serId);
  if (!type) return kUnknownType;
  std::memset(place, 0, type->layout.size);
  ConstructAt(*type, static_cast<char*>(place));
  return 0;
}

// Keeps the record in the holder when the source can be assigned to it, even if their types
// differ, so the result need not have the source's type. CopyHolder empties the holder beforehand
// for that reason.
varnel::result_t RecordRegistry::Copy(cSerializable** holder, const cSerializable* source) const noexcept {
  if (!holder || !source) return varnel::kInvalidArgument;
  if (*holder) {
    const result_t r = AssignRecord(*holder, source);
    // These two results mean that the types do not fit. Another failure, such as lack of memory,
    // is returned with the old record still in the holder.
    if (r != varnel::kTypeMismatch && r != varnel::kNoCommonPart) return r;
    Destroy(*holder);
    *holder = nullptr;
  }
  const result_t r = Create(SerIdOf(source), holder);
  if (Failed(r)) return r;
  // If this fails, the new record stays in the holder and the caller must still destroy it.
  return AssignRecord(*holder, source);
}

// Compares the table pointer with the registry's own tables and does not follow it, so a record
// with another table gives null instead of a wrong type.
const RecordRegistry::Type* RecordRegistry::OwnType(const cSerializable* record) const noexcept {
  if (!record) return nullptr;
  for (const Type* type : m_types)
    if (HeaderOf(record)->table == &type->table.ops) return type;
  return nullptr;
}

// A null record counts as done, and one with a table from elsewhere is refused untouched. The
// fields go before the block, because they are reached through it.
varnel::result_t RecordRegistry::Destroy(cSerializable* record) const noexcept {
  if (!record) return 0;
  const Type* type = OwnType(record);
  if (!type) return varnel::kInvalidArgument;
  DestroyAt(*type, reinterpret_cast<char*>(record));
  Heap::Process().Free(record);
  return 0;
}

}  // namespace refhost::legacy
