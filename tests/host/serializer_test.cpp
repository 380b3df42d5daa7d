/*
 * Checks the serializer against records described by static tables, in bytes, delimited text, XML
 * and JSON. Descriptors give each field a type, a name and an offset, and the serializer walks
 * them to write a record or to fill one. The tests cover round trips, exact output, malformed
 * input that must leave the target alone, inconsistent descriptors and injected failures. The
 * expected output depends on the type ids and on the field order in the tables, so changing either
 * one changes the literals below.
 */
#include "host/framework/serializer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host/framework/host_allocator.h"
#include "yzo/types/basic_string.h"

namespace {

using refhost::Serializer;
using yzo::SerField;
using String = yzo::types::wstring_t;

// Records with a field of every kind the module's descriptors use.
struct Inner {
  std::uint32_t id = 0;
  String label;
};

// A default-constructed Sample is the empty case in the round trips: zeros, no text and empty
// vectors.
struct Sample {
  std::uint8_t small = 0;
  bool flag = false;
  std::uint32_t count = 0;
  std::int64_t when = 0;
  std::uint64_t big = 0;
  String text;
  yzo::types::vector_t<std::uint8_t> blob;
  yzo::types::vector_t<Inner> inners;
  yzo::types::vector_t<std::uint32_t> numbers;
};

// Declared ahead of its definition because the vector helper for Inner needs a pointer to it
// before its field table exists.
extern const yzo::SerObjDescriptor kInner;
// The helper takes the address of this pointer, not of the descriptor itself, so the pointer must
// have static lifetime.
constinit const yzo::SerObjDescriptor* g_inner = &kInner;

constinit yzo::SerObjDescriptorImpl<Inner> s_innerOps;
constinit yzo::SerObjDescriptorImpl<Sample> s_sampleOps;
// Bytes and numbers are plain values, so their helpers need no element descriptor, unlike the one
// for Inner.
constinit yzo::SerVectorHelperImpl<yzo::types::vector_t<std::uint8_t>> s_bytes;
constinit yzo::SerVectorHelperImpl<yzo::types::vector_t<Inner>> s_inners(&g_inner);
constinit yzo::SerVectorHelperImpl<yzo::types::vector_t<std::uint32_t>> s_numbers;

// No field count is stored, so the end entry must come last. Bytes, text and XML follow the order
// of this table.
constinit const yzo::SerFieldDescriptor kInnerFields[] = {
    SerField(yzo::eSerUInt32, "id", 0, offsetof(Inner, id), 4),
    SerField(yzo::eSerWideString, "label", 0, offsetof(Inner, label), 32),
    yzo::SerFieldTableEnd(),
};
// The id leads the byte form in little-endian order, as 01 00 57 7e, and the text form in decimal,
// as 2119630849.
constinit const yzo::SerObjDescriptor kInner = {0x7e570001, "Inner", sizeof(Inner), kInnerFields, &s_innerOps};

// A vector field names its element type and adds the vector flag. For inners the type is the id of
// Inner, and a second flag marks the elements as records.
constinit const yzo::SerFieldDescriptor kSampleFields[] = {
    SerField(yzo::eSerByte, "small", 0, offsetof(Sample, small), 1),
    SerField(yzo::eSerBool, "flag", 0, offsetof(Sample, flag), 1),
    SerField(yzo::eSerUInt32, "count", 0, offsetof(Sample, count), 4),
    SerField(yzo::eSerUtcTime, "when", yzo::eSerFlagUtcTime, offsetof(Sample, when), 8),
    SerField(yzo::eSerUInt64, "big", 0, offsetof(Sample, big), 8),
    SerField(yzo::eSerWideString, "text", 0, offsetof(Sample, text), 32),
    SerField(yzo::eSerByte, "blob", yzo::eSerFlagVector, offsetof(Sample, blob), 16, &s_bytes),
    SerField(kInner.typeId, "inners", yzo::eSerFlagVector | yzo::eSerFlagRecordElements, offsetof(Sample, inners), 16,
             &s_inners),
    SerField(yzo::eSerUInt32, "numbers", yzo::eSerFlagVector, offsetof(Sample, numbers), 16, &s_numbers),
    yzo::SerFieldTableEnd(),
};
constinit const yzo::SerObjDescriptor kSample = {0x7e570002, "Sample", sizeof(Sample), kSampleFields, &s_sampleOps};

// A record that holds another of any type.
struct Holder {
  yzo::anyptr held;
  // Comes after a field of variable size, so it reads back correctly only if the held record was
  // consumed to its exact end.
  std::uint32_t after = 0;
};

constinit yzo::SerObjDescriptorImpl<Holder> s_holderOps;
// The held field names no record type, because the type is known only from the id stored with the
// value.
constinit const yzo::SerFieldDescriptor kHolderFields[] = {
    SerField(yzo::eSerAnyPtr, "held", 0, offsetof(Holder, held), sizeof(yzo::anyptr)),
    SerField(yzo::eSerUInt32, "after", 0, offsetof(Holder, after), 4),
    yzo::SerFieldTableEnd(),
};
constinit const yzo::SerObjDescriptor kHolder = {0x7e570003, "Holder", sizeof(Holder), kHolderFields, &s_holderOps};

Sample Rich() {
  Sample s;
  s.small = 0xFE;
  s.flag = true;
  s.count = 0xFFFFFFFF;
  // The minimum has no positive counterpart in 64 bits, so code that reads the digits and then
  // negates them would overflow.
  s.when = std::numeric_limits<std::int64_t>::min();
  s.big = std::numeric_limits<std::uint64_t>::max();
  // Holds markup characters, an embedded null, control characters, an unpaired surrogate (0xD800
  // before x) and a proper pair that forms U+1F600.
  const char16_t tricky[] = {u'<', u'&', u'>', u'"', 0, u'\t', u'\n', u'\r', 0xD800, u'x', 0xD83D, 0xDE00, u'\u00e9'};
  // The length is passed explicitly because the text would otherwise end at the embedded null. It
  // is 13 units.
  s.text.assign(tricky, sizeof(tricky) / sizeof(tricky[0]));
  for (std::uint8_t b : {0x00, 0x0F, 0xA5, 0xFF}) s.blob.push_back(b);
  s.inners.push_back(Inner{7, String(u"seven")});
  // An element with an empty label checks that a zero length does not shift what follows.
  s.inners.push_back(Inner{0, String()});
  s.numbers.push_back(1);
  // Above the signed 32-bit maximum of 2147483647, so signed handling would show.
  s.numbers.push_back(4000000000u);
  return s;
}

void ExpectSame(const Sample& a, const Sample& b) {
  EXPECT_EQ(a.small, b.small);
  EXPECT_EQ(a.flag, b.flag);
  EXPECT_EQ(a.count, b.count);
  EXPECT_EQ(a.when, b.when);
  EXPECT_EQ(a.big, b.big);
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(std::vector<std::uint8_t>(a.blob.begin(), a.blob.end()),
            std::vector<std::uint8_t>(b.blob.begin(), b.blob.end()));
  // Stops this helper when the sizes differ, so the indexed loop never reads past the shorter
  // vector.
  ASSERT_EQ(a.inners.size(), b.inners.size());
  for (std::uint32_t i = 0; i < a.inners.size(); ++i) {
    EXPECT_EQ(a.inners[i].id, b.inners[i].id);
    EXPECT_EQ(a.inners[i].label, b.inners[i].label);
  }
  EXPECT_EQ(std::vector<std::uint32_t>(a.numbers.begin(), a.numbers.end()),
            std::vector<std::uint32_t>(b.numbers.begin(), b.numbers.end()));
}

TEST(HostSerializer, RoundTripsEveryFieldKind) {
  const Serializer serializer;
  for (const Sample& source : {Rich(), Sample()}) {
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(serializer.ToBytes(&source, &kSample, bytes), yzo::eOk);
    Sample fromBytes;
    ASSERT_EQ(serializer.FromBytes(bytes.data(), bytes.size(), &fromBytes, &kSample), yzo::eOk);
    ExpectSame(fromBytes, source);

    std::u16string xml;
    ASSERT_EQ(serializer.ToXml(&source, &kSample, xml), yzo::eOk);
    // The target starts full. When the source is the empty Sample, old text and vector elements
    // must be replaced, not kept or appended to.
    Sample fromXml = Rich();
    ASSERT_EQ(serializer.FromXml(xml, &fromXml, &kSample), yzo::eOk);
    ExpectSame(fromXml, source);
  }
}

TEST(HostSerializer, TheDocumentedEncodings) {
  const Serializer serializer;
  Inner inner{0x01020304, String(u"a&\x01")};
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(serializer.ToBytes(&inner, &kInner, bytes), yzo::eOk);
  // Four bytes of type id, four of id, then the label's length as a 32-bit count of UTF-16 units
  // (3), then two bytes for each unit: 18 bytes in total.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x01, 0x00, 0x57, 0x7e, 0x04, 0x03, 0x02, 0x01, 0x03, 0x00, 0x00, 0x00,
                                              'a', 0, '&', 0, 0x01, 0}));
  std::u16string xml;
  ASSERT_EQ(serializer.ToXml(&inner, &kInner, xml), yzo::eOk);
  // 0x01020304 is 16909060 in decimal. The control character becomes a reference with four hex
  // digits.
  EXPECT_EQ(
      xml, u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><Inner><id>16909060</id><label>a&amp;&#x0001;</label></Inner>");

  Sample sample;
  sample.blob.push_back(0xA5);
  sample.numbers.push_back(9);
  sample.inners.push_back(Inner{});
  ASSERT_EQ(serializer.ToXml(&sample, &kSample, xml), yzo::eOk);
  // Searching for the part from the root element onward leaves the XML declaration out of this
  // check. Bytes are uppercase hex, record elements use their type's name, and plain elements use
  // "item".
  EXPECT_NE(
      xml.find(u"<Sample><small>0</small><flag>false</flag><count>0</count><when>0</when><big>0</big><text></text>"
               u"<blob>A5</blob><inners><Inner><id>0</id><label></label></Inner></inners>"
               u"<numbers><item>9</item></numbers></Sample>"),
      std::u16string::npos);
}

TEST(HostSerializer, ReadsXmlByFieldName) {
  const Serializer serializer;
  Inner inner;
  // The fields come in reverse order, next to a comment, whitespace and an unknown element with a
  // child. Fields are matched by name and unknown ones skipped, but spaces inside a label belong
  // to its value.
  ASSERT_EQ(serializer.FromXml(u"<!-- made by hand -->\r\n<Inner>\n  <extra><x/></extra>\n  <label> spaced </label>\n"
                               u"  <id>42</id>\n</Inner>\n",
                               &inner, &kInner),
            yzo::eOk);
  EXPECT_EQ(inner.id, 42u);
  EXPECT_EQ(inner.label, u" spaced ");
  // The decimal reference 49 is "1" and the hex reference 32 is "2", so the id is 12. References
  // are resolved before the number is parsed.
  ASSERT_EQ(
      serializer.FromXml(u"<Inner><id>&#49;&#x32;</id><label>&lt;&#x1F600;&apos;</label></Inner>", &inner, &kInner),
      yzo::eOk);
  EXPECT_EQ(inner.id, 12u);
  EXPECT_EQ(inner.label, u"<\U0001F600'");
}

TEST(HostSerializer, BadInputLeavesTheTargetAsItWas) {
  const Serializer serializer;
  const Sample source = Rich();
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(serializer.ToBytes(&source, &kSample, bytes), yzo::eOk);

  Sample target = Rich();
  target.text = u"untouched";
  // Cutting the bytes at each possible length, zero included, must fail. A late cut fails after
  // earlier fields were readable, so storing fields straight into the target would show in its
  // text.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_EQ(serializer.FromBytes(bytes.data(), cut, &target, &kSample), yzo::eInvalidArgument) << cut;
  // One extra byte is an error too: the input must be used up exactly.
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_EQ(serializer.FromBytes(longer.data(), longer.size(), &target, &kSample), yzo::eInvalidArgument);
  // A type id that does not match the descriptor has its own code, separate from malformed data.
  EXPECT_EQ(serializer.FromBytes(bytes.data(), bytes.size(), &target, &kInner), 0x8000005du);
  std::vector<std::uint8_t> badBool = bytes;
  // Bytes 0 to 3 are the type id and byte 4 is small, so byte 5 is flag. A bool accepts 0 and 1
  // here, not 2.
  badBool[5] = 2;
  EXPECT_EQ(serializer.FromBytes(badBool.data(), badBool.size(), &target, &kSample), yzo::eInvalidArgument);
  EXPECT_EQ(target.text, u"untouched");

  Inner inner{5, String(u"kept")};
  // In order: empty input, a missing field, a non-numeric id, 4294967296 (one above the 32-bit
  // maximum), an unclosed element, an attribute, an unknown entity and a second root element.
  const char16_t* const documents[] = {
      u"",
      u"<Inner><id>1</id></Inner>",
      u"<Inner><id>x</id><label/></Inner>",
      u"<Inner><id>4294967296</id><label/></Inner>",
      u"<Inner><id>1</id><label>open</Inner>",
      u"<Inner a=\"1\"><id>1</id><label/></Inner>",
      u"<Inner><id>1</id><label>&bogus;</label></Inner>",
      u"<Inner><id>1</id><label/></Inner><Inner/>",
  };
  for (const char16_t* document : documents)
    EXPECT_EQ(serializer.FromXml(document, &inner, &kInner), yzo::eInvalidArgument) << std::u16string(document).size();
  // A different root name counts as a type mismatch, with the same code as a wrong type id in
  // bytes.
  EXPECT_EQ(serializer.FromXml(u"<Other><id>1</id><label/></Other>", &inner, &kInner), 0x8000005du);
  EXPECT_EQ(serializer.FromXml(u"<Sample><blob>ABC</blob></Sample>", &target, &kSample), yzo::eInvalidArgument);
  EXPECT_EQ(inner.id, 5u);
  EXPECT_EQ(inner.label, u"kept");

  // The nesting is well formed and sits in an unknown element, which is normally skipped. It is
  // refused for its depth, which bounds how far a reader can descend.
  std::u16string deep = u"<Inner><id>1</id><label/>";
  for (int i = 0; i < 100; ++i) deep += u"<a>";
  for (int i = 0; i < 100; ++i) deep += u"</a>";
  EXPECT_EQ(serializer.FromXml(deep + u"</Inner>", &inner, &kInner), yzo::eInvalidArgument);
}

TEST(HostSerializer, InconsistentDescriptorsAreRefused) {
  const Serializer serializer;
  Inner inner;
  std::vector<std::uint8_t> bytes;
  std::u16string xml;

  // Four bytes starting two before the end of Inner would reach two bytes past the object, so the
  // field is refused before it is read.
  const yzo::SerFieldDescriptor outside[] = {SerField(yzo::eSerUInt32, "id", 0, sizeof(Inner) - 2, 4),
                                             yzo::SerFieldTableEnd()};
  const yzo::SerObjDescriptor badOffset = {1, "Inner", sizeof(Inner), outside, &s_innerOps};
  EXPECT_EQ(serializer.ToBytes(&inner, &badOffset, bytes), yzo::eInvalidArgument);

  const yzo::SerFieldDescriptor unknown[] = {SerField(0x99, "id", 0, 0, 4), yzo::SerFieldTableEnd()};
  const yzo::SerObjDescriptor badType = {1, "Inner", sizeof(Inner), unknown, &s_innerOps};
  EXPECT_EQ(serializer.ToBytes(&inner, &badType, bytes), yzo::eNotSupported);

  const yzo::SerFieldDescriptor badName[] = {SerField(yzo::eSerUInt32, "two words", 0, 0, 4), yzo::SerFieldTableEnd()};
  const yzo::SerObjDescriptor badXml = {1, "Inner", sizeof(Inner), badName, &s_innerOps};
  // The byte form stores no field names, so a name with a space does no harm here. XML needs it as
  // an element name and refuses it.
  EXPECT_EQ(serializer.ToBytes(&inner, &badXml, bytes), yzo::eOk);
  EXPECT_EQ(serializer.ToXml(&inner, &badXml, xml), yzo::eInvalidArgument);
  EXPECT_TRUE(xml.empty());

  EXPECT_EQ(serializer.ToBytes(nullptr, &kInner, bytes), yzo::eInvalidArgument);
  EXPECT_EQ(serializer.ToXml(&inner, nullptr, xml), yzo::eInvalidArgument);
}

TEST(HostSerializer, FailsOnDemand) {
  Serializer serializer;
  const Inner inner{3, String(u"x")};
  // The old contents must be replaced. Left in front, they would be taken for the start of the
  // type id, and the final read would fail.
  std::vector<std::uint8_t> bytes{1, 2};
  std::u16string xml = u"before";
  // Failures are set per step, so ToBytes still works between the two that fail.
  serializer.failures()[Serializer::Step::kToXml].FailAll(0x80000045);
  serializer.failures()[Serializer::Step::kFromBytes].FailAll(0x80000041);
  EXPECT_EQ(serializer.ToXml(&inner, &kInner, xml), 0x80000045u);
  EXPECT_EQ(xml, u"before");
  ASSERT_EQ(serializer.ToBytes(&inner, &kInner, bytes), yzo::eOk);
  Inner target;
  EXPECT_EQ(serializer.FromBytes(bytes.data(), bytes.size(), &target, &kInner), 0x80000041u);
  EXPECT_EQ(target.id, 0u);
  // Stop lifts the injected failures, and the same bytes then read normally, which shows that the
  // failed read did not alter them.
  serializer.failures().Stop();
  EXPECT_EQ(serializer.FromBytes(bytes.data(), bytes.size(), &target, &kInner), yzo::eOk);
  EXPECT_EQ(target.id, 3u);
}

TEST(HostSerializer, JsonForTheProductsDataFiles) {
  const Serializer serializer;
  Sample source = Rich();
  // JSON carries code points: an unpaired surrogate has no form there.
  const char16_t text[] = {u'<', u'&', u'"', u'\\', 0, u'\t', u'\n', 0xD83D, 0xDE00, u'\u00e9'};
  source.text.assign(text, sizeof(text) / sizeof(text[0]));
  for (const Sample& sample : {source, Sample()}) {
    std::string json;
    ASSERT_EQ(serializer.ToJson(&sample, &kSample, json), yzo::eOk);
    Sample read = Rich();
    ASSERT_EQ(serializer.FromJson(json, &read, &kSample), yzo::eOk) << json;
    ExpectSame(read, sample);
  }

  // Fields by name, unknown members skipped, UTF-8 text.
  Inner inner;
  // The label holds the same letter twice, once as raw UTF-8 and once as a JSON escape, and both
  // must decode to U+00E9.
  ASSERT_EQ(
      serializer.FromJson("{\"label\": \"caf\xc3\xa9 \\u00e9\", \"extra\": [1, {}], \"id\": 42}", &inner, &kInner),
      yzo::eOk);
  EXPECT_EQ(inner.id, 42u);
  EXPECT_EQ(inner.label, u"caf\u00e9 \u00e9");
  // After the empty text and the non-object come a missing field, a number given as a string, a
  // negative value, one above the 32-bit maximum, invalid UTF-8 and an unclosed string.
  const char* const bad[] = {
      "",
      "[]",
      "{\"id\": 1}",
      "{\"id\": \"1\", \"label\": \"\"}",
      "{\"id\": -1, \"label\": \"\"}",
      "{\"id\": 4294967296, \"label\": \"\"}",
      "{\"id\": 1, \"label\": \"\xff\"}",
      "{\"id\": 1, \"label\": \"open}",
  };
  for (const char* document : bad)
    EXPECT_EQ(serializer.FromJson(document, &inner, &kInner), yzo::eInvalidArgument) << document;
  EXPECT_EQ(inner.id, 42u);
}

// Each form written exactly, a held record and an empty holder among the fields; the held record
// reads back from each form that holds one.
TEST(HostSerializer, EveryFormByteForByte) {
  auto allocator = refhost::Make<refhost::Allocator>();
  // Maps a stored type id to its descriptor. Reading a held record depends on it, since the data
  // carries the id alone; other ids give null.
  const Serializer serializer(
      [](std::uint32_t typeId) -> const yzo::SerObjDescriptor* { return typeId == kInner.typeId ? &kInner : nullptr; });
  Holder holder;
  const Inner inner{9, String(u"n|\\")};
  // The held record is made through the type's own operations. The pointer keeps the descriptor
  // and allocator with it, so it can be typed and freed later.
  holder.held =
      yzo::anyptr(kInner.impl->Create(&inner, allocator.get()), &kInner, yzo::abi_v1_allocator(allocator.get()));
  holder.after = 5;
  const Holder empty;
  const Sample rich = Rich(), plain;

  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(serializer.ToBytes(&holder, &kHolder, bytes), yzo::eOk);
  // The held record is written in place with its own type id, directly after that of Holder, and
  // the value 5 of the next field follows it.
  EXPECT_EQ(bytes,
            (std::vector<std::uint8_t>{0x03, 0x00, 0x57, 0x7e, 0x01, 0x00, 0x57, 0x7e, 0x09, 0x00, 0x00, 0x00, 0x03,
                                       0x00, 0x00, 0x00, 'n',  0x00, '|',  0x00, '\\', 0x00, 0x05, 0x00, 0x00, 0x00}));
  Holder read;
  ASSERT_EQ(serializer.FromBytes(bytes.data(), bytes.size(), &read, &kHolder), yzo::eOk);
  ASSERT_EQ(read.held.type_id(), kInner.typeId);
  EXPECT_EQ(static_cast<const Inner*>(read.held.get())->label, inner.label);
  ASSERT_EQ(serializer.ToBytes(&empty, &kHolder, bytes), yzo::eOk);
  // An empty holder writes a zero type id and no record, so the whole is three 32-bit values.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x03, 0x00, 0x57, 0x7e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  ASSERT_EQ(serializer.ToBytes(&rich, &kSample, bytes), yzo::eOk);
  // Vectors begin with a 32-bit count. The elements of inners carry no type id, because the
  // field's descriptor already fixes their type.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{
                       0x02, 0x00, 0x57, 0x7e, 0xfe, 0x01, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                       0x00, 0x80, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x0d, 0x00, 0x00, 0x00, 0x3c, 0x00,
                       0x26, 0x00, 0x3e, 0x00, 0x22, 0x00, 0x00, 0x00, 0x09, 0x00, 0x0a, 0x00, 0x0d, 0x00, 0x00, 0xd8,
                       0x78, 0x00, 0x3d, 0xd8, 0x00, 0xde, 0xe9, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x0f, 0xa5, 0xff,
                       0x02, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x73, 0x00, 0x65, 0x00,
                       0x76, 0x00, 0x65, 0x00, 0x6e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00,
                       0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x28, 0x6b, 0xee}));

  std::string text;
  ASSERT_EQ(serializer.ToText(&holder, &kHolder, text), yzo::eOk);
  EXPECT_EQ(text, "2119630851|2119630849|9|n\\|\\\\|5|");
  // Reset to an empty holder, so that the record checked below cannot be left over from the byte
  // form.
  read = Holder();
  ASSERT_EQ(serializer.FromText(text, &read, &kHolder), yzo::eOk);
  ASSERT_EQ(read.held.type_id(), kInner.typeId);
  EXPECT_EQ(static_cast<const Inner*>(read.held.get())->label, inner.label);
  ASSERT_EQ(serializer.ToText(&empty, &kHolder, text), yzo::eOk);
  EXPECT_EQ(text, "2119630851|0|0|");
  ASSERT_EQ(serializer.ToText(&rich, &kSample, text), yzo::eOk);
  // Only the null and the unpaired surrogate are escaped in this text. Tab and line breaks stay
  // raw, and the proper pair becomes UTF-8. The blob is one hex field with no count, while the
  // other vectors put their count first.
  EXPECT_EQ(text,
            "2119630850|254|1|4294967295|-9223372036854775808|18446744073709551615|<&>\"\\u0000\t\n\r\\uD800x"
            "\xf0\x9f\x98\x80\xc3\xa9|000FA5FF|2|7|seven|0||2|1|4000000000|");
  ASSERT_EQ(serializer.ToText(&plain, &kSample, text), yzo::eOk);
  // The two empty fields in the middle are the text and the blob; the two zeros after them are the
  // counts of inners and numbers.
  EXPECT_EQ(text, "2119630850|0|0|0|0|0|||0|0|");

  std::u16string xml;
  ASSERT_EQ(serializer.ToXml(&holder, &kHolder, xml), yzo::eOk);
  // The type id comes before the held element, so a reader knows which descriptor to use before it
  // reaches the record.
  EXPECT_EQ(xml,
            u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><Holder><held><type>2119630849</type><Inner><id>9</id>"
            u"<label>n|\\</label></Inner></held><after>5</after></Holder>");
  read = Holder();
  ASSERT_EQ(serializer.FromXml(xml, &read, &kHolder), yzo::eOk);
  ASSERT_EQ(read.held.type_id(), kInner.typeId);
  EXPECT_EQ(static_cast<const Inner*>(read.held.get())->label, inner.label);
  ASSERT_EQ(serializer.ToXml(&empty, &kHolder, xml), yzo::eOk);
  EXPECT_EQ(xml,
            u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><Holder><held><type>0</type></held><after>0</after></Holder>");
  ASSERT_EQ(serializer.ToXml(&rich, &kSample, xml), yzo::eOk);
  // XML writes surrogates as separate references even when they form a pair, while the quote and
  // the accented letter stay as they are.
  EXPECT_EQ(xml,
            u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><Sample><small>254</small><flag>true</flag>"
            u"<count>4294967295</count><when>-9223372036854775808</when><big>18446744073709551615</big>"
            u"<text>&lt;&amp;&gt;\"&#x0000;&#x0009;&#x000A;&#x000D;&#xD800;x&#xD83D;&#xDE00;\u00e9</text>"
            u"<blob>000FA5FF</blob><inners><Inner><id>7</id><label>seven</label></Inner><Inner><id>0</id><label>"
            u"</label></Inner></inners><numbers><item>1</item><item>4000000000</item></numbers></Sample>");

  std::string json = "before";
  // JSON has no form for a held record here, and the refusal leaves the earlier output in place.
  EXPECT_EQ(serializer.ToJson(&holder, &kHolder, json), yzo::eNotSupported);
  EXPECT_EQ(json, "before");
  // Members come out in alphabetical order, not in the order of the field table, and the blob is
  // an array of numbers instead of hex.
  ASSERT_EQ(serializer.ToJson(&rich, &kSample, json), yzo::eOk);
  // An unpaired surrogate becomes U+FFFD.
  EXPECT_EQ(json,
            "{\n  \"big\": 18446744073709551615,\n  \"blob\": [\n    0,\n    15,\n    165,\n    255\n  ],\n"
            "  \"count\": 4294967295,\n  \"flag\": true,\n  \"inners\": [\n    {\n      \"id\": 7,\n"
            "      \"label\": \"seven\"\n    },\n    {\n      \"id\": 0,\n      \"label\": \"\"\n    }\n  ],\n"
            "  \"numbers\": [\n    1,\n    4000000000\n  ],\n  \"small\": 254,\n"
            "  \"text\": \"<&>\\\"\\u0000\\t\\n\\r\xef\xbf\xbdx\xf0\x9f\x98\x80\xc3\xa9\",\n"
            "  \"when\": -9223372036854775808\n}");
  ASSERT_EQ(serializer.ToJson(&plain, &kSample, json), yzo::eOk);
  EXPECT_EQ(json,
            "{\n  \"big\": 0,\n  \"blob\": [],\n  \"count\": 0,\n  \"flag\": false,\n  \"inners\": [],\n"
            "  \"numbers\": [],\n  \"small\": 0,\n  \"text\": \"\",\n  \"when\": 0\n}");
}

}  // namespace
