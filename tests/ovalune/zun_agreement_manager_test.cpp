// The reputation agreement manager through the real DLL: the user's two choices reach the
// host's agreement checker for the current agreement.
#include <gtest/gtest.h>

#include "contracts/zun_agreement.h"
#include "host/product/zun_agreement_service.h"
#include "module_fixture.h"

namespace {

using Choice = refhost::ZunAgreementService::Choice;
using Operation = refhost::ZunAgreementService::Operation;

constexpr yzo::clsid_t kManager = 0x729f247e;

// One service object plays both the agreement provider and the checker, so a test can set the
// agreement and read back what was confirmed in the same place.
class ZunAgreementRoad : public ModuleClassTest {
 protected:
  void SetUp() override {
    // The last two texts are the ids that must come back in the confirmed choices, for the
    // requests and for the statistics.
    agreements->SetAgreement({u"ksn", u"2024", u"text", u"ksn-requests-7", u"ksn-statistics-7"});
    // The two casts pick the matching interface of the same object for each registration.
    host.locator().Register(IZunAgreementProvider::iid, static_cast<IZunAgreementProvider*>(agreements.get()));
    host.locator().Register(IZunAgreementChecker::iid, static_cast<IZunAgreementChecker*>(agreements.get()));
    manager = Create<product::facade::IZunAgreementManager>(kManager);
    ASSERT_TRUE(manager) << std::hex << lastResult;
  }
  void Release() override { manager.reset(); }

  refhost::Ref<refhost::ZunAgreementService> agreements = refhost::Make<refhost::ZunAgreementService>();
  refhost::Ref<product::facade::IZunAgreementManager> manager;
};

TEST_F(ZunAgreementRoad, BothChoicesReachTheCheckerWithTheCurrentAgreementIds) {
  ASSERT_EQ(manager->SetChoiceCurrentAgreement(true, false), 0u);
  ASSERT_EQ(manager->SetChoiceCurrentAgreement(false, false), 0u);
  // Each call confirms one pair of choices: entry 0 for the requests, entry 1 for the statistics,
  // each with its id and flag. The call (true, false) therefore gives 1 and 0.
  const std::vector<std::vector<Choice>> expected = {
      {{0, u"ksn-requests-7", 1}, {1, u"ksn-statistics-7", 0}},
      {{0, u"ksn-requests-7", 0}, {1, u"ksn-statistics-7", 0}},
  };
  EXPECT_EQ(agreements->Confirmed(), expected);
  EXPECT_TRUE(Traced(700,
                     "[product::facade::ZunAgreementManager::SetChoiceCurrentAgreement] request accepted = 1; "
                     "statistics accepted = 0"));
  // Three references are the fixture's own and one for each of the two registrations. A fourth
  // would be one kept by the manager.
  EXPECT_EQ(agreements->RefCount(), 3u) << "the manager keeps no service between calls";
}

TEST_F(ZunAgreementRoad, EmptyAgreementIdsAreSentAsThey) {
  // Empty ids are no error: both choices still go out, with their flags.
  agreements->SetAgreement({u"", u"", u"", u"", u""});
  ASSERT_EQ(manager->SetChoiceCurrentAgreement(false, true), 0u);
  EXPECT_EQ(agreements->Confirmed(), (std::vector<std::vector<Choice>>{{{0, u"", 0}, {1, u"", 1}}}));
}

TEST_F(ZunAgreementRoad, FailuresGiveTheirCodesAndConfirmNothingOrEverything) {
  // FailAll holds until Stop, so the next call cannot read the agreement. Its code must come back
  // unchanged and nothing may be confirmed.
  agreements->failures()[Operation::kGetAgreement].FailAll(0x80000045);
  EXPECT_EQ(manager->SetChoiceCurrentAgreement(true, true), 0x80000045u);
  EXPECT_TRUE(agreements->Confirmed().empty());
  EXPECT_TRUE(Traced(300, "At zun_agreement_manager_impl(29)"));
  agreements->failures().Stop();

  agreements->failures()[Operation::kConfirm].FailAll(0x80010105);
  EXPECT_EQ(manager->SetChoiceCurrentAgreement(true, true), 0x80010105u);
  EXPECT_TRUE(Traced(300, "At zun_agreement_manager_impl(50)"));
  agreements->failures().Stop();

  host.locator().Absent(IZunAgreementChecker::iid);
  EXPECT_EQ(manager->SetChoiceCurrentAgreement(true, true), 0x8000004cu);
  // The two calls above each asked the provider once, the failed one included. The count staying
  // at 2 shows that the checker is looked up before the agreement is read.
  EXPECT_EQ(agreements->failures()[Operation::kGetAgreement].Calls(), 2u)
      << "the provider is not asked without a checker";
  EXPECT_EQ(agreements->RefCount(), 3u);
}

}  // namespace
