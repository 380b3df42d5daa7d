#pragma once
// The static descriptors through which the host's serializer services read and write the
// container's records.
#include "contracts/emergency_container_records.h"
#include "yzo/serialization.h"

namespace emergency_container {

extern const yzo::SerObjDescriptor kContainerDataDescriptor;
extern const yzo::SerObjDescriptor kContainerPacketDescriptor;

// The registered descriptors, set before any code of the module runs.
extern const yzo::SerObjDescriptor* const g_containerDataDescriptor;
extern const yzo::SerObjDescriptor* const g_containerPacketDescriptor;

}  // namespace emergency_container
