/*
 * Describes the team group records to the serializer: TeamGroups holds a vector of TeamGroup, and
 * each group has a name and a vector of member names. The outer descriptor reaches the inner one
 * through the vector helper, and other code gets the outer one from TeamGroupsDescriptor.
 */
#include "host/product/team_records.h"

#include <cstddef>

#include "yzo/serialization.h"

namespace refhost {
namespace {

using product::facade::tray::TeamGroup;
using WideString = yzo::types::basic_string_t<char16_t>;

// Holds TeamGroups to being its vector and nothing more; adding a member stops the build here.
static_assert(sizeof(TeamGroups) == sizeof(yzo::types::vector_t<TeamGroup>) && offsetof(TeamGroups, groups) == 0);

// Declared ahead because s_groupsHelper takes the pointer's address before the group descriptor is
// defined.
extern const yzo::SerObjDescriptor* const g_teamGroupDescriptor;

constinit yzo::SerObjDescriptorImpl<TeamGroup> s_groupOperations;
constinit yzo::SerObjDescriptorImpl<TeamGroups> s_groupsOperations;
constinit yzo::SerVectorHelperImpl<yzo::types::vector_t<WideString>> s_membersHelper;
constinit yzo::SerVectorHelperImpl<yzo::types::vector_t<TeamGroup>> s_groupsHelper(&g_teamGroupDescriptor);

constexpr yzo::SerFieldDescriptor kGroupFields[] = {
    yzo::SerField(yzo::eSerWideString, "name", 0, offsetof(TeamGroup, name), sizeof(TeamGroup::name)),
    yzo::SerField(yzo::eSerWideString, "members", yzo::eSerFlagVector, offsetof(TeamGroup, members),
                  sizeof(TeamGroup::members), &s_membersHelper),
    yzo::SerFieldTableEnd(),
};
// The elements are records themselves, hence the group's type id and the second flag, which the
// plain strings in members don't have.
constexpr yzo::SerFieldDescriptor kGroupsFields[] = {
    yzo::SerField(kTeamGroupTypeId, "groups", yzo::eSerFlagVector | yzo::eSerFlagRecordElements,
                  offsetof(TeamGroups, groups), sizeof(TeamGroups::groups), &s_groupsHelper),
    yzo::SerFieldTableEnd(),
};

constexpr yzo::SerObjDescriptor kGroupDescriptor{kTeamGroupTypeId, "TeamGroup", sizeof(TeamGroup), kGroupFields,
                                                 &s_groupOperations};
constexpr yzo::SerObjDescriptor kGroupsDescriptor{product::facade::tray::kTeamGroupsTypeId, "TeamGroups",
                                                  sizeof(TeamGroups), kGroupsFields, &s_groupsOperations};
constinit const yzo::SerObjDescriptor* const g_teamGroupDescriptor = &kGroupDescriptor;

}  // namespace

const yzo::SerObjDescriptor& TeamGroupsDescriptor() noexcept { return kGroupsDescriptor; }

}  // namespace refhost
