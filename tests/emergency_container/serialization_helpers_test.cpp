/*
 * Exercises the helpers that turn a record into binary bytes and a packet into XML text and back,
 * using the host's serializer services. Round trips come first, followed by a failure at each
 * service step, null services and a service that the locator does not have. Failures are
 * exceptions here, not result codes, and their texts name the step and its source line, so moving
 * code in the helpers changes the expected strings. Throughout, a failed call must leave the
 * caller's output as it was.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "container_fixture.h"
#include "emergency_container/serialization_helpers.h"
#include "yzo/exception.h"

namespace {

using namespace container_test;
using namespace emergency_container;
using Step = refhost::Serializer::Step;
using Operation = refhost::SerializerServices::Operation;

// The what() of the GenericException that f throws; empty when it throws none.
std::string GenericFailure(const std::function<void()>& f) {
  // Only GenericException is caught. Any other type leaves this function and fails the test, so an
  // empty result really means that nothing was thrown.
  try {
    f();
  } catch (const GenericException& e) {
    return e.what();
  }
  return {};
}

class SerializationHelpers : public ContainerTest {};

TEST_F(SerializationHelpers, RecordRoundTripsThroughBinary) {
  const ContainerData sample = SampleRequest();
  // The buffer starts filled to show that the output is replaced and not appended to.
  ByteVector bytes = ToBytes("old content");
  SerializeData(locator(), sample, bytes);
  // A loose lower bound that rules out an almost empty output without fixing the binary format.
  EXPECT_GT(bytes.size(), 200u);

  ContainerData read;
  DeserializeData(locator(), bytes, read);
  ExpectSameRecord(read, sample);
}

TEST_F(SerializationHelpers, PacketRoundTripsThroughXml) {
  ByteVector bytes = ToBytes("old content");
  WritePacket(locator(), ContainerPacket{}, bytes);
  // ASSERT, because the conversion to text below needs whole two-byte units.
  ASSERT_EQ(bytes.size() % 2, 0u);
  const std::u16string text = ContainerText(bytes);
  // UTF-16 low byte first, no byte-order mark, no terminating NUL.
  EXPECT_EQ(text.substr(0, 5), u"<?xml");
  EXPECT_EQ(text.back(), u'>');
  EXPECT_NE(text.find(u"<ContainerPacket>"), std::u16string::npos);

  ContainerPacket read;
  // Filled in beforehand, so that the zero version and the empty blobs below can only come from
  // reading the packet.
  read.version = 7;
  read.keyBlob = ToBytes("key");
  ReadPacket(locator(), bytes, read);
  EXPECT_EQ(read.version, 0u);
  EXPECT_TRUE(read.keyBlob.empty());
  EXPECT_TRUE(read.dataBlob.empty());

  ContainerPacket packet;
  packet.version = 2;
  // NUL and 0x01 cannot stand as characters in XML, so this checks that blobs are encoded on the
  // way. The length is explicit because the literal contains a NUL.
  packet.keyBlob = ToBytes(std::string("\0\x01\xff", 3));
  packet.dataBlob = ToBytes("payload");
  WritePacket(locator(), packet, bytes);
  // An odd last byte is dropped before the bytes are read as UTF-16.
  bytes.push_back('x');
  ReadPacket(locator(), bytes, read);
  EXPECT_EQ(read.version, 2u);
  EXPECT_EQ(ToText(read.keyBlob), std::string("\0\x01\xff", 3));
  EXPECT_EQ(ToText(read.dataBlob), "payload");
  EXPECT_EQ(m_serializers->LastStorageMode(), eXmlStorageRead);
}

TEST_F(SerializationHelpers, EmptyBytesReachTheServicesAsAnEmptyText) {
  ContainerPacket read;
  // The text names the deserializing step at 149, so empty input passes both the parameter check
  // at 134 and the creation of the storage at 143.
  EXPECT_EQ(GenericFailure([&] { ReadPacket(locator(), ByteVector{}, read); }),
            "Exception occurred at serializationhelpers(149): Cannot deserialize object, error code = 0x80000046");
}

TEST_F(SerializationHelpers, ServiceFailuresLeaveTheOutputAlone) {
  enum Helper { kSerializeData, kWritePacket, kDeserializeData, kReadPacket };
  struct Case {
    Helper helper;
    std::function<void(refhost::SerializerServices&)> fail;
    const char* what;
  };
  // Each row breaks one service step of one helper. The line numbers follow the order of the
  // steps: WritePacket creates the storage (113), serializes (117) and flushes (121), while
  // ReadPacket creates the storage (143) and then deserializes (149).
  const Case cases[] = {
      {kSerializeData, [](auto& s) { s.serializer().failures()[Step::kToBytes].FailAll(0x80000041); },
       "Exception occurred at serializationhelpers(91): Cannot serialize object, error code = 0x80000041"},
      {kWritePacket, [](auto& s) { s.failures()[Operation::kCreateStorage].FailAll(0x80000046); },
       "Exception occurred at serializationhelpers(113): Cannot create XML storage, error code = 0x80000046"},
      {kWritePacket, [](auto& s) { s.serializer().failures()[Step::kToXml].FailAll(0x8000004c); },
       "Exception occurred at serializationhelpers(117): Cannot serialize object, error code = 0x8000004c"},
      {kWritePacket, [](auto& s) { s.failures()[Operation::kFlush].FailAll(0x80000040); },
       "Exception occurred at serializationhelpers(121): Cannot write data to storage, error code = 0x80000040"},
      {kDeserializeData, [](auto& s) { s.serializer().failures()[Step::kFromBytes].FailAll(0x8000005d); },
       "Exception occurred at serializationhelpers(188): Cannot deserialize object, error code = 0x8000005d"},
      {kReadPacket, [](auto& s) { s.failures()[Operation::kCreateStorage].FailAll(0x80000042); },
       "Exception occurred at serializationhelpers(143): Cannot create XML storage, error code = 0x80000042"},
      {kReadPacket, [](auto& s) { s.serializer().failures()[Step::kFromXml].FailAll(0x80000046); },
       "Exception occurred at serializationhelpers(149): Cannot deserialize object, error code = 0x80000046"},
  };
  const ContainerData sample = SampleRequest();
  ContainerPacket packet;
  packet.version = 1;
  // The inputs are made before a failure is armed. The data blob doubles as the valid binary
  // record for the DeserializeData row.
  SerializeData(locator(), sample, packet.dataBlob);
  ByteVector packetBytes;
  WritePacket(locator(), packet, packetBytes);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.fail(*m_serializers);
    // Fresh outputs for each row. Only the one that the chosen helper writes to is really at risk,
    // but checking them together keeps the loop free of cases.
    ByteVector out = ToBytes("untouched");
    ContainerData data;
    ContainerPacket read;
    EXPECT_EQ(GenericFailure([&] {
                switch (c.helper) {
                  case kSerializeData: SerializeData(locator(), sample, out); break;
                  case kWritePacket: WritePacket(locator(), packet, out); break;
                  case kDeserializeData: DeserializeData(locator(), packet.dataBlob, data); break;
                  case kReadPacket: ReadPacket(locator(), packetBytes, read); break;
                }
              }),
              c.what);
    EXPECT_EQ(ToText(out), "untouched");
    ExpectSameRecord(data, ContainerData{});
    EXPECT_EQ(read.version, 0u);
    EXPECT_TRUE(read.dataBlob.empty());
    // A row arms either the services or the serializer inside them, and the two keep separate
    // failure lists, so both are reset before the next row.
    m_serializers->failures().Stop();
    m_serializers->serializer().failures().Stop();
  }
}

TEST_F(SerializationHelpers, NullServicesAreInvalidParameters) {
  const ContainerData data;
  ContainerData target;
  ByteVector out;
  const yzo::SerObjDescriptor* descriptor = g_containerDataDescriptor;
  // A local reference for the calls below. Passing it by value hands each helper a reference of
  // its own.
  refhost::Ref<IBinarySerializer> binary(m_serializers);
  // Each call has one null argument and is otherwise complete, so the message can only be due to
  // that argument.
  EXPECT_EQ(GenericFailure([&] { SerializeToBinary(descriptor, nullptr, binary, &data, out); }),
            "Exception occurred at serializationhelpers(81): Parameters are invalid");
  EXPECT_EQ(GenericFailure([&] { SerializeToBinary(descriptor, &m_host.allocator(), nullptr, &data, out); }),
            "Exception occurred at serializationhelpers(81): Parameters are invalid");
  EXPECT_EQ(GenericFailure([&] { DeserializeFromBinary(descriptor, out, nullptr, &target); }),
            "Exception occurred at serializationhelpers(179): Parameters are invalid");
  refhost::Ref<IXmlSerializer> xml(m_serializers);
  refhost::Ref<IXmlStorageFactory> factory(m_serializers);
  EXPECT_EQ(GenericFailure([&] { SerializeToXmlStorage(descriptor, &data, nullptr, xml, out); }),
            "Exception occurred at serializationhelpers(105): Parameters are invalid");
  EXPECT_EQ(GenericFailure([&] { SerializeToXmlStorage(descriptor, &data, factory, nullptr, out); }),
            "Exception occurred at serializationhelpers(105): Parameters are invalid");
  EXPECT_EQ(GenericFailure([&] { DeserializeFromXmlStorage(descriptor, out, nullptr, xml, &target); }),
            "Exception occurred at serializationhelpers(134): Parameters are invalid");
  // The helpers took over and released the references they were handed.
  EXPECT_EQ(m_serializers->RefCount(), 7u);
}

TEST_F(SerializationHelpers, MissingServiceEndsBeforeAnythingIsSerialized) {
  // Only the storage factory is missing. The lookup throws its own exception type, which names the
  // interface, so GenericFailure would not catch it.
  m_host.locator().Absent(IXmlStorageFactory::iid);
  ByteVector out = ToBytes("untouched");
  try {
    WritePacket(locator(), ContainerPacket{}, out);
    FAIL();
  } catch (const yzo::GetInterfaceException& e) {
    EXPECT_EQ(e.GetIid(), IXmlStorageFactory::iid);
  }
  EXPECT_EQ(ToText(out), "untouched");
  // The mode is still 0, so no storage was opened before the lookup failed.
  EXPECT_EQ(m_serializers->LastStorageMode(), 0u);
}

}  // namespace
