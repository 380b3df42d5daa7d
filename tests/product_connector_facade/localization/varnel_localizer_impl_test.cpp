// The connector's legacy localizer over the reference runtime's "ProductServices" object.
#include <gtest/gtest.h>

#include "common/localized_error_records.h"
#include "common/task_profile_records.h"
#include "common/varnel_struct_serialization_utils.h"
#include "contracts/varnel_localizer.h"
#include "fixtures/legacy_host_fixture.h"
#include "product_connector_facade/connector_factory.h"

namespace {

using product_connector_facade::IVarnelLocalizer;
using Call = refhost::legacy::ProductServices::Operation;
using name_t = yzo::types::basic_string_t<char>;
using text_t = yzo::types::basic_string_t<char16_t>;

// Create makes the localizer from the factory and leaves it in the fixture, where each test reads
// the texts it returns, the calls recorded by the reference product services and the localizer's
// own trace lines. TearDown then checks that the service and the module were both let go.
class VarnelLocalizerTest : public LegacyHostTest {
 protected:
  void TearDown() override {
    // A living localizer keeps the product services in use, with a count of 1 after Create, so it
    // must be released before both counts are expected to be 0. This also holds after a failed
    // creation.
    localizer.reset();
    EXPECT_EQ(taskManagerOf().ServicesInUse(), 0u);
    EXPECT_EQ(g_moduleLockCount.load(), 0u);
    LegacyHostTest::TearDown();
  }
  // Returns the code instead of asserting, since one test needs creation to fail. A failed factory
  // request returns early, because there is no factory to call then.
  yzo::result_t Create() {
    refhost::Ref<yzo::IObjectFactory> factory;
    const yzo::result_t r = product_connector_facade::GetObjectFactory(
        &host->locator(), product_connector_facade::kVarnelLocalizerImplClsid,
        factory.put());
    if (yzo::Failed(r)) return r;
    return factory->CreateInstance(&host->locator(), IVarnelLocalizer::iid, localizer.put_void());
  }
  // Keeps only the localizer's lines, so that a test can address them by index whatever the host
  // traced in between.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& line : host->tracer().Lines())
      if (line.text.find("VarnelLocalizerImpl::") != std::string::npos) lines.push_back(line.text);
    return lines;
  }

  refhost::Ref<IVarnelLocalizer> localizer;
};

TEST_F(VarnelLocalizerTest, TextsOfKeysAndFailuresOfUnknownOnes) {
  ASSERT_EQ(Create(), 0u);
  EXPECT_EQ(taskManagerOf().ServicesInUse(), 1u);
  text_t text(u"before");
  ASSERT_EQ(localizer->LocalizeString(name_t("s_ProductName"), text), 0u);
  EXPECT_EQ(text, u"Ovalune Endpoint Protection");
  EXPECT_EQ(localizer->LocalizeString(name_t("s_Unknown"), text), yzo::eNotFound);
  // The failed call left the earlier text in place, neither cleared nor half written.
  EXPECT_EQ(text, u"Ovalune Endpoint Protection");
  EXPECT_EQ(localizer->LocalizeString(name_t(), text), yzo::eNotFound);
  const auto calls = host->productServices().Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].key, "");  // an empty key is an empty text, not a missing one
  EXPECT_TRUE(host->tracer().Contains("product_connector_facade::VarnelLocalizerImpl::LocalizeString begin."));
  EXPECT_TRUE(host->tracer().Contains("product_connector_facade::VarnelLocalizerImpl::LocalizeString end."));
}

TEST_F(VarnelLocalizerTest, ErrorsAreWordedThroughTheErrorRecord) {
  ASSERT_EQ(Create(), 0u);
  // Drops the lines written during creation, so that lines[0] is the first line of LocalizeError.
  host->tracer().Clear();
  text_t text;
  ASSERT_EQ(localizer->LocalizeError(0x80070005, name_t("Firewall"), text), 0u);
  EXPECT_EQ(text, u"Firewall failed with the error 0x80070005");
  ASSERT_EQ(localizer->LocalizeError(2, name_t(), text), 0u);
  // An empty component is still put into the template: nothing stands before the blank, and the
  // code 2 is filled up to 0x00000002.
  EXPECT_EQ(text, u" failed with the error 0x00000002");
  const auto calls = host->productServices().Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].key, "s_ProfileError(Component, ErrorCode)");
  EXPECT_EQ(calls[1].serId, cLocalizedGuiErrorInfo::kSerId);
  const std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 4u);
  // The nesting shows the path: LocalizeError fills an error record and has LocalizeStruct word
  // it. The second error adds lines after these four, hence the check for at least four.
  EXPECT_EQ(lines[0], "product_connector_facade::VarnelLocalizerImpl::LocalizeError begin.");
  EXPECT_EQ(lines[1], "product_connector_facade::VarnelLocalizerImpl::LocalizeStruct begin.");
  EXPECT_EQ(lines[2], "product_connector_facade::VarnelLocalizerImpl::LocalizeStruct end.");
  EXPECT_EQ(lines[3], "product_connector_facade::VarnelLocalizerImpl::LocalizeError end.");
}

TEST_F(VarnelLocalizerTest, StructuresAreRebuiltFromTheirStreamForm) {
  ASSERT_EQ(Create(), 0u);
  host->productServices().SetTemplate("s_Record", u"record {SerId}");
  cProfileBase profile;
  text_t text;
  ASSERT_EQ(localizer->LocalizeStruct(cProfileBase::kSerId, SerializeVarnelStruct(profile), name_t("s_Record"), text),
            0u);
  EXPECT_EQ(text, u"record 0x00160c00");
  // No record can be built for this id, so the call fails before a text is made.
  EXPECT_EQ(localizer->LocalizeStruct(0xFFFFFFFF, SerializeVarnelStruct(profile), name_t("s_Record"), text),
            yzo::eUnexpected);
  host->productServices().failures()[Call::kLocalizeStruct].FailAll(0x800000d1);
  // The service fails with 0x800000d1, yet the caller sees 0x80010105: this failure is translated,
  // not handed on.
  EXPECT_EQ(localizer->LocalizeError(1, name_t("x"), text), 0x80010105u);
  EXPECT_EQ(text, u"record 0x00160c00");
}

TEST_F(VarnelLocalizerTest, WithoutProductServicesTheClassCannotBeMade) {
  // Whatever code the lookup of the service gives, here 0x800000c5, creation answers with "not
  // found". A failure of the task manager provider, tried further down, keeps its own code.
  taskManagerOf().failures()[refhost::legacy::TaskManager::Operation::kGetService].FailAll(0x800000c5);
  EXPECT_EQ(Create(), yzo::eNotFound);
  EXPECT_FALSE(localizer);
  EXPECT_TRUE(host->tracer().Contains("Exception during object construction: CheckResultFailedException"));
  // The first failure has to end here, or the second Create could not show which of the two
  // sources decided its result.
  taskManagerOf().failures().Stop();
  host->taskManagerProvider().failures().FailAll(0x80000042);
  EXPECT_EQ(Create(), 0x80000042u);
}

}  // namespace
