/*
 * Describes two records as constant tables that a serializer can walk without knowing the C++
 * types. Each exported pointer leads to a descriptor, which gives the record's type id, name,
 * size, field table and operations object; a field entry then gives a member's name, type, offset
 * and size. Byte vector fields lead one step further, to a shared vector helper. Everything is
 * constant-initialized, so other static objects may use it while they are constructed.
 */
#include "emergency_container/container_records.h"

#include <cstddef>

namespace emergency_container {
namespace {

using yzo::SerField;

// The descriptors below store the addresses of these objects, so they need static storage.
// constinit makes the build fail if their initialization ever had to run at start-up.
constinit yzo::SerObjDescriptorImpl<ContainerData> s_containerDataOperations;
constinit yzo::SerObjDescriptorImpl<ContainerPacket> s_containerPacketOperations;
// Bytes are no records: the helper reports no element descriptor.
constinit yzo::SerVectorHelperImpl<ByteVector> s_byteVectorHelper;

// Each field is named exactly as its member.
#define EC_FIELD(type, flags, record, member) \
  SerField((type), #member, (flags), offsetof(record, member), sizeof(record::member))
// The size is that of the vector object inside the record, not of its content; the element bytes
// are reached through the helper. As #member supplies the name, renaming a member also renames its
// serialized field.
#define EC_VECTOR_FIELD(record, member) \
  SerField(yzo::eSerByte, #member, yzo::eSerFlagVector, offsetof(record, member), sizeof(record::member), \
           &s_byteVectorHelper)

// The descriptor is given no field count, so the end entry must stay last and new fields go before
// it. The type named in an entry has to fit the member, since offsetof and sizeof carry no type.
constinit const yzo::SerFieldDescriptor kContainerDataFields[] = {
    EC_FIELD(yzo::eSerUtcTime, yzo::eSerFlagUtcTime, ContainerData, creationTimeUTC),
    EC_FIELD(yzo::eSerUtcTime, yzo::eSerFlagUtcTime, ContainerData, expirationTimeUTC),
    EC_FIELD(yzo::eSerUInt32, 0, ContainerData, deviceCategory),
    EC_FIELD(yzo::eSerUInt32, 0, ContainerData, deviceType),
    EC_FIELD(yzo::eSerWideString, 0, ContainerData, friendlyName),
    EC_FIELD(yzo::eSerWideString, 0, ContainerData, deviceId),
    EC_FIELD(yzo::eSerWideString, 0, ContainerData, parentDeviceId),
    EC_FIELD(yzo::eSerWideString, 0, ContainerData, userName),
    EC_FIELD(yzo::eSerWideString, 0, ContainerData, sid),
    EC_FIELD(yzo::eSerWideString, 0, ContainerData, computerName),
    EC_FIELD(yzo::eSerWideString, 0, ContainerData, machineId),
    EC_FIELD(yzo::eSerUInt32, 0, ContainerData, durationHours),
    EC_FIELD(yzo::eSerBool, 0, ContainerData, accessGranted),
    EC_FIELD(yzo::eSerWideString, 0, ContainerData, uuid),
    yzo::SerFieldTableEnd(),
};

constinit const yzo::SerFieldDescriptor kContainerPacketFields[] = {
    EC_FIELD(yzo::eSerUInt32, 0, ContainerPacket, version),
    EC_VECTOR_FIELD(ContainerPacket, keyBlob),
    EC_VECTOR_FIELD(ContainerPacket, dataBlob),
    yzo::SerFieldTableEnd(),
};

#undef EC_VECTOR_FIELD
#undef EC_FIELD

}  // namespace

// A const object at namespace scope would have internal linkage; the extern declarations in the
// included header make these visible to other sources.
constinit const yzo::SerObjDescriptor kContainerDataDescriptor = {
    ContainerData::kTypeId, "ContainerData", sizeof(ContainerData), kContainerDataFields, &s_containerDataOperations};
constinit const yzo::SerObjDescriptor kContainerPacketDescriptor = {ContainerPacket::kTypeId, "ContainerPacket",
                                                                    sizeof(ContainerPacket), kContainerPacketFields,
                                                                    &s_containerPacketOperations};
constinit const yzo::SerObjDescriptor* const g_containerDataDescriptor = &kContainerDataDescriptor;
constinit const yzo::SerObjDescriptor* const g_containerPacketDescriptor = &kContainerPacketDescriptor;

}  // namespace emergency_container
