#pragma once
// The host serializer's one walk over a record by its descriptor: the fields in table order, each
// checked against the record, vectors through their helpers, record elements, and held records
// (yzo::anyptr) by their own descriptors. A form supplies only where a field, an element or a held
// record's body goes in its output, and how a value, a vector's count and a held record's type id
// are written or read (serializer_bytes.cpp, serializer_text.cpp, serializer_xml.cpp,
// serializer_json.cpp).
//
// A writing form has a Node type (where a record's fields, a value or a vector's elements go) and:
//   Node Field(Node record, const SerFieldDescriptor&)       where a field goes
//   void Unsigned(Node, std::uint64_t, unsigned bytes), Bool(Node, bool), Signed(Node, std::int64_t),
//        Text(Node, std::u16string_view)                     a value
//   Node Vector(Node, const VectorInfo&, std::uint32_t count) a vector's start: where its elements go
//   Node Item(Node elements, const VectorInfo&)               where the next element goes
//   void HeldType(Node, std::uint32_t typeId)                 a held record's type id (0: empty)
//   Node HeldBody(Node, const SerObjDescriptor&)              where the held record's fields go
//   void ByteText(Node, std::string_view hex)                 with kByteText: a byte vector's digits
// A reading form answers the same questions: Field, Unsigned(Node, bytes), Bool, Signed, Text,
// Items(Node, const VectorInfo&) (the elements: size() and operator[] giving their nodes),
// HeldType(Node), HeldBody, ByteText(Node) (the digits), and EnterRecord(Node) (refuses a node
// that cannot hold fields). Either direction may refuse field names (Name), have no form for held
// records (kHeldRecords false: 0x80000042) or write byte vectors as one text (kByteText);
// FormDefaults says what a form does not.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "host/framework/failure_injection.h"
#include "host/framework/serializer.h"
#include "yzo/anyptr.h"
#include "yzo/serialization.h"
#include "yzo/types/basic_string.h"

namespace refhost::record_walk {

using yzo::result_t;
using yzo::SerFieldDescriptor;
using yzo::SerObjDescriptor;
using WideString = yzo::types::basic_string_t<char16_t>;

constexpr result_t kInvalidType = 0x8000005d;
// Deepest nesting of record elements and held records that the walk follows.
constexpr unsigned kMaxRecordDepth = 16;

// Ends a walk with a result; Run turns it back into that result.
struct WalkFailure {
  result_t code;
};
[[noreturn]] void Fail(result_t code);
void Check(result_t r);
void Require(bool ok);

template <class Walk>
result_t Guarded(Walk& walk) noexcept {
  try {
    walk();
    return yzo::eOk;
  } catch (const WalkFailure& e) {
    return e.code;
  } catch (const std::bad_alloc&) {
    return yzo::eOutOfMemory;
  } catch (const std::length_error&) {
    return yzo::eOutOfMemory;
  }
}

// One operation of the serializer: the step's injected failure, then the arguments, then the
// walk, whose failure (or running out of memory) is the result.
template <class Walk>
result_t Run(FailurePoint& step, bool argumentsValid, Walk&& walk) {
  if (const result_t failure = step.Check()) return failure;
  if (!argumentsValid) return yzo::eInvalidArgument;
  return Guarded(walk);
}

inline bool IsVector(const SerFieldDescriptor& field) noexcept { return (field.flags & yzo::eSerFlagVector) != 0; }
inline bool IsHeldRecord(const SerFieldDescriptor& field) noexcept { return field.type == yzo::eSerAnyPtr; }

// A descriptor has its field table and its operations.
void CheckRecord(const SerObjDescriptor& descriptor);
// A field lies inside its record and has the size of its type.
void CheckField(const SerFieldDescriptor& field, const SerObjDescriptor& record);

template <class Visit>
void ForEachField(const SerObjDescriptor& descriptor, Visit&& visit) {
  CheckRecord(descriptor);
  for (const SerFieldDescriptor* field = descriptor.fields; !yzo::IsSerFieldTableEnd(*field); ++field) {
    CheckField(*field, descriptor);
    visit(*field);
  }
}

// What a vector field holds, as its helper tells it.
struct VectorInfo {
  yzo::SerVectorHelper* helper;
  const SerObjDescriptor* element;  // null: values of the field's type code
  std::uint32_t code;

  bool HoldsBytes() const noexcept { return !element && code == yzo::eSerByte; }
};
VectorInfo DescribeVector(const SerFieldDescriptor& field);
std::uint32_t VectorSize(const VectorInfo& info, const void* vector);
std::uint8_t* VectorElement(const VectorInfo& info, const void* vector, std::uint32_t index);

template <class T>
T Load(const std::uint8_t* p) noexcept {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}
template <class T>
void Store(std::uint8_t* p, T value) noexcept {
  std::memcpy(p, &value, sizeof(T));
}

inline const yzo::anyptr& HeldAt(const std::uint8_t* p) noexcept { return *reinterpret_cast<const yzo::anyptr*>(p); }
// A held record's descriptor as its holder has it, complete.
const SerObjDescriptor& HeldDescriptor(const yzo::anyptr& holder);
// The descriptor of a held record's type id through the serializer's lookup.
const SerObjDescriptor& LookUpHeld(const Serializer::DescriptorLookup& lookup, std::uint32_t typeId);
void ResetHeld(std::uint8_t* holder) noexcept;

// A default record of a descriptor's type in a block of the host's own; destroyed with the guard.
class FreshRecord {
 public:
  explicit FreshRecord(const SerObjDescriptor& descriptor);
  FreshRecord(const FreshRecord&) = delete;
  FreshRecord& operator=(const FreshRecord&) = delete;
  ~FreshRecord();

  std::uint8_t* get() noexcept { return reinterpret_cast<std::uint8_t*>(m_block.get()); }
  void MoveInto(void* target);

 private:
  const SerObjDescriptor& m_descriptor;
  std::unique_ptr<std::uint64_t[]> m_block;
};

// A default record of a held type in a block of the holder's allocator: read into, then handed to
// the holder, or destroyed and freed with the guard.
class HeldRecord {
 public:
  HeldRecord(const SerObjDescriptor& descriptor, const yzo::anyptr& holder);
  HeldRecord(const HeldRecord&) = delete;
  HeldRecord& operator=(const HeldRecord&) = delete;
  ~HeldRecord();

  std::uint8_t* get() noexcept { return m_block; }
  void MoveInto(std::uint8_t* holder) noexcept;

 private:
  const SerObjDescriptor& m_descriptor;
  yzo::abi_v1_allocator m_allocator;
  std::uint8_t* m_block = nullptr;
};

// Text helpers of the forms.
constexpr char kHexDigits[] = "0123456789ABCDEF";

template <class Char>
constexpr char32_t CodeUnit(Char c) noexcept {
  return static_cast<std::make_unsigned_t<Char>>(c);
}
constexpr bool IsDigit(char32_t c) noexcept { return c >= '0' && c <= '9'; }
constexpr int HexValue(char32_t c) noexcept {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}
// The largest value of an unsigned number of that many bytes.
constexpr std::uint64_t MaxUnsigned(unsigned bytes) noexcept {
  return bytes >= 8 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << (8 * bytes)) - 1;
}

// value as that many upper-case hexadecimal digits.
template <class Char>
void AppendHex(std::basic_string<Char>& out, std::uint32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += static_cast<Char>(kHexDigits[(value >> shift) & 0xF]);
}

// Decimal digits, at most max.
template <class Char>
std::uint64_t ParseUnsigned(std::basic_string_view<Char> text, std::uint64_t max) {
  Require(!text.empty());
  std::uint64_t value = 0;
  for (Char c : text) {
    const char32_t unit = CodeUnit(c);
    Require(IsDigit(unit));
    const auto digit = static_cast<unsigned>(unit - '0');
    Require(value <= (max - digit) / 10);
    value = value * 10 + digit;
  }
  return value;
}

// Decimal digits after an optional '-'.
template <class Char>
std::int64_t ParseSigned(std::basic_string_view<Char> text) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
  if (!text.empty() && text[0] == static_cast<Char>('-')) {
    const std::uint64_t magnitude = ParseUnsigned(text.substr(1), kMax + 1);
    return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
  }
  return static_cast<std::int64_t>(ParseUnsigned(text, kMax));
}

// What a form has unless it says otherwise.
struct FormDefaults {
  // Held records have a form, byte vectors have none of their own.
  static constexpr bool kHeldRecords = true;
  static constexpr bool kByteText = false;
  // Every field name can be written.
  static void Name(const char*) noexcept {}
  // Reading: every node can hold a record's fields.
  template <class Node>
  static void EnterRecord(const Node&) noexcept {}
};

template <class Form>
class RecordWriter {
 public:
  using Node = typename Form::Node;

  explicit RecordWriter(Form& form) noexcept : m_form(form) {}

  // The fields of a record, into node.
  void Record(const SerObjDescriptor& descriptor, Node node, const std::uint8_t* record, unsigned depth) {
    Require(depth < kMaxRecordDepth);
    ForEachField(descriptor, [&](const SerFieldDescriptor& field) {
      m_form.Name(field.name);
      if constexpr (!Form::kHeldRecords) {
        if (IsHeldRecord(field)) Fail(yzo::eNotSupported);
      }
      Node at = m_form.Field(node, field);
      const std::uint8_t* p = record + field.offset;
      if constexpr (Form::kHeldRecords) {
        if (IsHeldRecord(field)) return Held(at, HeldAt(p), depth);
      }
      if (!IsVector(field)) return Value(at, field.type, p);
      Vector(at, DescribeVector(field), p, depth);
    });
  }

 private:
  void Vector(Node at, const VectorInfo& info, const std::uint8_t* vector, unsigned depth) {
    const std::uint32_t count = VectorSize(info, vector);
    if constexpr (Form::kByteText) {
      if (info.HoldsBytes()) {
        std::string hex;
        for (std::uint32_t i = 0; i < count; ++i) AppendHex(hex, *VectorElement(info, vector, i), 2);
        return m_form.ByteText(at, hex);
      }
    }
    Node elements = m_form.Vector(at, info, count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* element = VectorElement(info, vector, i);
      Node item = m_form.Item(elements, info);
      if (info.element)
        Record(*info.element, item, element, depth + 1);
      else
        Value(item, info.code, element);
    }
  }

  void Held(Node at, const yzo::anyptr& holder, unsigned depth) {
    if (holder.empty()) return m_form.HeldType(at, 0);
    const SerObjDescriptor& descriptor = HeldDescriptor(holder);
    m_form.HeldType(at, descriptor.typeId);
    Record(descriptor, m_form.HeldBody(at, descriptor), static_cast<const std::uint8_t*>(holder.get()), depth + 1);
  }

  void Value(Node at, std::uint32_t code, const std::uint8_t* p) {
    switch (code) {
      case yzo::eSerByte: return m_form.Unsigned(at, *p, 1);
      case yzo::eSerBool: return m_form.Bool(at, *p != 0);
      case yzo::eSerUInt16: return m_form.Unsigned(at, Load<std::uint16_t>(p), 2);
      case yzo::eSerUInt32: return m_form.Unsigned(at, Load<std::uint32_t>(p), 4);
      case yzo::eSerUInt64: return m_form.Unsigned(at, Load<std::uint64_t>(p), 8);
      case yzo::eSerUtcTime: return m_form.Signed(at, Load<std::int64_t>(p));
      case yzo::eSerWideString: return m_form.Text(at, reinterpret_cast<const WideString*>(p)->view());
      default: Fail(yzo::eNotSupported);
    }
  }

  Form& m_form;
};

template <class Form>
class RecordReader {
 public:
  using Node = typename Form::Node;

  RecordReader(Form& form, const Serializer::DescriptorLookup& lookup) noexcept : m_form(form), m_lookup(lookup) {}

  // The fields of a record, from node into a default record.
  void Record(const SerObjDescriptor& descriptor, Node node, std::uint8_t* record, unsigned depth) {
    Require(depth < kMaxRecordDepth);
    m_form.EnterRecord(node);
    ForEachField(descriptor, [&](const SerFieldDescriptor& field) {
      m_form.Name(field.name);
      if constexpr (!Form::kHeldRecords) {
        if (IsHeldRecord(field)) Fail(yzo::eNotSupported);
      }
      Node at = m_form.Field(node, field);
      std::uint8_t* p = record + field.offset;
      if constexpr (Form::kHeldRecords) {
        if (IsHeldRecord(field)) return Held(at, p, depth);
      }
      if (!IsVector(field)) return Value(at, field.type, p);
      Vector(at, DescribeVector(field), p, depth);
    });
  }

 private:
  void Vector(Node at, const VectorInfo& info, std::uint8_t* vector, unsigned depth) {
    if constexpr (Form::kByteText) {
      if (info.HoldsBytes()) return Bytes(m_form.ByteText(at), info, vector);
    }
    decltype(auto) items = m_form.Items(at, info);
    const auto count = static_cast<std::uint32_t>(items.size());
    Check(info.helper->Resize(vector, count));
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint8_t* element = VectorElement(info, vector, i);
      if (info.element)
        Record(*info.element, items[i], element, depth + 1);
      else
        Value(items[i], info.code, element);
    }
  }

  // A byte vector from two hexadecimal digits per byte.
  template <class Hex>
  static void Bytes(const Hex& hex, const VectorInfo& info, std::uint8_t* vector) {
    Require(hex.size() % 2 == 0);
    const auto count = static_cast<std::uint32_t>(hex.size() / 2);
    Check(info.helper->Resize(vector, count));
    for (std::uint32_t i = 0; i < count; ++i) {
      const int high = HexValue(CodeUnit(hex[2 * i])), low = HexValue(CodeUnit(hex[2 * i + 1]));
      Require(high >= 0 && low >= 0);
      *VectorElement(info, vector, i) = static_cast<std::uint8_t>(high * 16 + low);
    }
  }

  void Held(Node at, std::uint8_t* holder, unsigned depth) {
    const std::uint32_t typeId = m_form.HeldType(at);
    if (typeId == 0) return ResetHeld(holder);
    const SerObjDescriptor& descriptor = LookUpHeld(m_lookup, typeId);
    Node body = m_form.HeldBody(at, descriptor);
    HeldRecord held(descriptor, HeldAt(holder));
    Record(descriptor, body, held.get(), depth + 1);
    held.MoveInto(holder);
  }

  void Value(Node at, std::uint32_t code, std::uint8_t* p) {
    switch (code) {
      case yzo::eSerByte: *p = static_cast<std::uint8_t>(m_form.Unsigned(at, 1)); break;
      case yzo::eSerBool: Store(p, m_form.Bool(at)); break;
      case yzo::eSerUInt16: Store(p, static_cast<std::uint16_t>(m_form.Unsigned(at, 2))); break;
      case yzo::eSerUInt32: Store(p, static_cast<std::uint32_t>(m_form.Unsigned(at, 4))); break;
      case yzo::eSerUInt64: Store(p, m_form.Unsigned(at, 8)); break;
      case yzo::eSerUtcTime: Store(p, m_form.Signed(at)); break;
      case yzo::eSerWideString: {
        const std::u16string text = m_form.Text(at);
        reinterpret_cast<WideString*>(p)->assign(text.data(), static_cast<std::uint32_t>(text.size()));
        break;
      }
      default: Fail(yzo::eNotSupported);
    }
  }

  Form& m_form;
  const Serializer::DescriptorLookup& m_lookup;
};

// The stream forms (bytes and compact text) have nowhere but the next position to put anything.
struct Stream {};

// A stream form's writing: the type id, then every value in walk order, a vector as its count
// then its elements, a held record as its type id (0: empty) then its fields. Derived writes the
// values.
template <class Derived>
class StreamWriting : public FormDefaults {
 public:
  using Node = Stream;

  void Write(const SerObjDescriptor& descriptor, const void* record) {
    self().Unsigned({}, descriptor.typeId, 4);
    RecordWriter<Derived>(self()).Record(descriptor, {}, static_cast<const std::uint8_t*>(record), 0);
  }

  static Node Field(Node, const SerFieldDescriptor&) noexcept { return {}; }
  Node Vector(Node, const VectorInfo&, std::uint32_t count) {
    self().Unsigned({}, count, 4);
    return {};
  }
  static Node Item(Node, const VectorInfo&) noexcept { return {}; }
  void HeldType(Node, std::uint32_t typeId) { self().Unsigned({}, typeId, 4); }
  static Node HeldBody(Node, const SerObjDescriptor&) noexcept { return {}; }

 private:
  Derived& self() noexcept { return static_cast<Derived&>(*this); }
};

// A stream form's reading, in the same order; the whole input is one record. Derived reads the
// values and says how much input is left.
template <class Derived>
class StreamReading : public FormDefaults {
 public:
  using Node = Stream;
  // A vector's elements: so many, all at the next position.
  struct Elements {
    std::uint32_t count;
    std::size_t size() const noexcept { return count; }
    Node operator[](std::size_t) const noexcept { return {}; }
  };

  void Read(const Serializer::DescriptorLookup& lookup, const SerObjDescriptor& descriptor, void* record) {
    if (self().Unsigned({}, 4) != descriptor.typeId) Fail(kInvalidType);
    FreshRecord fresh(descriptor);
    RecordReader<Derived>(self(), lookup).Record(descriptor, {}, fresh.get(), 0);
    Require(self().Remaining() == 0);
    fresh.MoveInto(record);
  }

  static Node Field(Node, const SerFieldDescriptor&) noexcept { return {}; }
  Elements Items(Node, const VectorInfo&) {
    const auto count = static_cast<std::uint32_t>(self().Unsigned({}, 4));
    // Every element takes at least one unit of input: a larger count cannot be true.
    Require(count <= self().Remaining());
    return {count};
  }
  std::uint32_t HeldType(Node) { return static_cast<std::uint32_t>(self().Unsigned({}, 4)); }
  static Node HeldBody(Node, const SerObjDescriptor&) noexcept { return {}; }

 private:
  Derived& self() noexcept { return static_cast<Derived&>(*this); }
};

}  // namespace refhost::record_walk
