#pragma once
// The product team's credits as the user interface shows them: groups, each with a name and its
// members, read from the credits file of the interface's language.
#include <cstddef>
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace product::facade::tray {

struct TeamGroup {
  yzo::types::basic_string_t<char16_t> name;
  yzo::types::vector_t<yzo::types::basic_string_t<char16_t>> members;
};
static_assert(sizeof(TeamGroup) == 48 && offsetof(TeamGroup, members) == 32);

// The type id under which the host's meta-information provider describes a vector of TeamGroup:
// the record the credits file holds.
constexpr std::uint32_t kTeamGroupsTypeId = 0xa879aeda;

struct ITeam : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x99fd20bc;
  // Replaces what groups held by a copy of the team's groups.
  virtual yzo::result_t Get(yzo::types::vector_t<TeamGroup>* groups) = 0;
};

}  // namespace product::facade::tray
