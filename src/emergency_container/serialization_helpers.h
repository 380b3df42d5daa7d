#pragma once
// Records to bytes and back through the host's serializer services. Every failure throws
// GenericException (source "serializationhelpers"); a write helper touches its output only once
// every service call has succeeded. Each helper takes over the service references it is handed
// and releases them, and the storage it made, on every path.
#include "contracts/serializers.h"
#include "emergency_container/container_records.h"
#include "yzo/object.h"

namespace emergency_container {

// out is replaced by the record's binary serialization.
void SerializeToBinary(const yzo::SerObjDescriptor* descriptor, yzo::IAllocator* allocator,
                       yzo::intrusive_ptr<IBinarySerializer> serializer, const void* record, ByteVector& out);
void DeserializeFromBinary(const yzo::SerObjDescriptor* descriptor, const ByteVector& bytes,
                           yzo::intrusive_ptr<IBinarySerializer> serializer, void* record);
// out is replaced by the UTF-16 code units of the record's XML text, low byte first, without
// byte-order mark or terminating NUL.
void SerializeToXmlStorage(const yzo::SerObjDescriptor* descriptor, const void* record,
                           yzo::intrusive_ptr<IXmlStorageFactory> factory,
                           yzo::intrusive_ptr<IXmlSerializer> serializer, ByteVector& out);
// bytes are read as UTF-16 code units, low byte first; an odd last byte is dropped.
void DeserializeFromXmlStorage(const yzo::SerObjDescriptor* descriptor, const ByteVector& bytes,
                               yzo::intrusive_ptr<IXmlStorageFactory> factory,
                               yzo::intrusive_ptr<IXmlSerializer> serializer, void* record);

// The container's bindings, each taking its services from locator (a service it cannot give
// throws yzo::GetInterfaceException before anything is serialized).
void SerializeData(yzo::IServiceLocator* locator, const ContainerData& data, ByteVector& out);
void DeserializeData(yzo::IServiceLocator* locator, const ByteVector& bytes, ContainerData& data);
void WritePacket(yzo::IServiceLocator* locator, const ContainerPacket& packet, ByteVector& out);
void ReadPacket(yzo::IServiceLocator* locator, const ByteVector& bytes, ContainerPacket& packet);

}  // namespace emergency_container
