// The team provider through the real DLL: the team list comes from the credits file that the host
// ships in its skin folder.
#include <gtest/gtest.h>

#include <string>

#include "contracts/team.h"
#include "module_fixture.h"

namespace {

using namespace product::facade::tray;

constexpr yzo::clsid_t kTeamProvider = 0xdc0b9537;

using TeamRoad = ModuleClassTest;

TEST_F(TeamRoad, TheTeamListComesFromTheCreditsFile) {
  yzo::types::vector_t<TeamGroup> groups;
  {
    const auto team = Create<ITeam>(kTeamProvider);
    ASSERT_TRUE(team) << std::hex << lastResult;
    ASSERT_EQ(team->Get(&groups), 0u);
  }
  // The English credits of the shipped skin.
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].name, u"Product management");
  ASSERT_EQ(groups[1].members.size(), 4u);
  EXPECT_EQ(groups[1].members[0], u"Ana Kova\u010d");
  EXPECT_EQ(groups[3].members[0], u"Chlo\u00e9 Martin");
  EXPECT_TRUE(Traced(700, "product::facade::tray::TeamProvider::TeamProvider: number of read groups: 4"));
}

TEST_F(TeamRoad, ALanguageWithoutCreditsGivesNoProvider) {
  host.environment().Set(u"Localization", u"xx");
  EXPECT_FALSE(Create<ITeam>(kTeamProvider));
  EXPECT_EQ(lastResult, yzo::Win32ErrorToResult(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(Traced(300, "Object2FactoryCheckResultFailedException"));
}

// A storage service that answers success without a storage fails the creation at its check.
TEST_F(TeamRoad, AStorageAnsweredAsNullGivesNoProvider) {
  host.records().ReadStorageSucceedsWithNull(true);
  EXPECT_FALSE(Create<ITeam>(kTeamProvider));
  host.records().ReadStorageSucceedsWithNull(false);
  EXPECT_EQ(lastResult, yzo::eUnknownException);
  EXPECT_TRUE(Traced(300, "team_impl(76)"));
  EXPECT_EQ(host.records().LiveStorages(), 0u);
}

}  // namespace
