// The byte form (serializer.h): little-endian values in walk order.
#include "host/framework/serializer.h"

#include <string>
#include <string_view>
#include <vector>

#include "host/framework/serializer_walk.h"

namespace refhost {

namespace {

using namespace record_walk;

// Write, from StreamWriting, sends the type id through Unsigned and then lets RecordWriter call
// these methods value by value. The writer appends to a vector it does not own, which has to
// outlive it.
class ByteWriter final : public StreamWriting<ByteWriter> {
 public:
  explicit ByteWriter(std::vector<std::uint8_t>& out) noexcept : m_out(out) {}

  void Unsigned(Stream, std::uint64_t value, unsigned bytes) {
    // The shifts put the lowest byte first whatever the machine's byte order: 0x0102 in 2 bytes
    // becomes 02 01.
    for (unsigned i = 0; i < bytes; ++i) m_out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void Bool(Stream, bool value) { m_out.push_back(value ? 1 : 0); }
  void Signed(Stream at, std::int64_t value) { Unsigned(at, static_cast<std::uint64_t>(value), 8); }
  // The unit count, then the UTF-16 units.
  void Text(Stream at, std::u16string_view text) {
    Unsigned(at, text.size(), 4);
    for (char16_t unit : text) Unsigned(at, unit, 2);
  }

 private:
  std::vector<std::uint8_t>& m_out;
};

class ByteReader final : public StreamReading<ByteReader> {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) noexcept : m_next(data), m_end(data + size) {}

  std::size_t Remaining() const noexcept { return static_cast<std::size_t>(m_end - m_next); }

  std::uint64_t Unsigned(Stream, unsigned bytes) {
    // Checked before a byte is taken, so short input ends the walk with eInvalidArgument instead
    // of reading past m_end.
    Require(Remaining() >= bytes);
    std::uint64_t value = 0;
    // The byte is widened before the shift, since shifting an int by 32 or more is undefined.
    for (unsigned i = 0; i < bytes; ++i) value |= std::uint64_t(*m_next++) << (8 * i);
    return value;
  }
  bool Bool(Stream at) {
    const std::uint64_t value = Unsigned(at, 1);
    // A byte such as 2 is refused rather than read as true.
    Require(value <= 1);
    return value == 1;
  }
  std::int64_t Signed(Stream at) { return static_cast<std::int64_t>(Unsigned(at, 8)); }
  std::u16string Text(Stream at) {
    const auto count = static_cast<std::uint32_t>(Unsigned(at, 4));
    // The count is held against the input left before anything is allocated: 10 bytes left allow
    // at most 5 units. Dividing avoids a product that could overflow.
    Require(count <= Remaining() / 2);
    std::u16string units(count, u'\0');
    for (char16_t& unit : units) unit = static_cast<char16_t>(Unsigned(at, 2));
    return units;
  }

 private:
  const std::uint8_t* m_next;
  const std::uint8_t* m_end;
};

}  // namespace

result_t Serializer::ToBytes(const void* record, const SerObjDescriptor* descriptor,
                             std::vector<std::uint8_t>& out) const {
  return Run(m_failures[Step::kToBytes], record && descriptor, [&] {
    // The walk fills a local vector and swaps it in at the end, so a failed walk leaves out as it
    // was.
    std::vector<std::uint8_t> bytes;
    ByteWriter(bytes).Write(*descriptor, record);
    out.swap(bytes);
  });
}

result_t Serializer::FromBytes(const void* data, std::size_t size, void* record,
                               const SerObjDescriptor* descriptor) const {
  // Null data passes with size 0, but the read then fails because there is no type id to take.
  return Run(m_failures[Step::kFromBytes], (data || !size) && record && descriptor, [&] {
    ByteReader(static_cast<const std::uint8_t*>(data), size).Read(m_lookup, *descriptor, record);
  });
}

}  // namespace refhost
