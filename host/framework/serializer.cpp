#include "host/framework/serializer.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "yzo/types/basic_string.h"

namespace refhost {

namespace {

using yzo::result_t;
using yzo::SerFieldDescriptor;
using yzo::SerObjDescriptor;
using WideString = yzo::types::basic_string_t<char16_t>;

constexpr result_t kInvalidType = 0x8000005d;
// Deepest nesting of record vectors, and of XML elements, that the serializer follows.
constexpr unsigned kMaxRecordDepth = 16;
constexpr unsigned kMaxXmlDepth = 64;
constexpr char16_t kXmlDeclaration[] = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
constexpr char kItemName[] = "item";

// Ends a walk with a result; the public operations turn it back into that result.
struct WalkFailure {
  result_t code;
};
[[noreturn]] void Fail(result_t code) { throw WalkFailure{code}; }
void Check(result_t r) {
  if (yzo::Failed(r)) Fail(r);
}
void Require(bool ok) {
  if (!ok) Fail(yzo::eInvalidArgument);
}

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
    return yzo::eOutOfMemory;
  }
}

// The size of a value of a type code in a record.
std::uint32_t ValueSize(std::uint32_t code) {
  switch (code) {
    case yzo::eSerByte:
    case yzo::eSerBool: return 1;
    case yzo::eSerUInt32: return 4;
    case yzo::eSerUtcTime:
    case yzo::eSerUInt64: return 8;
    case yzo::eSerWideString: return sizeof(WideString);
    default: Fail(yzo::eNotSupported);
  }
}

bool IsVector(const SerFieldDescriptor& field) noexcept { return (field.flags & yzo::eSerFlagVector) != 0; }

void CheckRecord(const SerObjDescriptor& descriptor) { Require(descriptor.fields && descriptor.impl); }

// A field lies inside its record and has the size of its type.
void CheckField(const SerFieldDescriptor& field, const SerObjDescriptor& record) {
  Require(field.offset <= record.size && field.size <= record.size - field.offset);
  if (IsVector(field))
    Require(field.size == sizeof(yzo::types::vector_t<std::uint8_t>) && field.vectorHelper);
  else
    Require(field.size == ValueSize(field.type));
}

// What a vector field holds, as its helper tells it.
struct VectorInfo {
  yzo::SerVectorHelper* helper;
  const SerObjDescriptor* element;  // null: values of the field's type code
  std::uint32_t code;
};

VectorInfo DescribeVector(const SerFieldDescriptor& field) {
  VectorInfo info{field.vectorHelper, nullptr, field.type};
  std::uint32_t elementSize = 0;
  Check(info.helper->ElementSize(&elementSize));
  if (field.flags & yzo::eSerFlagRecordElements) {
    Check(info.helper->ElementDescriptor(&info.element));
    Require(info.element && info.element->typeId == field.type && info.element->size == elementSize);
  } else {
    Require(ValueSize(field.type) == elementSize);
  }
  return info;
}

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

std::uint8_t* VectorElement(const VectorInfo& info, const void* vector, std::uint32_t index) {
  void* element = nullptr;
  Check(info.helper->Element(const_cast<void*>(vector), index, &element));
  Require(element != nullptr);
  return static_cast<std::uint8_t*>(element);
}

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

// A default record of a descriptor's type in a block of the host's own; destroyed with the guard.
class FreshRecord {
 public:
  explicit FreshRecord(const SerObjDescriptor& descriptor)
      : m_descriptor(descriptor), m_block(new std::uint64_t[descriptor.size / 8 + 1]) {
    CheckRecord(descriptor);
    m_descriptor.impl->Construct(m_block.get(), nullptr);
  }
  FreshRecord(const FreshRecord&) = delete;
  FreshRecord& operator=(const FreshRecord&) = delete;
  ~FreshRecord() { m_descriptor.impl->Destroy(m_block.get()); }

  std::uint8_t* get() noexcept { return reinterpret_cast<std::uint8_t*>(m_block.get()); }
  void MoveInto(void* target) { Require(m_descriptor.impl->Move(m_block.get(), target)); }

 private:
  const SerObjDescriptor& m_descriptor;
  std::unique_ptr<std::uint64_t[]> m_block;
};

// ---- bytes ----

class ByteWriter {
 public:
  explicit ByteWriter(std::vector<std::uint8_t>& out) noexcept : m_out(out) {}

  void U32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) m_out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void U64(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) m_out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }

  void Record(const SerObjDescriptor& descriptor, const std::uint8_t* record, unsigned depth) {
    Require(depth < kMaxRecordDepth);
    ForEachField(descriptor, [&](const SerFieldDescriptor& field) {
      const std::uint8_t* p = record + field.offset;
      if (!IsVector(field)) return Value(field.type, p);
      const VectorInfo info = DescribeVector(field);
      const std::uint32_t count = VectorSize(info, p);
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
  void Value(std::uint32_t code, const std::uint8_t* p) {
    switch (code) {
      case yzo::eSerByte: m_out.push_back(*p); break;
      case yzo::eSerBool: m_out.push_back(*p ? 1 : 0); break;
      case yzo::eSerUInt32: U32(Load<std::uint32_t>(p)); break;
      case yzo::eSerUtcTime:
      case yzo::eSerUInt64: U64(Load<std::uint64_t>(p)); break;
      case yzo::eSerWideString: {
        const auto& text = *reinterpret_cast<const WideString*>(p);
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
  ByteReader(const std::uint8_t* data, std::size_t size) noexcept : m_next(data), m_end(data + size) {}

  bool AtEnd() const noexcept { return m_next == m_end; }
  std::size_t Remaining() const noexcept { return static_cast<std::size_t>(m_end - m_next); }

  std::uint8_t U8() {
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
      if (!IsVector(field)) return Value(field.type, p);
      const VectorInfo info = DescribeVector(field);
      const std::uint32_t count = U32();
      // Every element takes at least one byte: a larger count cannot be true.
      Require(count <= Remaining());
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
  void Value(std::uint32_t code, std::uint8_t* p) {
    switch (code) {
      case yzo::eSerByte: *p = U8(); break;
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
};

// ---- XML ----

bool IsAsciiLetter(char32_t c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char32_t c) noexcept { return c >= '0' && c <= '9'; }
bool IsNameChar(char32_t c) noexcept { return IsAsciiLetter(c) || IsDigit(c) || c == '_' || c == '-' || c == '.'; }
bool IsSpace(char16_t c) noexcept { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Descriptor names become element names: a letter or '_', then letters, digits, '_', '-', '.'.
void RequireXmlName(const char* name) {
  Require(name && (IsAsciiLetter(static_cast<unsigned char>(name[0])) || name[0] == '_'));
  for (const char* c = name; *c; ++c) Require(IsNameChar(static_cast<unsigned char>(*c)));
}

bool NameIs(std::u16string_view element, const char* name) noexcept {
  std::size_t i = 0;
  for (; name[i]; ++i)
    if (i >= element.size() || element[i] != static_cast<unsigned char>(name[i])) return false;
  return i == element.size();
}

void AppendAscii(std::u16string& out, std::string_view text) {
  for (char c : text) out += static_cast<char16_t>(static_cast<unsigned char>(c));
}

int HexValue(char16_t c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::uint64_t ParseUnsigned(std::u16string_view text, std::uint64_t max) {
  Require(!text.empty());
  std::uint64_t value = 0;
  for (char16_t c : text) {
    Require(IsDigit(c));
    const unsigned digit = c - u'0';
    Require(value <= (max - digit) / 10);
    value = value * 10 + digit;
  }
  return value;
}

std::int64_t ParseSigned(std::u16string_view text) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
  if (!text.empty() && text[0] == u'-') {
    const std::uint64_t magnitude = ParseUnsigned(text.substr(1), kMax + 1);
    return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
  }
  return static_cast<std::int64_t>(ParseUnsigned(text, kMax));
}

class XmlWriter {
 public:
  explicit XmlWriter(std::u16string& out) noexcept : m_out(out) {}

  void Open(const char* name) {
    m_out += u'<';
    AppendAscii(m_out, name);
    m_out += u'>';
  }
  void Close(const char* name) {
    m_out += u"</";
    AppendAscii(m_out, name);
    m_out += u'>';
  }

  // The field elements of a record.
  void Record(const SerObjDescriptor& descriptor, const std::uint8_t* record, unsigned depth) {
    Require(depth < kMaxRecordDepth);
    ForEachField(descriptor, [&](const SerFieldDescriptor& field) {
      RequireXmlName(field.name);
      const std::uint8_t* p = record + field.offset;
      Open(field.name);
      if (IsVector(field))
        Vector(DescribeVector(field), p, depth);
      else
        Value(field.type, p);
      Close(field.name);
    });
  }

 private:
  void Vector(const VectorInfo& info, const std::uint8_t* vector, unsigned depth) {
    const std::uint32_t count = VectorSize(info, vector);
    if (info.element) RequireXmlName(info.element->name);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* element = VectorElement(info, vector, i);
      if (info.element) {
        Open(info.element->name);
        Record(*info.element, element, depth + 1);
        Close(info.element->name);
      } else if (info.code == yzo::eSerByte) {
        m_out += static_cast<char16_t>(kHexDigits[*element >> 4]);
        m_out += static_cast<char16_t>(kHexDigits[*element & 0xF]);
      } else {
        Open(kItemName);
        Value(info.code, element);
        Close(kItemName);
      }
    }
  }

  void Value(std::uint32_t code, const std::uint8_t* p) {
    switch (code) {
      case yzo::eSerByte: AppendAscii(m_out, std::to_string(*p)); break;
      case yzo::eSerBool: AppendAscii(m_out, *p ? "true" : "false"); break;
      case yzo::eSerUInt32: AppendAscii(m_out, std::to_string(Load<std::uint32_t>(p))); break;
      case yzo::eSerUtcTime: AppendAscii(m_out, std::to_string(Load<std::int64_t>(p))); break;
      case yzo::eSerUInt64: AppendAscii(m_out, std::to_string(Load<std::uint64_t>(p))); break;
      case yzo::eSerWideString: Text(reinterpret_cast<const WideString*>(p)->view()); break;
      default: Fail(yzo::eNotSupported);
    }
  }

  void Text(std::u16string_view text) {
    for (char16_t c : text) {
      if (c == u'&') {
        m_out += u"&amp;";
      } else if (c == u'<') {
        m_out += u"&lt;";
      } else if (c == u'>') {
        m_out += u"&gt;";
      } else if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF)) {
        m_out += u"&#x";
        for (int shift = 12; shift >= 0; shift -= 4) m_out += static_cast<char16_t>(kHexDigits[(c >> shift) & 0xF]);
        m_out += u';';
      } else {
        m_out += c;
      }
    }
  }

  std::u16string& m_out;
};

struct XmlNode {
  std::u16string name;
  std::u16string text;  // the element's own character data, entities decoded
  std::vector<XmlNode> children;
};

// Elements, character data, entity and character references, comments and the declaration;
// attributes, CDATA and doctypes are refused.
class XmlParser {
 public:
  explicit XmlParser(std::u16string_view text) noexcept : m_text(text) {}

  XmlNode Document() {
    SkipSpace();
    if (Starts(u"<?")) SkipPast(u"?>");
    SkipMisc();
    XmlNode root = Element(0);
    SkipMisc();
    Require(m_pos == m_text.size());
    return root;
  }

 private:
  bool Starts(std::u16string_view s) const noexcept { return m_text.substr(m_pos, s.size()) == s; }
  void SkipSpace() noexcept {
    while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
  }
  void SkipPast(std::u16string_view end) {
    const std::size_t found = m_text.find(end, m_pos);
    Require(found != m_text.npos);
    m_pos = found + end.size();
  }
  void SkipMisc() {
    for (SkipSpace(); Starts(u"<!--"); SkipSpace()) SkipPast(u"-->");
  }
  void Expect(char16_t c) {
    Require(m_pos < m_text.size() && m_text[m_pos] == c);
    ++m_pos;
  }
  std::u16string_view Name() {
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() && IsNameChar(m_text[m_pos])) ++m_pos;
    Require(m_pos > start);
    return m_text.substr(start, m_pos - start);
  }

  XmlNode Element(unsigned depth) {
    Require(depth < kMaxXmlDepth);
    XmlNode node;
    Expect(u'<');
    node.name = Name();
    SkipSpace();
    if (Starts(u"/>")) {
      m_pos += 2;
      return node;
    }
    Expect(u'>');
    for (;;) {
      Require(m_pos < m_text.size());
      if (Starts(u"</")) {
        m_pos += 2;
        Require(Name() == node.name);
        SkipSpace();
        Expect(u'>');
        return node;
      }
      if (Starts(u"<!--")) {
        SkipPast(u"-->");
      } else if (m_text[m_pos] == u'<') {
        node.children.push_back(Element(depth + 1));
      } else if (m_text[m_pos] == u'&') {
        Reference(node.text);
      } else {
        node.text += m_text[m_pos++];
      }
    }
  }

  void Reference(std::u16string& out) {
    const std::size_t end = m_text.find(u';', m_pos);
    Require(end != m_text.npos && end - m_pos <= 10);
    const std::u16string_view name = m_text.substr(m_pos + 1, end - m_pos - 1);
    m_pos = end + 1;
    if (name == u"amp") return out.push_back(u'&');
    if (name == u"lt") return out.push_back(u'<');
    if (name == u"gt") return out.push_back(u'>');
    if (name == u"quot") return out.push_back(u'"');
    if (name == u"apos") return out.push_back(u'\'');
    Require(name.size() > 1 && name[0] == u'#');
    char32_t cp = 0;
    if (name[1] == u'x') {
      Require(name.size() > 2);
      for (char16_t c : name.substr(2)) {
        const int digit = HexValue(c);
        Require(digit >= 0);
        cp = cp * 16 + static_cast<char32_t>(digit);
      }
    } else {
      cp = static_cast<char32_t>(ParseUnsigned(name.substr(1), 0x10FFFF));
    }
    Require(cp <= 0x10FFFF);
    if (cp < 0x10000) return out.push_back(static_cast<char16_t>(cp));
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }

  std::u16string_view m_text;
  std::size_t m_pos = 0;
};

const XmlNode* FindChild(const XmlNode& node, const char* name) noexcept {
  for (const XmlNode& child : node.children)
    if (NameIs(child.name, name)) return &child;
  return nullptr;
}

std::vector<const XmlNode*> ChildrenNamed(const XmlNode& node, const char* name) {
  std::vector<const XmlNode*> found;
  for (const XmlNode& child : node.children)
    if (NameIs(child.name, name)) found.push_back(&child);
  return found;
}

class XmlReader {
 public:
  void Record(const SerObjDescriptor& descriptor, const XmlNode& node, std::uint8_t* record, unsigned depth) {
    Require(depth < kMaxRecordDepth);
    ForEachField(descriptor, [&](const SerFieldDescriptor& field) {
      RequireXmlName(field.name);
      const XmlNode* child = FindChild(node, field.name);
      Require(child != nullptr);
      std::uint8_t* p = record + field.offset;
      if (IsVector(field))
        Vector(DescribeVector(field), *child, p, depth);
      else
        Value(field.type, child->text, p);
    });
  }

 private:
  void Vector(const VectorInfo& info, const XmlNode& node, std::uint8_t* vector, unsigned depth) {
    if (info.code == yzo::eSerByte && !info.element) {
      const std::u16string& hex = node.text;
      Require(hex.size() % 2 == 0);
      const auto count = static_cast<std::uint32_t>(hex.size() / 2);
      Check(info.helper->Resize(vector, count));
      for (std::uint32_t i = 0; i < count; ++i) {
        const int high = HexValue(hex[2 * i]), low = HexValue(hex[2 * i + 1]);
        Require(high >= 0 && low >= 0);
        *VectorElement(info, vector, i) = static_cast<std::uint8_t>(high * 16 + low);
      }
      return;
    }
    const std::vector<const XmlNode*> items = ChildrenNamed(node, info.element ? info.element->name : kItemName);
    const auto count = static_cast<std::uint32_t>(items.size());
    Check(info.helper->Resize(vector, count));
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint8_t* element = VectorElement(info, vector, i);
      if (info.element)
        Record(*info.element, *items[i], element, depth + 1);
      else
        Value(info.code, items[i]->text, element);
    }
  }

  void Value(std::uint32_t code, const std::u16string& text, std::uint8_t* p) {
    switch (code) {
      case yzo::eSerByte: *p = static_cast<std::uint8_t>(ParseUnsigned(text, 0xFF)); break;
      case yzo::eSerBool:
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
};

}  // namespace

result_t Serializer::ToBytes(const void* record, const SerObjDescriptor* descriptor,
                             std::vector<std::uint8_t>& out) const {
  if (const result_t failure = m_failures[Step::kToBytes].Check()) return failure;
  if (!record || !descriptor) return yzo::eInvalidArgument;
  return Guarded([&] {
    std::vector<std::uint8_t> bytes;
    ByteWriter writer(bytes);
    writer.U32(descriptor->typeId);
    writer.Record(*descriptor, static_cast<const std::uint8_t*>(record), 0);
    out.swap(bytes);
  });
}

result_t Serializer::FromBytes(const void* data, std::size_t size, void* record,
                               const SerObjDescriptor* descriptor) const {
  if (const result_t failure = m_failures[Step::kFromBytes].Check()) return failure;
  if ((!data && size) || !record || !descriptor) return yzo::eInvalidArgument;
  return Guarded([&] {
    ByteReader reader(static_cast<const std::uint8_t*>(data), size);
    if (reader.U32() != descriptor->typeId) Fail(kInvalidType);
    FreshRecord fresh(*descriptor);
    reader.Record(*descriptor, fresh.get(), 0);
    Require(reader.AtEnd());
    fresh.MoveInto(record);
  });
}

result_t Serializer::ToXml(const void* record, const SerObjDescriptor* descriptor, std::u16string& out) const {
  if (const result_t failure = m_failures[Step::kToXml].Check()) return failure;
  if (!record || !descriptor) return yzo::eInvalidArgument;
  return Guarded([&] {
    RequireXmlName(descriptor->name);
    std::u16string text(kXmlDeclaration);
    XmlWriter writer(text);
    writer.Open(descriptor->name);
    writer.Record(*descriptor, static_cast<const std::uint8_t*>(record), 0);
    writer.Close(descriptor->name);
    out.swap(text);
  });
}

result_t Serializer::FromXml(std::u16string_view xml, void* record, const SerObjDescriptor* descriptor) const {
  if (const result_t failure = m_failures[Step::kFromXml].Check()) return failure;
  if (!record || !descriptor) return yzo::eInvalidArgument;
  return Guarded([&] {
    RequireXmlName(descriptor->name);
    const XmlNode root = XmlParser(xml).Document();
    if (!NameIs(root.name, descriptor->name)) Fail(kInvalidType);
    FreshRecord fresh(*descriptor);
    XmlReader().Record(*descriptor, root, fresh.get(), 0);
    fresh.MoveInto(record);
  });
}

}  // namespace refhost
