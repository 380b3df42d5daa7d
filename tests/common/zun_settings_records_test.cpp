/*
 * Checks which kinds the settings record claims to be based on, and that assignment copies
 * everything from its own kind but only the shared part from another.
 */
#include "common/zun_settings_records.h"

#include <gtest/gtest.h>

#include "fixtures/legacy_fixture.h"

namespace {

using ZunSettingsRecords = LegacyTest;

TEST_F(ZunSettingsRecords, KindsAndAssignmentFollowTheRecordFamily) {
  cVnZunInfoProviderSettings source;
  EXPECT_EQ(source.GetSerId(), 0x76da4358u);
  EXPECT_EQ(source.GetSize(), 204u);
  for (const std::uint32_t id : {0x76da4358u, 0x200u, 0x600u, 0xFFFFFFFFu}) EXPECT_TRUE(source.IsBasedOn(id)) << id;
  EXPECT_FALSE(source.IsBasedOn(0x0b044eb1));
  EXPECT_EQ(source.m_n44, 1u);
  EXPECT_TRUE(source.m_b200);
  source.m_s48 = u"endpoint";
  source.m_a80.push_back(yzo::types::basic_string_t<char16_t>(u"one"));
  source.firstAgreement.accepted = 1;
  source.secondAgreement.accepted = 2;
  source.m_b200 = false;

  cVnZunInfoProviderSettings copy;
  ASSERT_EQ(copy.Assign(&source), 0u);
  EXPECT_EQ(copy.m_s48, source.m_s48);
  ASSERT_EQ(copy.m_a80.size(), 1u);
  EXPECT_EQ(copy.firstAgreement.accepted, 1u);
  EXPECT_EQ(copy.secondAgreement.accepted, 2u);
  EXPECT_FALSE(copy.m_b200);

  // Another kind: refused when the exact kind is asked for, else only the common part.
  cVnZunUserAgreement agreement;
  EXPECT_EQ(agreement.GetSize(), 52u);
  // The second argument demands the exact kind, so the same source that is refused here is
  // accepted below.
  EXPECT_EQ(copy.Assign(&agreement, true), 0x800000c0u);
  agreement.m_n44 = 9;
  ASSERT_EQ(copy.Assign(&agreement), 0u);
  // m_n44 belongs to the common part and becomes 9, while the agreement keeps the 1 it got from
  // the first assignment.
  EXPECT_EQ(copy.m_n44, 9u);
  EXPECT_EQ(copy.firstAgreement.accepted, 1u);
}

}  // namespace
