#pragma once
// The records of the product's credits file as the host's serializer reads and writes it: the
// vector of TeamGroup (kTeamGroupsTypeId), held as a record whose one field "groups" is that
// vector, and each group's "name" and "members". In JSON:
//   {"groups": [{"name": "Development", "members": ["A. Writer", "B. Reader"]}, ...]}
#include <cstdint>

#include "contracts/team.h"
#include "yzo/anyptr.h"

namespace refhost {

// A group record; its type id is the host's.
constexpr std::uint32_t kTeamGroupTypeId = 0xc530ad63;

// The record of the credits file: laid out as the vector of groups itself.
struct TeamGroups {
  yzo::types::vector_t<product::facade::tray::TeamGroup> groups;
};

const yzo::SerObjDescriptor& TeamGroupsDescriptor() noexcept;

}  // namespace refhost
