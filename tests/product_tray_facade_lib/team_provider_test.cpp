/*
 * Checks that TeamProvider loads its groups from loc, the language folder and credits.json below
 * the skin folder, with skin and language taken from the host's environment. The file is read
 * while the object is created, so environment and file must be ready before Create, and a bad
 * file, a missing variable or a failing host service shows up as a failed creation with its code
 * in lastResult. Get afterwards only hands out copies of what was read.
 */
#include "product_tray_facade_lib/team_provider.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tray_fixture.h"

namespace {

using namespace product::facade::tray;
using Groups = yzo::types::vector_t<TeamGroup>;

constexpr char kConstructor[] = "product::facade::tray::TeamProvider::TeamProvider: ";

// A skin folder of its own for each test, removed at the end.
class TeamProviderTest : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, temp);
    // The process id keeps test processes running side by side apart. Tests of one process share
    // the name, so the folder is also cleared first, which removes the leftovers of a broken run
    // as well.
    skin = std::filesystem::path(temp) / ("ovalune-team-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::remove_all(skin);
    std::filesystem::create_directories(skin / "loc" / "en");
    host.environment().Set(u"Skin", skin.u16string());
    host.environment().Set(u"Localization", u"en");
  }
  void TearDown() override {
    std::filesystem::remove_all(skin);
    TrayTest::TearDown();
  }

  void WriteCredits(const std::string& json) {
    // Binary mode keeps the bytes as given. The temporary stream closes at the end of the
    // statement, so the file is complete before a provider opens it.
    std::ofstream(skin / "loc" / "en" / "credits.json", std::ios::binary) << json;
  }
  // Flattens the groups into one list, each name followed by its members indented by two spaces,
  // so that a single comparison covers order and membership.
  static std::vector<std::u16string> Names(const Groups& groups) {
    std::vector<std::u16string> names;
    for (const TeamGroup& group : groups) {
      names.emplace_back(group.name.view());
      for (const auto& member : group.members) names.push_back(u"  " + std::u16string(member.view()));
    }
    return names;
  }

  std::filesystem::path skin;
};

TEST_F(TeamProviderTest, TheGroupsOfTheCreditsFileAreHandedOutAsCopies) {
  // The text starts with a UTF-8 byte order mark, holds a two-byte letter and has a "version"
  // field that is not part of a group; reading must cope with all three.
  WriteCredits(
      "\xef\xbb\xbf{\"groups\": [{\"name\": \"Development\", \"members\": [\"Ann\", \"B\xc3\xa9la\"]},"
      " {\"name\": \"Testing\", \"members\": []}], \"version\": 2}");
  const auto team = Create<TeamProvider, ITeam>();
  ASSERT_TRUE(team) << std::hex << lastResult;
  EXPECT_TRUE(Traced(yzo::eTraceInfo, std::string(kConstructor) + "read file with credits = '" +
                                          (skin / "loc" / "en" / "credits.json").string() + "'"));
  EXPECT_TRUE(Traced(yzo::eTraceInfo, std::string(kConstructor) + "number of read groups: 2"));

  Groups first;
  // Get has to replace what the caller's vector holds: if it appended, "stale" would come first in
  // the comparison.
  first.push_back(TeamGroup{yzo::types::basic_string_t<char16_t>(u"stale"), {}});
  ASSERT_EQ(team->Get(&first), 0u);
  const std::vector<std::u16string> expected = {u"Development", u"  Ann", u"  B\u00e9la", u"Testing"};
  EXPECT_EQ(Names(first), expected);
  Groups second;
  ASSERT_EQ(team->Get(&second), 0u);
  EXPECT_EQ(Names(second), expected);
  EXPECT_NE(first[0].members.data(), second[0].members.data());  // independent copies
  EXPECT_EQ(team->Get(nullptr), yzo::eInvalidArgument);
}

TEST_F(TeamProviderTest, ThePathJoinsSkinLanguageAndFileName) {
  WriteCredits("{\"groups\": []}");
  // A skin folder that already ends in a backslash must not lead to a doubled separator; the
  // traced path is compared with the plain one.
  host.environment().Set(u"Skin", (skin.u16string() + u"\\"));
  const auto team = Create<TeamProvider, ITeam>();
  ASSERT_TRUE(team);
  EXPECT_TRUE(host.tracer().Contains("read file with credits = '" + (skin / "loc" / "en" / "credits.json").string()));
  EXPECT_TRUE(host.tracer().Contains("number of read groups: 0"));
  Groups groups;
  ASSERT_EQ(team->Get(&groups), 0u);
  EXPECT_TRUE(groups.empty());

  // An empty skin folder gives a relative path, which does not lead to the file.
  host.environment().Set(u"Skin", u"");
  EXPECT_FALSE((Create<TeamProvider, ITeam>()));
  EXPECT_TRUE(host.tracer().Contains("read file with credits = 'loc\\en\\credits.json'"));
}

TEST_F(TeamProviderTest, CreationFailsWithTheFailingStepsCode) {
  // No file.
  EXPECT_FALSE((Create<TeamProvider, ITeam>()));
  EXPECT_EQ(lastResult, yzo::Win32ErrorToResult(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(host.tracer().Contains("Object2FactoryCheckResultFailedException"));
  EXPECT_TRUE(host.tracer().Contains("team_impl(70)"));

  // Not the layout of the credits file.
  WriteCredits("{\"groups\": [{\"name\": 5}]}");
  EXPECT_FALSE((Create<TeamProvider, ITeam>()));
  EXPECT_EQ(lastResult, yzo::eInvalidArgument);

  // An undefined language folder.
  WriteCredits("{\"groups\": []}");
  // The file is valid again by now, so the missing variable is the only possible cause of the
  // failure.
  host.environment().Remove(u"Localization");
  EXPECT_FALSE((Create<TeamProvider, ITeam>()));
  EXPECT_EQ(lastResult, yzo::eUnknownException);
  // Put back so that the cases below get as far as the host services they test.
  host.environment().Set(u"Localization", u"en");

  // The host's services.
  host.records().failures()[refhost::RecordSerializationServices::Operation::kGetDescriptor].FailAll(0x8000004c);
  EXPECT_FALSE((Create<TeamProvider, ITeam>()));
  EXPECT_EQ(lastResult, 0x8000004cu);
  host.records().failures().Stop();
  host.locator().Absent(yzo::serialization::IStorageService::iid);
  EXPECT_FALSE((Create<TeamProvider, ITeam>()));
  EXPECT_EQ(lastResult, refhost::ServiceLocator::kNotRegistered);
  // Covers all the failed creations above: none of them may leave a storage alive.
  EXPECT_EQ(host.records().LiveStorages(), 0u);
}

}  // namespace
