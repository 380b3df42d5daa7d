// The XML form (serializer.h), through pugixml: an element per field, named as the field.
#include "host/framework/serializer.h"

#include <string>
#include <string_view>
#include <vector>

#include "host/framework/serializer_walk.h"
#include "pugixml.hpp"

namespace refhost {

namespace {

using namespace record_walk;

// Deepest nesting of elements that reading follows.
constexpr unsigned kMaxXmlDepth = 64;
constexpr char kItemName[] = "item";
constexpr char kHeldTypeName[] = "type";

// pugixml's text is wchar_t, which holds UTF-16 units on this target.
static_assert(sizeof(pugi::char_t) == sizeof(char16_t));
using XmlText = std::basic_string<pugi::char_t>;

bool IsAsciiLetter(char32_t c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameChar(char32_t c) noexcept { return IsAsciiLetter(c) || IsDigit(c) || c == '_' || c == '-' || c == '.'; }
bool IsSpace(char32_t c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Descriptor names become element names: a letter or '_', then letters, digits, '_', '-', '.'.
void RequireXmlName(const char* name) {
  Require(name && (IsAsciiLetter(static_cast<unsigned char>(name[0])) || name[0] == '_'));
  for (const char* c = name; *c; ++c) Require(IsNameChar(static_cast<unsigned char>(*c)));
}

bool NameIs(const pugi::char_t* element, const char* name) noexcept {
  std::size_t i = 0;
  for (; name[i]; ++i)
    if (element[i] != static_cast<unsigned char>(name[i])) return false;
  return element[i] == 0;
}

XmlText Ascii(std::string_view text) {
  XmlText wide;
  for (char c : text) wide += static_cast<pugi::char_t>(static_cast<unsigned char>(c));
  return wide;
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
      AppendHex(out, c, 4);
      out += PUGIXML_TEXT(';');
    } else {
      out += static_cast<pugi::char_t>(c);
    }
  }
  return out;
}

pugi::xml_node AppendElement(pugi::xml_node parent, const char* name) {
  const pugi::xml_node element = parent.append_child(Ascii(name).c_str());
  if (!element) Fail(yzo::eOutOfMemory);
  return element;
}

void SetText(pugi::xml_node element, const XmlText& text) {
  if (text.empty()) return;
  if (!element.append_child(pugi::node_pcdata).set_value(text.c_str())) Fail(yzo::eOutOfMemory);
}

// Both directions name elements by descriptor names.
struct XmlNames : FormDefaults {
  static constexpr bool kByteText = true;
  static void Name(const char* name) { RequireXmlName(name); }
};

class XmlWriter final : public XmlNames {
 public:
  using Node = pugi::xml_node;

  static Node Field(Node parent, const SerFieldDescriptor& field) { return AppendElement(parent, field.name); }
  static void Unsigned(Node at, std::uint64_t value, unsigned) { SetText(at, Ascii(std::to_string(value))); }
  static void Bool(Node at, bool value) { SetText(at, Ascii(value ? "true" : "false")); }
  static void Signed(Node at, std::int64_t value) { SetText(at, Ascii(std::to_string(value))); }
  static void Text(Node at, std::u16string_view text) { SetText(at, EscapedText(text)); }
  static void ByteText(Node at, std::string_view hex) { SetText(at, Ascii(hex)); }
  // Record elements are named by their descriptor, values <item>.
  static Node Vector(Node at, const VectorInfo& info, std::uint32_t) {
    if (info.element) RequireXmlName(info.element->name);
    return at;
  }
  static Node Item(Node elements, const VectorInfo& info) {
    return AppendElement(elements, info.element ? info.element->name : kItemName);
  }
  static void HeldType(Node at, std::uint32_t typeId) {
    SetText(AppendElement(at, kHeldTypeName), Ascii(std::to_string(typeId)));
  }
  static Node HeldBody(Node at, const SerObjDescriptor& held) {
    RequireXmlName(held.name);
    return AppendElement(at, held.name);
  }
};

// Collects what pugixml saves as UTF-16 (little-endian, as the target).
class Utf16Sink final : public pugi::xml_writer {
 public:
  explicit Utf16Sink(std::u16string& out) noexcept : m_out(out) {}
  void write(const void* data, std::size_t size) override {
    const auto* bytes = static_cast<const unsigned char*>(data);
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
    const pugi::char_t* const name = raw + 1;
    std::size_t length = 0;
    while (name[length] && name[length] != PUGIXML_TEXT(';') && length < 9) ++length;
    if (name[length] != PUGIXML_TEXT(';')) return false;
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
      if (cp < 0x10000) {
        put(static_cast<char16_t>(cp));
      } else {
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
      case pugi::node_pcdata: Require(IsSpaceOnly(node.value())); continue;
      case pugi::node_declaration:
      case pugi::node_pi: Require(first); break;
      case pugi::node_comment: break;
      case pugi::node_element:
        Require(!root && IsPlainElement(node));
        root = node;
        break;
      default: Fail(yzo::eInvalidArgument);
    }
    first = false;
  }
  Require(!root.empty());
  ContentCheck check;
  Require(root.traverse(check));
  return root;
}

// The first child element of that name, which must be there.
pugi::xml_node Child(const pugi::xml_node& node, const char* name) {
  for (const pugi::xml_node& child : node.children())
    if (child.type() == pugi::node_element && NameIs(child.name(), name)) return child;
  Fail(yzo::eInvalidArgument);
}

class XmlReader final : public XmlNames {
 public:
  using Node = pugi::xml_node;

  static Node Field(Node record, const SerFieldDescriptor& field) { return Child(record, field.name); }
  static std::uint64_t Unsigned(Node at, unsigned bytes) {
    return ParseUnsigned(std::u16string_view(ElementText(at)), MaxUnsigned(bytes));
  }
  static bool Bool(Node at) {
    const std::u16string text = ElementText(at);
    Require(text == u"true" || text == u"false");
    return text == u"true";
  }
  static std::int64_t Signed(Node at) { return ParseSigned(std::u16string_view(ElementText(at))); }
  static std::u16string Text(Node at) { return ElementText(at); }
  static std::u16string ByteText(Node at) { return ElementText(at); }
  static std::vector<pugi::xml_node> Items(Node at, const VectorInfo& info) {
    const char* name = info.element ? info.element->name : kItemName;
    std::vector<pugi::xml_node> items;
    for (const pugi::xml_node& child : at.children())
      if (child.type() == pugi::node_element && NameIs(child.name(), name)) items.push_back(child);
    return items;
  }
  static std::uint32_t HeldType(Node at) {
    return static_cast<std::uint32_t>(
        ParseUnsigned(std::u16string_view(ElementText(Child(at, kHeldTypeName))), 0xFFFFFFFFu));
  }
  static Node HeldBody(Node at, const SerObjDescriptor& held) {
    RequireXmlName(held.name);
    return Child(at, held.name);
  }
};

}  // namespace

result_t Serializer::ToXml(const void* record, const SerObjDescriptor* descriptor, std::u16string& out) const {
  return Run(m_failures[Step::kToXml], record && descriptor, [&] {
    RequireXmlName(descriptor->name);
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    if (!declaration.append_attribute(PUGIXML_TEXT("version")).set_value(PUGIXML_TEXT("1.0")) ||
        !declaration.append_attribute(PUGIXML_TEXT("encoding")).set_value(PUGIXML_TEXT("UTF-16")))
      Fail(yzo::eOutOfMemory);
    XmlWriter writer;
    RecordWriter<XmlWriter>(writer).Record(*descriptor, AppendElement(document, descriptor->name),
                                           static_cast<const std::uint8_t*>(record), 0);
    std::u16string text;
    Utf16Sink sink(text);
    document.save(sink, PUGIXML_TEXT(""),
                  pugi::format_raw | pugi::format_no_escapes | pugi::format_no_empty_element_tags,
                  pugi::encoding_utf16_le);
    out.swap(text);
  });
}

result_t Serializer::FromXml(std::u16string_view xml, void* record, const SerObjDescriptor* descriptor) const {
  return Run(m_failures[Step::kFromXml], record && descriptor, [&] {
    RequireXmlName(descriptor->name);
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(xml.data(), xml.size() * sizeof(char16_t), kParseOptions, pugi::encoding_utf16_le);
    if (parsed.status == pugi::status_out_of_memory) Fail(yzo::eOutOfMemory);
    Require(parsed.status == pugi::status_ok);
    const pugi::xml_node root = DocumentElement(document);
    if (!NameIs(root.name(), descriptor->name)) Fail(kInvalidType);
    FreshRecord fresh(*descriptor);
    XmlReader reader;
    RecordReader<XmlReader>(reader, m_lookup).Record(*descriptor, root, fresh.get(), 0);
    fresh.MoveInto(record);
  });
}

}  // namespace refhost
