/*
 * Turns a record into bytes, XML, JSON or compact '|' text and back, guided by its descriptor's
 * field table. Each public operation checks its failure point and arguments, then runs a walk
 * inside Guarded; helpers stop the walk by throwing WalkFailure, which Guarded turns into a result
 * code. The formats share ForEachField and DescribeVector, which check a field's layout before its
 * memory is used. Reading fills a FreshRecord and moves it into the caller's record as the last
 * step, and writing swaps the finished output in last, so a walk that fails earlier leaves the
 * caller's data as it was.
 */
#include "host/framework/serializer.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include <windows.h>

#include <nlohmann/json.hpp>

#include "pugixml.hpp"
#include "yzo/anyptr.h"
#include "yzo/text.h"
#include "yzo/types/basic_string.h"

namespace refhost {

namespace {

using yzo::result_t;
using yzo::SerFieldDescriptor;
using yzo::SerObjDescriptor;
using WideString = yzo::types::basic_string_t<char16_t>;

// Answered when the input names another type than the given descriptor, or holds a record whose
// type id the lookup cannot resolve. Malformed input gets eInvalidArgument instead.
constexpr result_t kInvalidType = 0x8000005d;
// Deepest nesting of record vectors, and of XML elements, that the serializer follows.
constexpr unsigned kMaxRecordDepth = 16;
constexpr unsigned kMaxXmlDepth = 64;
constexpr char kItemName[] = "item";
constexpr char kHeldTypeName[] = "type";

// Ends a walk with a result; the public operations turn it back into that result.
struct WalkFailure {
  result_t code;
};
// Being [[noreturn]], it can end the default case of a function that returns a value, such as
// ValueSize, without a return statement.
[[noreturn]] void Fail(result_t code) { throw WalkFailure{code}; }
// Passes a vector helper's own failure code on unchanged, where Require answers eInvalidArgument
// for whatever rule was broken.
void Check(result_t r) {
  if (yzo::Failed(r)) Fail(r);
}
void Require(bool ok) {
  if (!ok) Fail(yzo::eInvalidArgument);
}

// An exception type not caught below would leave a noexcept function and end the process. A walk
// that calls code with exceptions of its own must turn them into Fail first, as FromJson does for
// the parser.
template <class F>
result_t Guarded(F&& walk) noexcept {
  try {
    walk();
    return yzo::eOk;
  } catch (const WalkFailure& e) {
    return e.code;
  } catch (const std::bad_alloc&) {
    return yzo::eOutOfMemory;
  } catch (const std::length_error&) {
    // A string or vector asked to grow past its maximum size throws length_error; callers see that
    // as memory running out.
    return yzo::eOutOfMemory;
  }
}

// The size of a value of a type code in a record.
std::uint32_t ValueSize(std::uint32_t code) {
  // These are sizes in the record's memory, not in an encoded form: a wide string counts as its
  // string object, however long its text is. CheckField compares plain fields with them, so an
  // unknown code ends in eNotSupported before the field is read or written.
  switch (code) {
    case yzo::eSerByte:
    case yzo::eSerBool: return 1;
    case yzo::eSerUInt16: return 2;
    case yzo::eSerUInt32: return 4;
    case yzo::eSerUtcTime:
    case yzo::eSerUInt64: return 8;
    case yzo::eSerWideString: return sizeof(WideString);
    case yzo::eSerAnyPtr: return sizeof(yzo::anyptr);
    default: Fail(yzo::eNotSupported);
  }
}

bool IsVector(const SerFieldDescriptor& field) noexcept { return (field.flags & yzo::eSerFlagVector) != 0; }

// A walk needs the field table, and building, moving or destroying a record needs impl. Both are
// required even for writing, which only walks.
void CheckRecord(const SerObjDescriptor& descriptor) { Require(descriptor.fields && descriptor.impl); }

// A field lies inside its record and has the size of its type.
void CheckField(const SerFieldDescriptor& field, const SerObjDescriptor& record) {
  // The offset is tested first so that the subtraction cannot wrap. In a record of 24 bytes, a
  // field at offset 20 with size 8 is refused, because only 24 - 20 = 4 bytes are left.
  Require(field.offset <= record.size && field.size <= record.size - field.offset);
  // The byte vector's size stands for vectors of whatever element type. What the elements really
  // are is checked later, in DescribeVector.
  if (IsVector(field))
    Require(field.size == sizeof(yzo::types::vector_t<std::uint8_t>) && field.vectorHelper);
  else
    Require(field.size == ValueSize(field.type));
}

// What a vector field holds, as its helper tells it.
struct VectorInfo {
  yzo::SerVectorHelper* helper;
  const SerObjDescriptor* element;  // null: values of the field's type code
  // When element is set this holds the element record's type id, which may equal some value's type
  // code. Test element before comparing code.
  std::uint32_t code;
};

VectorInfo DescribeVector(const SerFieldDescriptor& field) {
  VectorInfo info{field.vectorHelper, nullptr, field.type};
  std::uint32_t elementSize = 0;
  Check(info.helper->ElementSize(&elementSize));
  if (field.flags & yzo::eSerFlagRecordElements) {
    // For record elements the field's type is the element's type id. Id and size must agree with
    // the helper's descriptor, because the walk applies that descriptor's offsets inside each
    // element.
    Check(info.helper->ElementDescriptor(&info.element));
    Require(info.element && info.element->typeId == field.type && info.element->size == elementSize);
  } else {
    // A vector declared with eSerUInt32 needs a helper that reports 4-byte elements; with any
    // other size, Load and Store would touch the wrong bytes.
    Require(ValueSize(field.type) == elementSize);
  }
  return info;
}

// Fields are visited in table order. Bytes and compact text carry no field names, so for them this
// order is the format: moving a field in the table makes older data unreadable or misread. XML and
// JSON find fields by name.
template <class Visit>
void ForEachField(const SerObjDescriptor& descriptor, Visit visit) {
  CheckRecord(descriptor);
  for (const SerFieldDescriptor* field = descriptor.fields; !yzo::IsSerFieldTableEnd(*field); ++field) {
    CheckField(*field, descriptor);
    visit(*field);
  }
}

std::uint32_t VectorSize(const VectorInfo& info, const void* vector) {
  std::uint32_t count = 0;
  Check(info.helper->Size(vector, &count));
  return count;
}

// The helper's Element takes a mutable vector, so the const is cast away for the writers too; they
// only read through the pointer they get.
std::uint8_t* VectorElement(const VectorInfo& info, const void* vector, std::uint32_t index) {
  void* element = nullptr;
  Check(info.helper->Element(const_cast<void*>(vector), index, &element));
  Require(element != nullptr);
  return static_cast<std::uint8_t*>(element);
}

// Copying with memcpy makes no demand on the alignment of p and breaks no aliasing rule, which a
// cast to T* could.
template <class T>
T Load(const std::uint8_t* p) noexcept {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}
// Writes sizeof(T) bytes, so T must match the field exactly. Callers cast narrow values back
// first: an expression on uint16_t operands has type int and would overwrite two bytes beyond the
// field.
template <class T>
void Store(std::uint8_t* p, T value) noexcept {
  std::memcpy(p, &value, sizeof(T));
}

// A default record of a descriptor's type in a block of the host's own; destroyed with the guard.
class FreshRecord {
 public:
  // The block is made of 64-bit words to give the record 8-byte alignment. A size of 20 gives 20 /
  // 8 + 1 = 3 words, 24 bytes; a size of zero still gets one word.
  explicit FreshRecord(const SerObjDescriptor& descriptor)
      : m_descriptor(descriptor), m_block(new std::uint64_t[descriptor.size / 8 + 1]) {
    CheckRecord(descriptor);
    // If this throws, the destructor does not run and unique_ptr frees the bare block, so Destroy
    // meets only records that were constructed.
    Check(m_descriptor.impl->Construct(m_block.get(), nullptr));
  }
  FreshRecord(const FreshRecord&) = delete;
  FreshRecord& operator=(const FreshRecord&) = delete;
  // Runs after MoveInto as well: the moved-from record still has to be destroyed before its block
  // is freed.
  ~FreshRecord() { m_descriptor.impl->Destroy(m_block.get()); }

  std::uint8_t* get() noexcept { return reinterpret_cast<std::uint8_t*>(m_block.get()); }
  void MoveInto(void* target) { Require(m_descriptor.impl->Move(m_block.get(), target)); }

 private:
  const SerObjDescriptor& m_descriptor;
  std::unique_ptr<std::uint64_t[]> m_block;
};

bool IsHeldRecord(const SerFieldDescriptor& field) noexcept { return field.type == yzo::eSerAnyPtr; }

const yzo::anyptr& HeldAt(const std::uint8_t* p) noexcept { return *reinterpret_cast<const yzo::anyptr*>(p); }

// A held record's descriptor as its holder has it, complete.
const SerObjDescriptor& HeldDescriptor(const yzo::anyptr& holder) {
  // A holder that is not empty must bring its own descriptor. Writers take it from here and do not
  // use the lookup, so an unregistered type can be written but not read back.
  Require(holder.descriptor() != nullptr);
  CheckRecord(*holder.descriptor());
  return *holder.descriptor();
}

// The descriptor of a held record's type id through the serializer's lookup.
const SerObjDescriptor& LookUpHeld(const Serializer::DescriptorLookup& lookup, std::uint32_t typeId) {
  // A missing lookup, an unknown id and a descriptor that carries a different id all end in
  // kInvalidType.
  const SerObjDescriptor* descriptor = lookup ? lookup(typeId) : nullptr;
  if (!descriptor || descriptor->typeId != typeId) Fail(kInvalidType);
  CheckRecord(*descriptor);
  return *descriptor;
}

// A default record of a held type in a block of the holder's allocator: read into, then handed to
// the holder, or destroyed and freed with the guard.
class HeldRecord {
 public:
  HeldRecord(const SerObjDescriptor& descriptor, const yzo::anyptr& holder)
      : m_descriptor(descriptor), m_allocator(holder.get_allocator()) {
    // The block comes from the holder's allocator because MoveInto hands block and allocator on
    // together; a block from elsewhere could not be given back to it.
    m_block = static_cast<std::uint8_t*>(descriptor.impl->Create(nullptr, m_allocator.get()));
    if (!m_block) throw std::bad_alloc();
  }
  HeldRecord(const HeldRecord&) = delete;
  HeldRecord& operator=(const HeldRecord&) = delete;
  ~HeldRecord() {
    // Null after MoveInto: the record then belongs to the holder and must not be destroyed here.
    if (!m_block) return;
    m_descriptor.impl->Destroy(m_block);
    m_allocator.deallocate(m_block);
  }

  std::uint8_t* get() noexcept { return m_block; }
  void MoveInto(std::uint8_t* holder) noexcept {
    // The exchange gives up ownership in the same step that passes the block on, so the record has
    // one owner throughout.
    yzo::anyptr held(std::exchange(m_block, nullptr), &m_descriptor, m_allocator);
    *reinterpret_cast<yzo::anyptr*>(holder) = std::move(held);
  }

 private:
  const SerObjDescriptor& m_descriptor;
  yzo::abi_v1_allocator m_allocator;
  std::uint8_t* m_block = nullptr;
};

void ResetHeld(std::uint8_t* holder) noexcept { reinterpret_cast<yzo::anyptr*>(holder)->reset(); }

// ---- bytes ----

class ByteWriter {
 public:
  explicit ByteWriter(std::vector<std::uint8_t>& out) noexcept : m_out(out) {}

  void U32(std::uint32_t value) {
    // Low byte first, whatever the machine's own order: 0x0A0B0C0D is written as 0D 0C 0B 0A.
    for (int i = 0; i < 4; ++i) m_out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void U64(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) m_out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }

  void Record(const SerObjDescriptor& descriptor, const std::uint8_t* record, unsigned depth) {
    // The top record has depth 0 and each vector element record or held record adds one, so 16
    // levels pass and the next is refused. This also stops a record that holds itself through a
    // chain of holders.
    Require(depth < kMaxRecordDepth);
    ForEachField(descriptor, [&](const SerFieldDescriptor& field) {
      const std::uint8_t* p = record + field.offset;
      if (IsHeldRecord(field)) return Held(HeldAt(p), depth);
      if (!IsVector(field)) return Value(field.type, p);
      const VectorInfo info = DescribeVector(field);
      const std::uint32_t count = VectorSize(info, p);
      // The count goes first and the elements follow without separators: a vector of the UInt16
      // values 1 and 2 becomes 02 00 00 00 01 00 02 00.
      U32(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* element = VectorElement(info, p, i);
        if (info.element)
          Record(*info.element, element, depth + 1);
        else
          Value(info.code, element);
      }
    });
  }

 private:
  void Held(const yzo::anyptr& holder, unsigned depth) {
    // A zero in place of the type id marks an empty holder, and nothing follows it. The readers
    // rely on this, so zero cannot serve as the id of a held type.
    if (holder.empty()) return U32(0);
    const SerObjDescriptor& descriptor = HeldDescriptor(holder);
    U32(descriptor.typeId);
    Record(descriptor, static_cast<const std::uint8_t*>(holder.get()), depth + 1);
  }

  void Value(std::uint32_t code, const std::uint8_t* p) {
    switch (code) {
      case yzo::eSerByte: m_out.push_back(*p); break;
      // Any nonzero byte is written as 1, since the reader refuses bool bytes above 1.
      case yzo::eSerBool: m_out.push_back(*p ? 1 : 0); break;
      case yzo::eSerUInt16:
        // The bytes go out in memory order, low byte first on this target, which is how ByteReader
        // joins them again.
        m_out.push_back(p[0]);
        m_out.push_back(p[1]);
        break;
      case yzo::eSerUInt32: U32(Load<std::uint32_t>(p)); break;
      case yzo::eSerUtcTime:
      case yzo::eSerUInt64: U64(Load<std::uint64_t>(p)); break;
      case yzo::eSerWideString: {
        const auto& text = *reinterpret_cast<const WideString*>(p);
        // The count is in UTF-16 units, not bytes: "Hi" becomes 02 00 00 00 48 00 69 00.
        // Surrogates pass as plain units, so broken pairs survive this form.
        U32(text.size());
        for (char16_t unit : text) {
          m_out.push_back(static_cast<std::uint8_t>(unit));
          m_out.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        break;
      }
      default: Fail(yzo::eNotSupported);
    }
  }

  std::vector<std::uint8_t>& m_out;
};

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size, const Serializer::DescriptorLookup& lookup) noexcept
      : m_next(data), m_end(data + size), m_lookup(lookup) {}

  bool AtEnd() const noexcept { return m_next == m_end; }
  std::size_t Remaining() const noexcept { return static_cast<std::size_t>(m_end - m_next); }

  std::uint8_t U8() {
    // What is left is tested before m_next moves, so truncated input ends in eInvalidArgument and
    // not in a read past the end.
    Require(Remaining() >= 1);
    return *m_next++;
  }
  std::uint32_t U32() {
    Require(Remaining() >= 4);
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t(*m_next++) << (8 * i);
    return value;
  }
  std::uint64_t U64() {
    Require(Remaining() >= 8);
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= std::uint64_t(*m_next++) << (8 * i);
    return value;
  }

  void Record(const SerObjDescriptor& descriptor, std::uint8_t* record, unsigned depth) {
    Require(depth < kMaxRecordDepth);
    ForEachField(descriptor, [&](const SerFieldDescriptor& field) {
      std::uint8_t* p = record + field.offset;
      if (IsHeldRecord(field)) return Held(p, depth);
      if (!IsVector(field)) return Value(field.type, p);
      const VectorInfo info = DescribeVector(field);
      const std::uint32_t count = U32();
      // Every element takes at least one byte: a larger count cannot be true.
      Require(count <= Remaining());
      // The elements must exist before they can be read into. The bound above keeps a damaged
      // count from asking for a huge vector: with 10 bytes left, a count of 11 is refused before
      // memory is requested.
      Check(info.helper->Resize(p, count));
      for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* element = VectorElement(info, p, i);
        if (info.element)
          Record(*info.element, element, depth + 1);
        else
          Value(info.code, element);
      }
    });
  }

 private:
  void Held(std::uint8_t* holder, unsigned depth) {
    const std::uint32_t typeId = U32();
    if (typeId == 0) return ResetHeld(holder);
    const SerObjDescriptor& descriptor = LookUpHeld(m_lookup, typeId);
    // The held record is read in a block of its own. If one of its fields fails, the guard
    // destroys it and the holder keeps what it had.
    HeldRecord held(descriptor, HeldAt(holder));
    Record(descriptor, held.get(), depth + 1);
    held.MoveInto(holder);
  }

  void Value(std::uint32_t code, std::uint8_t* p) {
    switch (code) {
      case yzo::eSerByte: *p = U8(); break;
      case yzo::eSerUInt16: {
        // The low byte is read in a statement of its own, because the operands of | have no fixed
        // order of evaluation and two U8 calls in one expression could swap the bytes.
        const std::uint8_t low = U8();
        Store(p, static_cast<std::uint16_t>(low | (U8() << 8)));
        break;
      }
      case yzo::eSerBool: {
        const std::uint8_t value = U8();
        Require(value <= 1);
        Store(p, value == 1);
        break;
      }
      case yzo::eSerUInt32: Store(p, U32()); break;
      case yzo::eSerUtcTime:
      case yzo::eSerUInt64: Store(p, U64()); break;
      case yzo::eSerWideString: {
        const std::uint32_t count = U32();
        // Dividing what is left avoids the overflow of doubling count: 0x80000000 * 2 is 0 in 32
        // bits and would pass. It also covers the unchecked reads in the loop below.
        Require(count <= Remaining() / 2);
        std::u16string units(count, u'\0');
        for (char16_t& unit : units) {
          unit = static_cast<char16_t>(m_next[0] | (m_next[1] << 8));
          m_next += 2;
        }
        reinterpret_cast<WideString*>(p)->assign(units.data(), count);
        break;
      }
      default: Fail(yzo::eNotSupported);
    }
  }

  const std::uint8_t* m_next;
  const std::uint8_t* m_end;
  const Serializer::DescriptorLookup& m_lookup;
};

// ---- XML, through pugixml ----

// pugixml's text is wchar_t, which holds UTF-16 units on this target.
static_assert(sizeof(pugi::char_t) == sizeof(char16_t));
using XmlText = std::basic_string<pugi::char_t>;

bool IsAsciiLetter(char32_t c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char32_t c) noexcept { return c >= '0' && c <= '9'; }
// ASCII only, so that names can be compared and widened unit by unit without decoding.
bool IsNameChar(char32_t c) noexcept { return IsAsciiLetter(c) || IsDigit(c) || c == '_' || c == '-' || c == '.'; }
bool IsSpace(char32_t c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Descriptor names become element names: a letter or '_', then letters, digits, '_', '-', '.'.
void RequireXmlName(const char* name) {
  // A null or empty name fails here as well: the first character of an empty one is the
  // terminating zero, neither letter nor '_'.
  Require(name && (IsAsciiLetter(static_cast<unsigned char>(name[0])) || name[0] == '_'));
  for (const char* c = name; *c; ++c) Require(IsNameChar(static_cast<unsigned char>(*c)));
}

// Stops at the first difference, so a shorter element name ends the loop at its own zero and is
// not read past. The last test refuses a longer one: "items" does not match "item".
bool NameIs(const pugi::char_t* element, const char* name) noexcept {
  std::size_t i = 0;
  for (; name[i]; ++i)
    if (element[i] != static_cast<unsigned char>(name[i])) return false;
  return element[i] == 0;
}

XmlText Ascii(std::string_view text) {
  XmlText wide;
  // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended into a unit
  // such as 0xFF80.
  for (char c : text) wide += static_cast<pugi::char_t>(static_cast<unsigned char>(c));
  return wide;
}

// Lower-case digits are read too, although the writers here produce upper case only. The -1 for
// anything else is what callers test.
int HexValue(char32_t c) noexcept {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::uint64_t ParseUnsigned(std::u16string_view text, std::uint64_t max) {
  Require(!text.empty());
  std::uint64_t value = 0;
  for (char16_t c : text) {
    Require(IsDigit(c));
    const unsigned digit = c - u'0';
    // Tests before multiplying, so value cannot overflow even for the largest 64-bit maximum. With
    // max 255 and "256": at digit 6 value is 25 and (255 - 6) / 10 is 24, so it is refused; for
    // "255" the limit is 25 and it passes.
    Require(value <= (max - digit) / 10);
    value = value * 10 + digit;
  }
  return value;
}

std::int64_t ParseSigned(std::u16string_view text) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
  if (!text.empty() && text[0] == u'-') {
    // The negative side reaches one further than the positive. That last magnitude,
    // 9223372036854775808, does not fit int64_t before it is negated, so the minimum is returned
    // directly.
    const std::uint64_t magnitude = ParseUnsigned(text.substr(1), kMax + 1);
    return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
  }
  return static_cast<std::int64_t>(ParseUnsigned(text, kMax));
}

// A string's element text: '&', '<' and '>' as entity references, units below 0x20 and
// surrogates as &#xHHHH;. pugixml saves it as it is (format_no_escapes): its own escaping would
// write control characters in decimal and surrogates bare.
XmlText EscapedText(std::u16string_view text) {
  XmlText out;
  for (char16_t c : text) {
    if (c == u'&') {
      out += PUGIXML_TEXT("&amp;");
    } else if (c == u'<') {
      out += PUGIXML_TEXT("&lt;");
    } else if (c == u'>') {
      out += PUGIXML_TEXT("&gt;");
    } else if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF)) {
      out += PUGIXML_TEXT("&#x");
      // Four hex digits from the highest down: a tab becomes &#x0009; and the unit 0xD83D becomes
      // &#xD83D;. A surrogate pair therefore takes two references, which DecodeText puts back as
      // two units.
      for (int shift = 12; shift >= 0; shift -= 4) out += static_cast<pugi::char_t>(kHexDigits[(c >> shift) & 0xF]);
      out += PUGIXML_TEXT(';');
    } else {
      out += static_cast<pugi::char_t>(c);
    }
  }
  return out;
}

pugi::xml_node AppendElement(pugi::xml_node parent, const char* name) {
  const pugi::xml_node element = parent.append_child(Ascii(name).c_str());
  // pugixml reports a failed allocation through an empty handle, not an exception, so each append
  // has to be tested.
  if (!element) Fail(yzo::eOutOfMemory);
  return element;
}

void SetText(pugi::xml_node element, const XmlText& text) {
  // Empty text adds no node. The element itself remains, and ElementText reads it back as an empty
  // string.
  if (text.empty()) return;
  if (!element.append_child(pugi::node_pcdata).set_value(text.c_str())) Fail(yzo::eOutOfMemory);
}

class XmlWriter {
 public:
  // The field elements of a record, below parent.
  void Record(pugi::xml_node parent, const SerObjDescriptor& descriptor, const std::uint8_t* record, unsigned depth) {
    Require(depth < kMaxRecordDepth);
    ForEachField(descriptor, [&](const SerFieldDescriptor& field) {
      RequireXmlName(field.name);
      const std::uint8_t* p = record + field.offset;
      // Each field gets its element even when it has nothing to hold, because XmlReader refuses a
      // record with a field's element missing.
      const pugi::xml_node element = AppendElement(parent, field.name);
      if (IsHeldRecord(field))
        Held(element, HeldAt(p), depth);
      else if (IsVector(field))
        Vector(element, DescribeVector(field), p, depth);
      else
        SetText(element, Value(field.type, p));
    });
  }

 private:
  void Vector(pugi::xml_node parent, const VectorInfo& info, const std::uint8_t* vector, unsigned depth) {
    const std::uint32_t count = VectorSize(info, vector);
    // Checked before the loop, so a bad element name is refused for an empty vector too and does
    // not depend on the data.
    if (info.element) RequireXmlName(info.element->name);
    XmlText hex;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* element = VectorElement(info, vector, i);
      if (info.element) {
        Record(AppendElement(parent, info.element->name), *info.element, element, depth + 1);
      } else if (info.code == yzo::eSerByte) {
        // A byte vector becomes one run of hex digits in the field's own element: the bytes 0x1F
        // and 0xA0 give 1FA0. Other values get an item element each.
        hex += static_cast<pugi::char_t>(kHexDigits[*element >> 4]);
        hex += static_cast<pugi::char_t>(kHexDigits[*element & 0xF]);
      } else {
        SetText(AppendElement(parent, kItemName), Value(info.code, element));
      }
    }
    SetText(parent, hex);
  }

  void Held(pugi::xml_node parent, const yzo::anyptr& holder, unsigned depth) {
    // A held record takes two children: the type element with the decimal type id, then an element
    // named after the descriptor with the fields. An empty holder has only the type element, with
    // text 0.
    const pugi::xml_node type = AppendElement(parent, kHeldTypeName);
    if (holder.empty()) return SetText(type, Ascii("0"));
    const SerObjDescriptor& descriptor = HeldDescriptor(holder);
    RequireXmlName(descriptor.name);
    SetText(type, Ascii(std::to_string(descriptor.typeId)));
    Record(AppendElement(parent, descriptor.name), descriptor, static_cast<const std::uint8_t*>(holder.get()),
           depth + 1);
  }

  XmlText Value(std::uint32_t code, const std::uint8_t* p) {
    switch (code) {
      case yzo::eSerByte: return Ascii(std::to_string(*p));
      case yzo::eSerBool: return Ascii(*p ? "true" : "false");
      case yzo::eSerUInt16: return Ascii(std::to_string(Load<std::uint16_t>(p)));
      case yzo::eSerUInt32: return Ascii(std::to_string(Load<std::uint32_t>(p)));
      // Read as signed here, so a time can appear with a minus sign; XmlReader parses it with
      // ParseSigned to match.
      case yzo::eSerUtcTime: return Ascii(std::to_string(Load<std::int64_t>(p)));
      case yzo::eSerUInt64: return Ascii(std::to_string(Load<std::uint64_t>(p)));
      case yzo::eSerWideString: return EscapedText(reinterpret_cast<const WideString*>(p)->view());
      default: Fail(yzo::eNotSupported);
    }
  }
};

// Collects what pugixml saves as UTF-16 (little-endian, as the target).
class Utf16Sink final : public pugi::xml_writer {
 public:
  explicit Utf16Sink(std::u16string& out) noexcept : m_out(out) {}
  void write(const void* data, std::size_t size) override {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Joins two bytes to a unit, low byte first: 41 00 gives 'A'. A chunk is expected to hold
    // whole units; an odd last byte would be left out.
    for (std::size_t i = 0; i + 1 < size; i += 2) m_out += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
  }

 private:
  std::u16string& m_out;
};

// Every construct lands in the tree, so that DocumentElement can refuse what the format does not
// hold; references stay for DecodeText (pugixml keeps an unknown entity as text) and line ends
// stay as they are.
constexpr unsigned kParseOptions = pugi::parse_fragment | pugi::parse_ws_pcdata | pugi::parse_comments |
                                   pugi::parse_declaration | pugi::parse_pi | pugi::parse_cdata | pugi::parse_doctype;

bool IsPlainName(const pugi::char_t* name) noexcept {
  if (!*name) return false;
  for (; *name; ++name)
    if (!IsNameChar(static_cast<char32_t>(*name))) return false;
  return true;
}

bool IsPlainElement(const pugi::xml_node& element) noexcept {
  return !element.first_attribute() && IsPlainName(element.name());
}

bool IsSpaceOnly(const pugi::char_t* text) noexcept {
  for (; *text; ++text)
    if (!IsSpace(static_cast<char32_t>(*text))) return false;
  return true;
}

// Hands each unit of raw character data to put, entity and character references decoded; false
// for a reference the format does not know (put has then seen part of the text).
template <class Put>
bool DecodeText(const pugi::char_t* raw, Put&& put) {
  for (; *raw; ++raw) {
    if (*raw != PUGIXML_TEXT('&')) {
      put(static_cast<char16_t>(*raw));
      continue;
    }
    // Looks at most nine units ahead for the ';'. The longest reference needed, #x10FFFF, has
    // eight. The cap leaves room for eight decimal or seven hex digits, so cp cannot overflow 32
    // bits before its range is tested.
    const pugi::char_t* const name = raw + 1;
    std::size_t length = 0;
    while (name[length] && name[length] != PUGIXML_TEXT(';') && length < 9) ++length;
    if (name[length] != PUGIXML_TEXT(';')) return false;
    // Leaves raw on the ';', which the loop's own step then passes.
    raw = name + length;
    const auto is = [&](std::string_view entity) {
      if (entity.size() != length) return false;
      for (std::size_t i = 0; i < length; ++i)
        if (name[i] != static_cast<unsigned char>(entity[i])) return false;
      return true;
    };
    if (is("amp")) {
      put(u'&');
    } else if (is("lt")) {
      put(u'<');
    } else if (is("gt")) {
      put(u'>');
    } else if (is("quot")) {
      put(u'"');
    } else if (is("apos")) {
      put(u'\'');
    } else {
      // At least one digit must follow '#' or '#x'. Only a small x marks hex; with a capital X the
      // X is taken as a decimal digit and refused.
      if (length < 2 || name[0] != PUGIXML_TEXT('#')) return false;
      const bool hex = name[1] == PUGIXML_TEXT('x');
      if (hex && length < 3) return false;
      char32_t cp = 0;
      for (std::size_t i = hex ? 2 : 1; i < length; ++i) {
        const int digit = hex ? HexValue(name[i]) : (IsDigit(name[i]) ? static_cast<int>(name[i] - '0') : -1);
        if (digit < 0) return false;
        cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(digit);
      }
      if (cp > 0x10FFFF) return false;
      // Surrogate values are let through as single units. That is what lets a pair written by
      // EscapedText as two references come back whole, and an unpaired one survive.
      if (cp < 0x10000) {
        put(static_cast<char16_t>(cp));
      } else {
        // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
        // 0x200, give 0xDE00.
        cp -= 0x10000;
        put(static_cast<char16_t>(0xD800 + (cp >> 10)));
        put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
      }
    }
  }
  return true;
}

// An element's own character data, references decoded; comments between its pieces drop out.
std::u16string ElementText(const pugi::xml_node& element) {
  // Only the direct character data counts; text inside child elements is skipped. Whitespace is
  // kept, so a string of blanks reads back unchanged, while blanks around a number make it
  // invalid.
  std::u16string text;
  for (const pugi::xml_node& child : element.children())
    if (child.type() == pugi::node_pcdata) Require(DecodeText(child.value(), [&](char16_t unit) { text += unit; }));
  return text;
}

// Below the document element: elements without attributes, no deeper than kMaxXmlDepth, with
// character data (whose references must be known, read or not) and comments.
class ContentCheck final : public pugi::xml_tree_walker {
 public:
  bool for_each(pugi::xml_node& node) override {
    switch (node.type()) {
      // The walker gives the document element's children depth 0. The deepest element allowed has
      // depth 62, which makes 64 levels with the document element counted.
      case pugi::node_element: return depth() + 1 < static_cast<int>(kMaxXmlDepth) && IsPlainElement(node);
      case pugi::node_pcdata: return DecodeText(node.value(), [](char16_t) {});
      case pugi::node_comment: return true;
      default: return false;
    }
  }
};

// The one element of the document, when a declaration (or processing instruction) at most comes
// first, only comments and whitespace stand around it, and its content passes ContentCheck.
pugi::xml_node DocumentElement(pugi::xml_document& document) {
  pugi::xml_node root;
  bool first = true;
  for (pugi::xml_node node : document.children()) {
    switch (node.type()) {
      // The continue skips the reset of first, so whitespace ahead of a declaration does not count
      // as content; a comment there does.
      case pugi::node_pcdata: Require(IsSpaceOnly(node.value())); continue;
      case pugi::node_declaration:
      case pugi::node_pi: Require(first); break;
      case pugi::node_comment: break;
      case pugi::node_element:
        // A second element at the top finds root already set and is refused.
        Require(!root && IsPlainElement(node));
        root = node;
        break;
      default: Fail(yzo::eInvalidArgument);
    }
    first = false;
  }
  // With parse_fragment the parser accepts input that has no element at all, so that case has to
  // be caught here.
  Require(!root.empty());
  ContentCheck check;
  // Checks the whole tree before a field is read, so even elements that XmlReader would skip must
  // follow the format.
  Require(root.traverse(check));
  return root;
}

class XmlReader {
 public:
  explicit XmlReader(const Serializer::DescriptorLookup& lookup) noexcept : m_lookup(lookup) {}

  void Record(const SerObjDescriptor& descriptor, const pugi::xml_node& node, std::uint8_t* record, unsigned depth) {
    Require(depth < kMaxRecordDepth);
    ForEachField(descriptor, [&](const SerFieldDescriptor& field) {
      RequireXmlName(field.name);
      // Looked up by name: the order of the elements does not matter, the first of several with
      // one name is used, and elements that match no field are ignored. A missing one is an error,
      // with no default value in its place.
      const pugi::xml_node child = FindChild(node, field.name);
      Require(!child.empty());
      std::uint8_t* p = record + field.offset;
      if (IsHeldRecord(field))
        Held(child, p, depth);
      else if (IsVector(field))
        Vector(DescribeVector(field), child, p, depth);
      else
        Value(field.type, ElementText(child), p);
    });
  }

 private:
  static pugi::xml_node FindChild(const pugi::xml_node& node, const char* name) {
    for (const pugi::xml_node& child : node.children())
      if (child.type() == pugi::node_element && NameIs(child.name(), name)) return child;
    return {};
  }

  void Vector(const VectorInfo& info, const pugi::xml_node& node, std::uint8_t* vector, unsigned depth) {
    // The element test matters: a record type's id could equal the code of a byte, and such a
    // vector must be read as elements, not as hex.
    if (info.code == yzo::eSerByte && !info.element) {
      const std::u16string hex = ElementText(node);
      Require(hex.size() % 2 == 0);
      const auto count = static_cast<std::uint32_t>(hex.size() / 2);
      Check(info.helper->Resize(vector, count));
      for (std::uint32_t i = 0; i < count; ++i) {
        const int high = HexValue(hex[2 * i]), low = HexValue(hex[2 * i + 1]);
        // Whitespace within the digits fails here too, so a byte vector's text must be one
        // unbroken run.
        Require(high >= 0 && low >= 0);
        *VectorElement(info, vector, i) = static_cast<std::uint8_t>(high * 16 + low);
      }
      return;
    }
    const char* name = info.element ? info.element->name : kItemName;
    std::vector<pugi::xml_node> items;
    // Gathers the matching children first, because Resize needs their number before the first one
    // is read. Other elements are passed over.
    for (const pugi::xml_node& child : node.children())
      if (child.type() == pugi::node_element && NameIs(child.name(), name)) items.push_back(child);
    // Needs no bound like the one in ByteReader: the count comes from elements that are already in
    // the tree.
    const auto count = static_cast<std::uint32_t>(items.size());
    Check(info.helper->Resize(vector, count));
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint8_t* element = VectorElement(info, vector, i);
      if (info.element)
        Record(*info.element, items[i], element, depth + 1);
      else
        Value(info.code, ElementText(items[i]), element);
    }
  }

  void Held(const pugi::xml_node& node, std::uint8_t* holder, unsigned depth) {
    const pugi::xml_node type = FindChild(node, kHeldTypeName);
    Require(!type.empty());
    // An id above 32 bits is refused, not cut down to one that might name another type.
    const auto typeId = static_cast<std::uint32_t>(ParseUnsigned(ElementText(type), 0xFFFFFFFFu));
    if (typeId == 0) return ResetHeld(holder);
    const SerObjDescriptor& descriptor = LookUpHeld(m_lookup, typeId);
    RequireXmlName(descriptor.name);
    // Both the id and the element's name must fit the descriptor; a known id over a body of
    // another name is refused.
    const pugi::xml_node body = FindChild(node, descriptor.name);
    Require(!body.empty());
    HeldRecord held(descriptor, HeldAt(holder));
    Record(descriptor, body, held.get(), depth + 1);
    held.MoveInto(holder);
  }

  void Value(std::uint32_t code, const std::u16string& text, std::uint8_t* p) {
    switch (code) {
      case yzo::eSerByte: *p = static_cast<std::uint8_t>(ParseUnsigned(text, 0xFF)); break;
      case yzo::eSerUInt16: Store(p, static_cast<std::uint16_t>(ParseUnsigned(text, 0xFFFF))); break;
      case yzo::eSerBool:
        // Only these two lower-case words count; 1 and 0, which the compact text uses, are not
        // accepted here.
        Require(text == u"true" || text == u"false");
        Store(p, text == u"true");
        break;
      case yzo::eSerUInt32: Store(p, static_cast<std::uint32_t>(ParseUnsigned(text, 0xFFFFFFFFu))); break;
      case yzo::eSerUtcTime: Store(p, ParseSigned(text)); break;
      case yzo::eSerUInt64: Store(p, ParseUnsigned(text, std::numeric_limits<std::uint64_t>::max())); break;
      case yzo::eSerWideString:
        reinterpret_cast<WideString*>(p)->assign(text.data(), static_cast<std::uint32_t>(text.size()));
        break;
      default: Fail(yzo::eNotSupported);
    }
  }

  const Serializer::DescriptorLookup& m_lookup;
};

// ---- JSON ----

std::string Utf8Of(std::u16string_view text) {
  // The Windows conversion functions fail on a length of zero, which would look like an error
  // below.
  if (text.empty()) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int size = static_cast<int>(text.size());
  // An unpaired surrogate becomes U+FFFD.
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) Fail(yzo::eOutOfMemory);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, size, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::u16string Utf16Of(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The first call measures and the second converts. Invalid UTF-8 makes the first return 0, which
  // becomes eInvalidArgument, so no replacement characters slip in.
  const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  Require(units > 0);
  std::u16string out(static_cast<std::size_t>(units), u'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, reinterpret_cast<wchar_t*>(out.data()),
                        units);
  return out;
}

class JsonWriter {
 public:
  nlohmann::json Record(const SerObjDescriptor& descriptor, const std::uint8_t* record, unsigned depth) {
    Require(depth < kMaxRecordDepth);
    // nlohmann::json keeps object members sorted by key, so the output is in name order and not in
    // the table's field order.
    nlohmann::json object = nlohmann::json::object();
    ForEachField(descriptor, [&](const SerFieldDescriptor& field) {
      Require(field.name != nullptr);
      // Data files hold plain records: a held record has no JSON form.
      if (IsHeldRecord(field)) Fail(yzo::eNotSupported);
      const std::uint8_t* p = record + field.offset;
      if (!IsVector(field)) {
        object[field.name] = Value(field.type, p);
        return;
      }
      const VectorInfo info = DescribeVector(field);
      nlohmann::json items = nlohmann::json::array();
      const std::uint32_t count = VectorSize(info, p);
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* element = VectorElement(info, p, i);
        // Byte vectors get no special form here: they are arrays of numbers such as [31, 160],
        // unlike the hex runs of XML and compact text.
        items.push_back(info.element ? Record(*info.element, element, depth + 1) : Value(info.code, element));
      }
      object[field.name] = std::move(items);
    });
    return object;
  }

 private:
  static nlohmann::json Value(std::uint32_t code, const std::uint8_t* p) {
    switch (code) {
      case yzo::eSerByte: return *p;
      case yzo::eSerBool: return *p != 0;
      case yzo::eSerUInt16: return Load<std::uint16_t>(p);
      case yzo::eSerUInt32: return Load<std::uint32_t>(p);
      case yzo::eSerUtcTime: return Load<std::int64_t>(p);
      case yzo::eSerUInt64: return Load<std::uint64_t>(p);
      case yzo::eSerWideString: return Utf8Of(reinterpret_cast<const WideString*>(p)->view());
      default: Fail(yzo::eNotSupported);
    }
  }
};

class JsonReader {
 public:
  void Record(const SerObjDescriptor& descriptor, const nlohmann::json& object, std::uint8_t* record, unsigned depth) {
    // Tested for nested records too, so a number or null where an element record should be is
    // refused.
    Require(depth < kMaxRecordDepth && object.is_object());
    ForEachField(descriptor, [&](const SerFieldDescriptor& field) {
      Require(field.name != nullptr);
      if (IsHeldRecord(field)) Fail(yzo::eNotSupported);
      // Members that match no field are ignored, but each field of the table must have its member.
      const auto found = object.find(field.name);
      Require(found != object.end());
      std::uint8_t* p = record + field.offset;
      if (!IsVector(field)) return Value(field.type, *found, p);
      const VectorInfo info = DescribeVector(field);
      // Resize takes a 32-bit count, so a longer array has to be refused before the cast could
      // shorten it.
      Require(found->is_array() && found->size() <= 0xFFFFFFFFu);
      const auto count = static_cast<std::uint32_t>(found->size());
      Check(info.helper->Resize(p, count));
      for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* element = VectorElement(info, p, i);
        if (info.element)
          Record(*info.element, (*found)[i], element, depth + 1);
        else
          Value(info.code, (*found)[i], element);
      }
    });
  }

 private:
  static std::uint64_t Unsigned(const nlohmann::json& value, std::uint64_t max) {
    // The parser stores a plain non-negative integer as unsigned. -5, 5.0 and "5" are therefore
    // all refused, with no conversion.
    Require(value.is_number_unsigned());
    const auto number = value.get<std::uint64_t>();
    Require(number <= max);
    return number;
  }

  static void Value(std::uint32_t code, const nlohmann::json& value, std::uint8_t* p) {
    switch (code) {
      case yzo::eSerByte: *p = static_cast<std::uint8_t>(Unsigned(value, 0xFF)); break;
      case yzo::eSerUInt16: Store(p, static_cast<std::uint16_t>(Unsigned(value, 0xFFFF))); break;
      case yzo::eSerBool:
        Require(value.is_boolean());
        Store(p, value.get<bool>());
        break;
      case yzo::eSerUInt32: Store(p, static_cast<std::uint32_t>(Unsigned(value, 0xFFFFFFFFu))); break;
      case yzo::eSerUtcTime:
        // Negative numbers are allowed here. A positive one is stored as unsigned and may exceed
        // the signed range, in which case get<std::int64_t> would turn it negative; the second
        // test refuses it.
        Require(value.is_number_integer() &&
                !(value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()));
        Store(p, value.get<std::int64_t>());
        break;
      case yzo::eSerUInt64: Store(p, Unsigned(value, std::numeric_limits<std::uint64_t>::max())); break;
      case yzo::eSerWideString: {
        Require(value.is_string());
        const std::u16string text = Utf16Of(value.get_ref<const std::string&>());
        reinterpret_cast<WideString*>(p)->assign(text.data(), static_cast<std::uint32_t>(text.size()));
        break;
      }
      default: Fail(yzo::eNotSupported);
    }
  }
};

// ---- compact text ----

constexpr char kEnd = '|';
constexpr char kEscape = '\\';

class TextWriter {
 public:
  explicit TextWriter(std::string& out) noexcept : m_out(out) {}

  // Each value ends with '|', the last one included, so a reader can tell a complete value from
  // one that was cut off.
  void Number(std::uint64_t value) {
    m_out += std::to_string(value);
    m_out += kEnd;
  }

  void Record(const SerObjDescriptor& descriptor, const std::uint8_t* record, unsigned depth) {
    Require(depth < kMaxRecordDepth);
    ForEachField(descriptor, [&](const SerFieldDescriptor& field) {
      const std::uint8_t* p = record + field.offset;
      if (IsHeldRecord(field)) return Held(HeldAt(p), depth);
      if (!IsVector(field)) return Value(field.type, p);
      const VectorInfo info = DescribeVector(field);
      const std::uint32_t count = VectorSize(info, p);
      // A byte vector is one hex token without a count: the bytes 0x1F and 0xA0 give 1FA0| and an
      // empty vector gives just |.
      if (!info.element && info.code == yzo::eSerByte) {
        for (std::uint32_t i = 0; i < count; ++i) {
          const std::uint8_t byte = *VectorElement(info, p, i);
          m_out += kHexDigits[byte >> 4];
          m_out += kHexDigits[byte & 0xF];
        }
        m_out += kEnd;
        return;
      }
      // Other vectors start with their count, so the UInt32 values 5 and 6 become 2|5|6| and an
      // empty vector becomes 0|.
      Number(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* element = VectorElement(info, p, i);
        if (info.element)
          Record(*info.element, element, depth + 1);
        else
          Value(info.code, element);
      }
    });
  }

 private:
  void Held(const yzo::anyptr& holder, unsigned depth) {
    if (holder.empty()) return Number(0);
    const SerObjDescriptor& descriptor = HeldDescriptor(holder);
    Number(descriptor.typeId);
    Record(descriptor, static_cast<const std::uint8_t*>(holder.get()), depth + 1);
  }

  void Value(std::uint32_t code, const std::uint8_t* p) {
    switch (code) {
      case yzo::eSerByte: return Number(*p);
      case yzo::eSerBool: return Number(*p ? 1 : 0);
      case yzo::eSerUInt16: return Number(Load<std::uint16_t>(p));
      case yzo::eSerUInt32: return Number(Load<std::uint32_t>(p));
      case yzo::eSerUInt64: return Number(Load<std::uint64_t>(p));
      case yzo::eSerUtcTime:
        // Number takes an unsigned value and would write -5 as 18446744073709551611, so the signed
        // text is built here.
        m_out += std::to_string(Load<std::int64_t>(p));
        m_out += kEnd;
        return;
      case yzo::eSerWideString: return String(reinterpret_cast<const WideString*>(p)->view());
      default: Fail(yzo::eNotSupported);
    }
  }

  void String(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t at = i;
      // Moves i past the code point, by two units for a surrogate pair; at keeps the start for the
      // escape below.
      const char32_t cp = yzo::text::NextCodePoint(text, i);
      if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) {
        m_out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) m_out += kHexDigits[(text[at] >> shift) & 0xF];
        continue;
      }
      if (cp == static_cast<char32_t>(kEnd) || cp == static_cast<char32_t>(kEscape)) m_out += kEscape;
      char bytes[4];
      m_out.append(bytes, yzo::text::EncodeUtf8(cp, bytes));
    }
    m_out += kEnd;
  }

  std::string& m_out;
};

class TextReader {
 public:
  TextReader(std::string_view text, const Serializer::DescriptorLookup& lookup) noexcept
      : m_text(text), m_lookup(lookup) {}

  bool AtEnd() const noexcept { return m_pos == m_text.size(); }

  std::uint64_t Unsigned(std::uint64_t max) {
    const std::string_view token = Token();
    // Twenty digits are enough for 18446744073709551615, the largest 64-bit value. A longer token
    // is refused even if it only has leading zeros.
    Require(!token.empty() && token.size() <= 20);
    std::uint64_t value = 0;
    for (char c : token) {
      Require(IsDigit(static_cast<unsigned char>(c)));
      const unsigned digit = static_cast<unsigned>(c - '0');
      Require(value <= (max - digit) / 10);
      value = value * 10 + digit;
    }
    return value;
  }

  void Record(const SerObjDescriptor& descriptor, std::uint8_t* record, unsigned depth) {
    Require(depth < kMaxRecordDepth);
    ForEachField(descriptor, [&](const SerFieldDescriptor& field) {
      std::uint8_t* p = record + field.offset;
      if (IsHeldRecord(field)) return Held(p, depth);
      if (!IsVector(field)) return Value(field.type, p);
      const VectorInfo info = DescribeVector(field);
      if (!info.element && info.code == yzo::eSerByte) {
        const std::string_view hex = Token();
        // An empty token is valid and gives an empty vector. An odd number of digits would leave
        // half a byte.
        Require(hex.size() % 2 == 0);
        const auto count = static_cast<std::uint32_t>(hex.size() / 2);
        Check(info.helper->Resize(p, count));
        for (std::uint32_t i = 0; i < count; ++i) {
          const int high = HexValue(static_cast<unsigned char>(hex[2 * i]));
          const int low = HexValue(static_cast<unsigned char>(hex[2 * i + 1]));
          Require(high >= 0 && low >= 0);
          *VectorElement(info, p, i) = static_cast<std::uint8_t>(high * 16 + low);
        }
        return;
      }
      // The count is held against the text that is left before Resize, so a short text cannot ask
      // for a huge vector.
      const auto count = static_cast<std::uint32_t>(Unsigned(0xFFFFFFFFu));
      // Every element takes at least one byte: a larger count cannot be true.
      Require(count <= m_text.size() - m_pos);
      Check(info.helper->Resize(p, count));
      for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* element = VectorElement(info, p, i);
        if (info.element)
          Record(*info.element, element, depth + 1);
        else
          Value(info.code, element);
      }
    });
  }

 private:
  // The raw text up to the next '|' that no '\\' escapes; the '|' is passed.
  std::string_view Token() {
    const std::size_t start = m_pos;
    for (; m_pos < m_text.size(); ++m_pos) {
      // Passes the escaped character together with its backslash, so an escaped '|' does not end
      // the token. On a\|b|7| the first call returns a\|b, still escaped, and leaves m_pos at the
      // 7.
      if (m_text[m_pos] == kEscape) {
        ++m_pos;
        Require(m_pos < m_text.size());
      } else if (m_text[m_pos] == kEnd) {
        return m_text.substr(start, m_pos++ - start);
      }
    }
    // Reached when the text ends before a '|': even the last value needs its terminator.
    Fail(yzo::eInvalidArgument);
  }

  void Held(std::uint8_t* holder, unsigned depth) {
    const auto typeId = static_cast<std::uint32_t>(Unsigned(0xFFFFFFFFu));
    if (typeId == 0) return ResetHeld(holder);
    const SerObjDescriptor& descriptor = LookUpHeld(m_lookup, typeId);
    // The holder is given its new record only after every field has been read; until then the
    // guard owns it.
    HeldRecord held(descriptor, HeldAt(holder));
    Record(descriptor, held.get(), depth + 1);
    held.MoveInto(holder);
  }

  void Value(std::uint32_t code, std::uint8_t* p) {
    switch (code) {
      case yzo::eSerByte: *p = static_cast<std::uint8_t>(Unsigned(0xFF)); break;
      case yzo::eSerBool: Store(p, Unsigned(1) == 1); break;
      case yzo::eSerUInt16: Store(p, static_cast<std::uint16_t>(Unsigned(0xFFFF))); break;
      case yzo::eSerUInt32: Store(p, static_cast<std::uint32_t>(Unsigned(0xFFFFFFFFu))); break;
      case yzo::eSerUInt64: Store(p, Unsigned(std::numeric_limits<std::uint64_t>::max())); break;
      case yzo::eSerUtcTime: {
        const std::string_view token = Token();
        // The token is widened only because ParseSigned takes UTF-16. Anything but digits after an
        // optional minus sign fails there.
        Store(p, ParseSigned(std::u16string(token.begin(), token.end())));
        break;
      }
      case yzo::eSerWideString: {
        const std::u16string text = String(Token());
        reinterpret_cast<WideString*>(p)->assign(text.data(), static_cast<std::uint32_t>(text.size()));
        break;
      }
      default: Fail(yzo::eNotSupported);
    }
  }

  // UTF-8 with its escapes; anything that is not UTF-8 is refused.
  static std::u16string String(std::string_view raw) {
    std::u16string out;
    for (std::size_t i = 0; i < raw.size();) {
      const auto lead = static_cast<unsigned char>(raw[i]);
      if (lead == static_cast<unsigned char>(kEscape)) {
        Require(i + 1 < raw.size());
        // For an escaped '|' or backslash the second character is taken as it stands. Only the
        // letter u starts a four-digit unit.
        if (raw[i + 1] != 'u') {
          out += static_cast<char16_t>(raw[i + 1]);
          i += 2;
          continue;
        }
        Require(i + 6 <= raw.size());
        char32_t unit = 0;
        for (std::size_t k = i + 2; k < i + 6; ++k) {
          const int digit = HexValue(static_cast<unsigned char>(raw[k]));
          Require(digit >= 0);
          unit = unit * 16 + static_cast<char32_t>(digit);
        }
        // The unit goes in as it is, surrogates included, which restores exactly what TextWriter
        // could not put into UTF-8.
        out += static_cast<char16_t>(unit);
        i += 6;
        continue;
      }
      // The number of leading one bits gives the length. A continuation byte such as 0x80, or a
      // lead byte of 0xF8 and above, gives 0 and is refused.
      const std::size_t length = lead < 0x80           ? 1
                                 : (lead >> 5) == 0x6  ? 2
                                 : (lead >> 4) == 0xE  ? 3
                                 : (lead >> 3) == 0x1E ? 4
                                                       : 0;
      Require(length > 0 && i + length <= raw.size());
      // The mask keeps the payload bits of the lead byte. For E2 82 AC it is 0x7F >> 3 = 0x0F,
      // leaving 2; the next bytes bring cp to 0x82 and then to 0x20AC.
      char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(raw[i + k]);
        Require((next & 0xC0) == 0x80);
        cp = (cp << 6) | (next & 0x3F);
      }
      static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
      Require(cp >= kSmallest[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF));
      if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
      } else {
        out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      }
      i += length;
    }
    return out;
  }

  std::string_view m_text;
  std::size_t m_pos = 0;
  const Serializer::DescriptorLookup& m_lookup;
};

}  // namespace

result_t Serializer::ToBytes(const void* record, const SerObjDescriptor* descriptor,
                             std::vector<std::uint8_t>& out) const {
  // The failure point is asked before the arguments are checked, so a set failure is answered even
  // for null arguments. The other operations keep the same order.
  if (const result_t failure = m_failures[Step::kToBytes].Check()) return failure;
  if (!record || !descriptor) return yzo::eInvalidArgument;
  return Guarded([&] {
    std::vector<std::uint8_t> bytes;
    ByteWriter writer(bytes);
    // The type id leads the data, so FromBytes can refuse another type's bytes before it reads a
    // field.
    writer.U32(descriptor->typeId);
    writer.Record(*descriptor, static_cast<const std::uint8_t*>(record), 0);
    out.swap(bytes);
  });
}

result_t Serializer::FromBytes(const void* data, std::size_t size, void* record,
                               const SerObjDescriptor* descriptor) const {
  if (const result_t failure = m_failures[Step::kFromBytes].Check()) return failure;
  // Null data with size zero passes this test and then fails in the first U32, so empty input gets
  // eInvalidArgument either way.
  if ((!data && size) || !record || !descriptor) return yzo::eInvalidArgument;
  return Guarded([&] {
    ByteReader reader(static_cast<const std::uint8_t*>(data), size, m_lookup);
    if (reader.U32() != descriptor->typeId) Fail(kInvalidType);
    FreshRecord fresh(*descriptor);
    reader.Record(*descriptor, fresh.get(), 0);
    // Bytes left over after the last field mean that data and descriptor do not fit together, so
    // the record is not handed over.
    Require(reader.AtEnd());
    fresh.MoveInto(record);
  });
}

result_t Serializer::ToXml(const void* record, const SerObjDescriptor* descriptor, std::u16string& out) const {
  if (const result_t failure = m_failures[Step::kToXml].Check()) return failure;
  if (!record || !descriptor) return yzo::eInvalidArgument;
  return Guarded([&] {
    RequireXmlName(descriptor->name);
    pugi::xml_document document;
    // With a declaration node of its own in the document, save does not add pugixml's default one,
    // which would lack the encoding.
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    if (!declaration.append_attribute(PUGIXML_TEXT("version")).set_value(PUGIXML_TEXT("1.0")) ||
        !declaration.append_attribute(PUGIXML_TEXT("encoding")).set_value(PUGIXML_TEXT("UTF-16")))
      Fail(yzo::eOutOfMemory);
    XmlWriter().Record(AppendElement(document, descriptor->name), *descriptor, static_cast<const std::uint8_t*>(record),
                       0);
    std::u16string text;
    Utf16Sink sink(text);
    // Raw format adds no indentation that would end up in the text, and no_escapes keeps the
    // references made by EscapedText from being escaped twice. Without empty-element tags an empty
    // field is written as a start and an end tag.
    document.save(sink, PUGIXML_TEXT(""),
                  pugi::format_raw | pugi::format_no_escapes | pugi::format_no_empty_element_tags,
                  pugi::encoding_utf16_le);
    out.swap(text);
  });
}

result_t Serializer::FromXml(std::u16string_view xml, void* record, const SerObjDescriptor* descriptor) const {
  if (const result_t failure = m_failures[Step::kFromXml].Check()) return failure;
  if (!record || !descriptor) return yzo::eInvalidArgument;
  return Guarded([&] {
    RequireXmlName(descriptor->name);
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(xml.data(), xml.size() * sizeof(char16_t), kParseOptions, pugi::encoding_utf16_le);
    // Running out of memory is told apart from malformed XML, which becomes eInvalidArgument
    // below.
    if (parsed.status == pugi::status_out_of_memory) Fail(yzo::eOutOfMemory);
    Require(parsed.status == pugi::status_ok);
    const pugi::xml_node root = DocumentElement(document);
    // The document element's name takes the place that the type id has in the bytes and the
    // compact text, so a mismatch gives the same kInvalidType.
    if (!NameIs(root.name(), descriptor->name)) Fail(kInvalidType);
    FreshRecord fresh(*descriptor);
    XmlReader(m_lookup).Record(*descriptor, root, fresh.get(), 0);
    fresh.MoveInto(record);
  });
}

result_t Serializer::ToJson(const void* record, const SerObjDescriptor* descriptor, std::string& out) const {
  if (const result_t failure = m_failures[Step::kToJson].Check()) return failure;
  if (!record || !descriptor) return yzo::eInvalidArgument;
  return Guarded([&] {
    // The JSON carries neither type id nor record name. A document of another type is noticed only
    // by a missing member or a value that does not fit.
    const nlohmann::json document = JsonWriter().Record(*descriptor, static_cast<const std::uint8_t*>(record), 0);
    std::string text = document.dump(2);
    out.swap(text);
  });
}

result_t Serializer::FromJson(std::string_view json, void* record, const SerObjDescriptor* descriptor) const {
  if (const result_t failure = m_failures[Step::kFromJson].Check()) return failure;
  if (!record || !descriptor) return yzo::eInvalidArgument;
  return Guarded([&] {
    nlohmann::json document;
    try {
      document = nlohmann::json::parse(json.begin(), json.end());
    } catch (const nlohmann::json::exception&) {
      // The parser's exceptions are none of the types Guarded catches, so they have to be turned
      // into a WalkFailure here.
      Fail(yzo::eInvalidArgument);
    }
    FreshRecord fresh(*descriptor);
    JsonReader().Record(*descriptor, document, fresh.get(), 0);
    fresh.MoveInto(record);
  });
}

}  // namespace refhost

namespace refhost {

result_t Serializer::ToText(const void* record, const SerObjDescriptor* descriptor, std::string& out) const {
  if (const result_t failure = m_failures[Step::kToText].Check()) return failure;
  if (!record || !descriptor) return yzo::eInvalidArgument;
  return Guarded([&] {
    std::string text;
    TextWriter writer(text);
    // A record of type id 7 with a UInt16 of 300, a true bool and the byte vector 0x1F comes out
    // as 7|300|1|1F|.
    writer.Number(descriptor->typeId);
    writer.Record(*descriptor, static_cast<const std::uint8_t*>(record), 0);
    out.swap(text);
  });
}

result_t Serializer::FromText(std::string_view text, void* record, const SerObjDescriptor* descriptor) const {
  if (const result_t failure = m_failures[Step::kFromText].Check()) return failure;
  if (!record || !descriptor) return yzo::eInvalidArgument;
  return Guarded([&] {
    TextReader reader(text, m_lookup);
    // The id is compared before a fresh record is built, so text of another type costs no
    // construction.
    if (reader.Unsigned(0xFFFFFFFFu) != descriptor->typeId) Fail(kInvalidType);
    FreshRecord fresh(*descriptor);
    reader.Record(*descriptor, fresh.get(), 0);
    // Text after the last field's '|', even a line break, makes the whole input invalid.
    Require(reader.AtEnd());
    fresh.MoveInto(record);
  });
}

}  // namespace refhost
