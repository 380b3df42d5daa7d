// The runtime's stream form of its records (records.h describes it).
#include "host/legacy/records.h"

#include <cstring>
#include <string>

#include "host/legacy/heap.h"
#include "host/legacy/legacy_text.h"
#include "host/legacy/record_types.h"

namespace refhost::legacy {

namespace {

using varnel::Failed;
using varnel::result_t;
using Type = RecordRegistry::Type;

constexpr std::uint32_t kStreamMagic = 0x31535256;  // "VRS1"
// Takes the place of a record id in the stream for a null holder, with nothing after it, so no
// record may have this id.
constexpr std::uint32_t kEmptyHolder = 0xFFFFFFFF;
// Holders within holders deeper than this are refused, so that no stream can exhaust the stack.
constexpr std::uint32_t kMaxDepth = 16;
// Every element of a vector of records, texts or holders takes at least one word in the stream.
constexpr std::uint32_t kMinElementBytes = 4;
constexpr result_t kBadStream = varnel::kInvalidArgument;
constexpr result_t kNotSupported = 0x80000042;

// The descriptor's factory pointer is the address of the first member of Type::Factory, so it can
// be cast back to reach the type stored behind it. Null means that the registry does not know the
// id.
const Type* TypeById(std::uint32_t serId) {
  const varnel::SerDescriptor* descriptor = RecordRegistry::Process().Descriptor(serId);
  return descriptor ? reinterpret_cast<const Type::Factory*>(descriptor->factory)->type : nullptr;
}

class Writer {
 public:
  explicit Writer(std::string& out) : m_out(out) {}

  // Writes the bytes between fields raw and lets Field encode the fields, so Reader::Body must
  // walk the same layout in the same order. For a text at 16 in a record of 32 bytes, bytes 8 to
  // 16 go out raw, then the text's length and characters, then 28 to 32 raw. The first 8 bytes
  // stay out because the table pointer means something in this process alone.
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
    // A null holder has been written by now, so the limit concerns occupied ones. The outermost
    // record is at depth 0: a holder in a body at depth 15 is still written, one at depth 16 is
    // refused.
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
    // The length counts 16-bit units, not bytes: a text of 3 units takes 4 + 6 = 10 bytes.
    Word(static_cast<std::uint32_t>(text.size()));
    Bytes(text.data(), static_cast<std::uint32_t>(text.size() * 2));
  }

  result_t Field(const Type& type, const FieldLayout& field, const char* at, std::uint32_t depth) {
    switch (field.kind) {
      case FieldKind::kText: Text(ViewOf(*reinterpret_cast<const WideStrData*>(at))); return 0;
      case FieldKind::kHolder:
      case FieldKind::kTypedHolder: return Held(*reinterpret_cast<cSerializable* const*>(at), depth);
      // A vector of plain values is led by its size in bytes, the vectors below by their number of
      // elements; Reader::Field makes the same distinction.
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
      // Nothing is written, yet Body moves its cursor past the field by FieldSize, so a record
      // read back keeps its default bytes here.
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
    // An empty buffer may be null, and memcpy must not be given a null pointer even for zero
    // bytes.
    if (count) std::memcpy(target, m_data, count);
    m_data += count;
    m_left -= count;
    return true;
  }
  bool Word(std::uint32_t& value) { return Bytes(&value, 4); }
  bool Text(std::u16string& text) {
    std::uint32_t length = 0;
    // The limit comes before the resize, so the length cannot ask for more memory than the stream
    // could fill, nor can length * 2 overflow. With 7 bytes left, 3 units pass and 4 are refused.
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
    // The new record goes straight into the holder, so if a later step fails, the record around it
    // owns and frees it.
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
        // The size must fit what is left and make whole elements: with elements of 4 bytes, 12
        // passes and 10 is refused.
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
        // Bounds the count by the stream before memory is taken: 40 bytes left allow at most 10
        // elements.
        if (!Word(count) || count > m_left / kMinElementBytes) return kBadStream;
        const std::uint32_t size = ElementSize(type, field);
        // Multiplied in 64 bits, since elements can be larger in memory than in the stream:
        // 0x1000000 elements of 0x200 bytes make 2^33, which would be 0 in 32 bits.
        const unsigned long long bytes = 1ull * count * size;
        if (bytes > 0x7FFFFFFF) return kBadStream;
        Vector& v = *reinterpret_cast<Vector*>(at);
        if (!Allocate(v, static_cast<std::uint32_t>(bytes))) return varnel::kOutOfMemory;
        for (std::uint32_t i = 0; i < count; ++i) {
          char* element = v.data + i * size;
          // Zero is the empty form of texts, holders and vectors, and the bytes of a new heap
          // block are not assumed to be zero.
          std::memset(element, 0, size);
          if (field.kind == FieldKind::kRecords) ConstructAt(*type.fieldTypes.at(field.offset), element);
          // Counted before it is read, so that DestroyElements also frees an element whose reading
          // fails halfway.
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
    // An empty text needs no block, but a default text already there must still be replaced by the
    // empty one.
    if (text.empty() && !target.data) return 0;
    return SetText(target, text) ? 0 : varnel::kOutOfMemory;
  }

  // The vector must be empty, as it is in a record just built, because an old block would be
  // overwritten without being freed. Zero bytes need no block and leave the pointer null.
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

// serId picks the level to write: a record of a derived type is accepted, and just the fields in
// serId's layout go out. A null buffer asks for the size alone, and outSize is also set when the
// buffer is too small, so a caller can ask, allocate and call again.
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

// Reads into a record of its own first, so a stream that is cut short or malformed leaves *out as
// it was. *out must be set before the call: null receives the new record, anything else is taken
// as a record to copy into.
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
  // Bytes after the record are accepted, and outUsed tells the caller where they begin.
  if (outUsed) *outUsed = size - reader.Left();
  return 0;
}

}  // namespace refhost::legacy
