#pragma once
// Legacy records carried across framework interfaces, which know only byte vectors: the legacy
// root's stream form of a record, and the record rebuilt from it. The form is the legacy
// runtime's own and carries the record's type id.
#include <cstdint>
#include <memory>

#include "common/legacy_serializable.h"
#include "yzo/types/vector.h"

using VarnelStructBytes = yzo::types::vector_t<std::uint8_t>;

// The stream form of structure. A failure of the root (or no root) throws
// yzo::CheckResultFailedException with its mapped result.
VarnelStructBytes SerializeVarnelStruct(const cSerializable& structure);

// A new record made from bytes (of whatever type they carry), destroyed through the legacy root
// when its last owner goes. structId, which the root must know, is asked first; 0xFFFFFFFF
// fails as 0x80000040 without asking. Failures throw yzo::CheckResultFailedException.
std::shared_ptr<cSerializable> DeserializeVarnelStruct(std::uint32_t structId, const VarnelStructBytes& bytes);

// Fills the record in the slot target (or makes one there) from bytes; throws as above.
void DeserializeVarnelStructInto(const VarnelStructBytes& bytes, cSerializable** target);
