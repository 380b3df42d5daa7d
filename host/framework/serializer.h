#pragma once
// The host's serializer: writes and reads any record of the framework through its descriptor
// (yzo/serialization.h), as bytes, as UTF-16 XML and, for the product's data files, as UTF-8 JSON.
// Each operation can be made to fail on demand. One walk over the descriptor (serializer_walk.h)
// serves every form; each form has a file of its own (serializer_bytes.cpp, serializer_text.cpp,
// serializer_xml.cpp, serializer_json.cpp).
//
// Bytes (little-endian):
//   record := u32 type id of the descriptor, then the body
//   body   := every field of the table, in table order:
//     0x0f byte, 0x26 bool (0 or 1)   1 byte
//     0x12                             4 bytes
//     0x13 UTC time, 0x27              8 bytes
//     0x11                             2 bytes
//     0x40 string                      u32 unit count, then the UTF-16 units
//     0x50 held record (yzo::anyptr)   u32 type id of the held record (0: empty), then its body
//     vector                           u32 count, then each element: the body of the element
//                                      record (record elements) or the value by the type code
//
// XML (UTF-16 text without byte-order mark or NUL):
//   <?xml version="1.0" encoding="UTF-16"?><Name>...</Name>, Name the descriptor's name, holding
//   one element per field, named as the field:
//     numbers in decimal (a UTC time signed), bool "true" or "false";
//     strings as text: '&', '<' and '>' as &amp; &lt; &gt;, units below 0x20 and surrogates as
//     &#xHHHH;, everything else as it is;
//     byte vectors as two upper-case hexadecimal digits per byte; record vectors one element per
//     record named by the element descriptor; other vectors one <item> per element; a held record
//     as <type> with its type id in decimal (0: empty), then one element named by its descriptor
//     holding its fields.
//   Reading finds the fields by name (unknown elements are skipped, a missing field is an error)
//   and accepts a well-formed declaration first, and comments and whitespace between elements;
//   attributes, CDATA, doctypes, other processing instructions and unknown entities are refused.
//   pugixml reads and writes the text.
//
// JSON (UTF-8; nlohmann/json reads and writes it): an object with one member per field, named as
// the field: numbers as JSON numbers (non-negative, within the field's width; a UTC time signed),
// bool as true or false, strings as strings, vectors as arrays of values or of objects. Reading
// finds the fields by name (unknown members are skipped, a missing field is an error); a held
// record has no JSON form (0x80000042).
// Compact text (UTF-8 without NUL): the type id in decimal, then every value of the byte form in
// the same order, each ended by '|': numbers in decimal (a UTC time signed), bool 0 or 1, strings
// as UTF-8 with '\\' as "\\\\", '|' as "\\|" and NUL and unpaired surrogates as "\\uXXXX", byte
// vectors as two upper-case hexadecimal digits per byte, other vectors as their count then their
// elements, a held record as its type id (0: empty) then its values.
//
// Reading is all or nothing: the input is read into a fresh record that is moved into the target
// only when the whole input was read. Results: 0x80000046 for null arguments, an inconsistent
// descriptor or malformed input; 0x8000005d when the input holds another record type;
// 0x80000042 for a type code the serializer does not know; 0x80000041 when memory runs out; the
// code of a failing vector helper as it is. A held record is read into a block of the holder's
// allocator, of the type that the serializer's lookup finds for its type id; an id that the lookup
// does not know answers 0x8000005d.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/framework/failure_injection.h"
#include "yzo/serialization.h"

namespace refhost {

class Serializer {
 public:
  enum class Step { kToBytes, kFromBytes, kToXml, kFromXml, kToJson, kFromJson, kToText, kFromText };
  // The descriptor of a record type by its type id, or null.
  using DescriptorLookup = std::function<const yzo::SerObjDescriptor*(std::uint32_t typeId)>;

  // Without a lookup no held record can be read back.
  explicit Serializer(DescriptorLookup lookup = {}) : m_lookup(std::move(lookup)) {}

  // out is replaced by the record's bytes; untouched on failure.
  yzo::result_t ToBytes(const void* record, const yzo::SerObjDescriptor* descriptor,
                        std::vector<std::uint8_t>& out) const;
  yzo::result_t FromBytes(const void* data, std::size_t size, void* record,
                          const yzo::SerObjDescriptor* descriptor) const;
  // out is replaced by the record's XML text; untouched on failure.
  yzo::result_t ToXml(const void* record, const yzo::SerObjDescriptor* descriptor, std::u16string& out) const;
  yzo::result_t FromXml(std::u16string_view xml, void* record, const yzo::SerObjDescriptor* descriptor) const;
  // out is replaced by the record's JSON text, indented; untouched on failure.
  yzo::result_t ToJson(const void* record, const yzo::SerObjDescriptor* descriptor, std::string& out) const;
  yzo::result_t FromJson(std::string_view json, void* record, const yzo::SerObjDescriptor* descriptor) const;
  // out is replaced by the record's compact text; untouched on failure.
  yzo::result_t ToText(const void* record, const yzo::SerObjDescriptor* descriptor, std::string& out) const;
  yzo::result_t FromText(std::string_view text, void* record, const yzo::SerObjDescriptor* descriptor) const;

  // A failing step answers the code and touches nothing.
  FailurePoints<Step>& failures() noexcept { return m_failures; }

 private:
  DescriptorLookup m_lookup;
  // Counting a step's calls leaves the serializer what it was.
  mutable FailurePoints<Step> m_failures;
};

}  // namespace refhost
