/*
 * Pins down the binary layout and the helper functions that the serializer relies on for the two
 * container records, and the texts made from them for tracing. The descriptor tables are compared
 * row by row with literal offsets and sizes, so a reordered, resized or added field fails here.
 * The type-erased operations and the byte vector helper are then called through those same
 * descriptors, as a serializer would reach them. The last tests fix the exact wording of ToString
 * and AlgorithmName.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "container_fixture.h"
#include "emergency_container/utils.h"
#include "yzo/exception.h"

namespace {

using namespace container_test;
using emergency_container::AlgorithmName;
using emergency_container::ToString;

// The expected content of one field descriptor. The vector flag says only whether the field has a
// vector helper, not which one.
struct FieldRow {
  std::uint32_t type;
  const char* name;
  std::uint32_t flags;
  std::uint32_t offset;
  std::uint32_t size;
  bool vector;
};

// Walks the table up to its end marker. A table that is too long stops at the ASSERT_LT, and one
// that is too short is caught by the count after the loop.
void ExpectTable(const yzo::SerObjDescriptor& descriptor, const std::vector<FieldRow>& rows) {
  std::size_t i = 0;
  for (; !yzo::IsSerFieldTableEnd(descriptor.fields[i]); ++i) {
    // Must come before rows[i] is read, as a surplus field would otherwise index past the end of
    // the expected rows.
    ASSERT_LT(i, rows.size());
    const yzo::SerFieldDescriptor& field = descriptor.fields[i];
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(field.type, rows[i].type);
    EXPECT_STREQ(field.name, rows[i].name);
    EXPECT_EQ(field.flags, rows[i].flags);
    EXPECT_EQ(field.offset, rows[i].offset);
    EXPECT_EQ(field.size, rows[i].size);
    EXPECT_EQ(field.vectorHelper != nullptr, rows[i].vector);
    // The OR is zero only if each of the three reserved members is zero, so one comparison covers
    // them.
    EXPECT_EQ(field.reserved5 | field.reserved6 | field.reserved8, 0u);
  }
  EXPECT_EQ(i, rows.size());
  // The entry after the last field has to be blank, since it marks where a reader of the table
  // stops.
  const yzo::SerFieldDescriptor& end = descriptor.fields[i];
  EXPECT_EQ(end.type | end.offset | end.size, 0u);
  EXPECT_EQ(end.name, nullptr);
}

TEST(ContainerRecords, Descriptors) {
  using namespace emergency_container;
  EXPECT_EQ(g_containerDataDescriptor, &kContainerDataDescriptor);
  EXPECT_EQ(kContainerDataDescriptor.typeId, 0xd2444a01u);
  EXPECT_STREQ(kContainerDataDescriptor.name, "ContainerData");
  // The last field starts at 256 and takes 32 bytes, which makes 288. The flag at 252 takes one
  // byte, and three bytes of padding bring the next string to 256.
  EXPECT_EQ(kContainerDataDescriptor.size, 288u);
  ExpectTable(kContainerDataDescriptor, {
                                            {0x13, "creationTimeUTC", 0x1000, 0, 8, false},
                                            {0x13, "expirationTimeUTC", 0x1000, 8, 8, false},
                                            {0x12, "deviceCategory", 0, 16, 4, false},
                                            {0x12, "deviceType", 0, 20, 4, false},
                                            {0x40, "friendlyName", 0, 24, 32, false},
                                            {0x40, "deviceId", 0, 56, 32, false},
                                            {0x40, "parentDeviceId", 0, 88, 32, false},
                                            {0x40, "userName", 0, 120, 32, false},
                                            {0x40, "sid", 0, 152, 32, false},
                                            {0x40, "computerName", 0, 184, 32, false},
                                            {0x40, "machineId", 0, 216, 32, false},
                                            {0x12, "durationHours", 0, 248, 4, false},
                                            {0x26, "accessGranted", 0, 252, 1, false},
                                            {0x40, "uuid", 0, 256, 32, false},
                                        });

  EXPECT_EQ(g_containerPacketDescriptor, &kContainerPacketDescriptor);
  EXPECT_EQ(kContainerPacketDescriptor.typeId, 0xd937d9ceu);
  EXPECT_STREQ(kContainerPacketDescriptor.name, "ContainerPacket");
  // 4 bytes of version and two vectors of 16 bytes each, with no padding between them: 4 + 16 + 16
  // = 36.
  EXPECT_EQ(kContainerPacketDescriptor.size, 36u);
  ExpectTable(kContainerPacketDescriptor, {
                                              {0x12, "version", 0, 0, 4, false},
                                              {0x0f, "keyBlob", 0x2000, 4, 16, true},
                                              {0x0f, "dataBlob", 0x2000, 20, 16, true},
                                          });
}

TEST(ContainerRecords, OperationsCopyMoveAndDestroyMemberwise) {
  yzo::ISerObjOperations& ops = *emergency_container::kContainerDataDescriptor.impl;
  const ContainerData sample = SampleRequest();

  // Raw memory with the size and alignment of the record: Construct builds the object in place, so
  // no live object may be there beforehand.
  alignas(ContainerData) unsigned char place[sizeof(ContainerData)];
  ops.Construct(place, nullptr);
  auto* built = reinterpret_cast<ContainerData*>(place);
  ExpectSameRecord(*built, ContainerData{});
  ops.Assign(&sample, built);
  ExpectSameRecord(*built, sample);

  ContainerData moved;
  // A moved-from record is still an object, so it needs the Destroy below like any other.
  EXPECT_TRUE(ops.Move(built, &moved));
  ExpectSameRecord(moved, sample);
  // Destroy only ends the object's life. The memory is a local array here and must not be freed.
  ops.Destroy(built);

  void* created = ops.Create(&sample, nullptr);
  ASSERT_NE(created, nullptr);
  ExpectSameRecord(*static_cast<ContainerData*>(created), sample);
  // For a record from Create the two steps are separate: first the destructor, then the return of
  // the block to the allocator.
  ops.Destroy(created);
  yzo::abi_v1_allocator().deallocate(created);
}

TEST(ContainerRecords, ByteVectorHelper) {
  // Field 1 is keyBlob, one of the two fields with a vector helper.
  const yzo::SerFieldDescriptor& field = emergency_container::kContainerPacketDescriptor.fields[1];
  yzo::SerVectorHelper& helper = *field.vectorHelper;
  ByteVector bytes = ToBytes("abc");
  std::uint32_t n = 99;
  void* element = nullptr;

  EXPECT_EQ(helper.Resize(nullptr, 1), 0x80000046u);
  EXPECT_EQ(helper.Resize(&bytes, 5), 0u);
  // Growing from 3 to 5 keeps "abc" and adds zero bytes. The length is passed to the string
  // because a plain literal would end at the first NUL.
  EXPECT_EQ(ToText(bytes), std::string("abc\0\0", 5));
  EXPECT_EQ(helper.Resize(&bytes, 2), 0u);
  EXPECT_EQ(helper.Size(&bytes, &n), 0u);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(helper.Size(nullptr, &n), 0x80000046u);
  EXPECT_EQ(helper.Size(&bytes, nullptr), 0x80000046u);
  // After shrinking to 2 the valid indexes are 0 and 1. Index 2 equals the size and is already
  // refused.
  EXPECT_EQ(helper.Element(&bytes, 1, &element), 0u);
  EXPECT_EQ(element, bytes.data() + 1);
  EXPECT_EQ(helper.Element(&bytes, 2, &element), 0x80000046u);
  EXPECT_EQ(helper.Element(&bytes, 0, nullptr), 0x80000046u);

  // Starts as a valid pointer to show that the call clears it: the elements are plain bytes and
  // have no descriptor of their own.
  const yzo::SerObjDescriptor* descriptor = &emergency_container::kContainerDataDescriptor;
  EXPECT_EQ(helper.ElementDescriptor(&descriptor), 0x8000004cu);
  EXPECT_EQ(descriptor, nullptr);
  EXPECT_EQ(helper.ElementDescriptor(nullptr), 0x80000046u);
  EXPECT_EQ(helper.ElementSize(&n), 0u);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(helper.ElementSize(nullptr), 0x80000046u);
}

TEST(ContainerRecords, ByteVectorHelperResizeFailureIsItsResult) {
  // Declared before the vector that uses it, so that it is destroyed after the vector.
  refhost::Ref<refhost::Allocator> allocator = refhost::Make<refhost::Allocator>();
  ByteVector bytes{yzo::abi_v1_allocator(allocator.get())};
  allocator->failures().FailAll();
  // The failed allocation must come back as a result code and not as an exception, with the vector
  // still empty.
  EXPECT_EQ(emergency_container::kContainerPacketDescriptor.fields[2].vectorHelper->Resize(&bytes, 10), 0x80000041u);
  EXPECT_TRUE(bytes.empty());
  allocator->failures().Stop();
}

TEST(ContainerRecords, ToString) {
  // The record's userName does not appear in the text, and Sid and Uuid stand without quotes,
  // unlike the other strings.
  EXPECT_EQ(ToString(ContainerData{}),
            u"CreationTimeUTC: 0, ExpirationTimeUTC: 0, DeviceCategory: 0, DeviceType: 0, FriendlyName: '', "
            u"DeviceId: '', ParentDeviceId: '', Sid: , ComputerName: '', MachineId: '', DurationHours: 0, "
            u"AccessGranted: 0, Uuid: ");

  ContainerData data = SampleRequest();
  // A negative time shows that the value is printed as signed.
  data.creationTimeUTC = -5;
  data.accessGranted = true;
  data.friendlyName = u"Stick";
  data.deviceId = u"USB\\1";
  data.parentDeviceId = u"USB\\0";
  EXPECT_EQ(ToString(data),
            u"CreationTimeUTC: -5, ExpirationTimeUTC: 139249056000000000, DeviceCategory: 1, DeviceType: 12, "
            u"FriendlyName: 'Stick', DeviceId: 'USB\\1', ParentDeviceId: 'USB\\0', Sid: S-1-5-21-1-2-3-1001, "
            u"ComputerName: 'DESKTOP-7F3K2', MachineId: '8C1D4E5F-0A1B-2C3D-4E5F-60718293A4B5', "
            u"DurationHours: 8, AccessGranted: 1, Uuid: 00010203-0405-0607-0809-0A0B0C0D0E0F");
}

TEST(ContainerRecords, AlgorithmName) {
  EXPECT_EQ(AlgorithmName(0), u"Undefined");
  EXPECT_EQ(AlgorithmName(1), u"Rc4");
  EXPECT_EQ(AlgorithmName(2), u"Aes256");
  try {
    AlgorithmName(3);
    // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
    FAIL();
  } catch (const yzo::CheckFailedException& e) {
    EXPECT_STREQ(e.GetFile(), "utils");
    EXPECT_EQ(e.GetLine(), 48u);
  }
}

}  // namespace
