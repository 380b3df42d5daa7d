/*
 * Checks how the host's environment service replaces %name% references with the variables set in
 * it, and what it leaves in the output string when it cannot. The fixture sets four variables
 * before each test and wraps Expand for the cases that must succeed. The other tests call the
 * service directly, to watch the output string's allocator and the returned codes.
 */
#include "host/framework/environment.h"

#include <gtest/gtest.h>

#include <string>

#include "host/framework/host_allocator.h"

namespace {

class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment->Set(u"Localization", u"en");
    environment->Set(u"Skin", u"C:\\Skins\\Default");
    environment->Set(u"A", u"1");
    environment->Set(u"B", u"2");
  }
  // The text is copied out because the framework string dies on return. A failed call is recorded
  // but does not stop the test.
  std::u16string Expand(const char16_t* text) {
    yzo::types::basic_string_t<char16_t> out;
    EXPECT_EQ(environment->Expand(text, &out), yzo::eOk);
    return std::u16string(out.view());
  }

  refhost::Ref<refhost::Environment> environment = refhost::Make<refhost::Environment>();
};

TEST_F(EnvironmentTest, ExpandsKnownNamesAndLeavesTheRest) {
  // An unknown name stays as text, and its closing percent sign may open the next reference: in
  // %Unknown%A% the first sign and Unknown are kept, then %A% becomes 1, giving %Unknown1.
  const struct {
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {
      {u"%Localization%", u"en"},
      {u"%LOCALIZATION%", u"en"},
      {u"%Skin%\\loc\\%Localization%", u"C:\\Skins\\Default\\loc\\en"},
      {u"%A%%B%", u"12"},
      {u"%Unknown%", u"%Unknown%"},
      {u"%Unknown%A%", u"%Unknown1"},
      {u"%%A%", u"%1"},
      {u"50% of %A%", u"50% of 1"},
      {u"100%", u"100%"},
      {u"%", u"%"},
      {u"%%", u"%%"},
      {u"no references", u"no references"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    EXPECT_EQ(Expand(c.text), c.expected);
  }
  // Remove ignores case as lookup does: the variable was set as Localization.
  environment->Remove(u"localization");
  EXPECT_EQ(Expand(u"%Localization%"), u"%Localization%");
}

TEST_F(EnvironmentTest, WritesWithTheOutputStringsAllocator) {
  auto allocator = refhost::Make<refhost::Allocator>();
  {
    yzo::types::basic_string_t<char16_t> out{yzo::abi_v1_allocator(allocator.get())};
    ASSERT_EQ(environment->Expand(u"%Skin%", &out), yzo::eOk);
    EXPECT_EQ(out.view(), u"C:\\Skins\\Default");
    // One block means that the result lives in the caller's allocator and no working buffer is
    // left there.
    EXPECT_EQ(allocator->LiveBlocks(), 1u);

    allocator->failures().FailAll();
    EXPECT_EQ(environment->Expand(u"%Skin%\\and some more text", &out), yzo::eOutOfMemory);
    allocator->failures().Stop();
  }
  EXPECT_EQ(allocator->LiveBlocks(), 0u);
}

TEST_F(EnvironmentTest, FailsOnDemandAndRejectsNullArguments) {
  yzo::types::basic_string_t<char16_t> out(u"kept");
  environment->failures().FailAll(0x80000045);
  // The injected code comes back unchanged, and the output keeps its old text.
  EXPECT_EQ(environment->Expand(u"%A%", &out), 0x80000045u);
  EXPECT_EQ(out.view(), u"kept");
  environment->failures().Stop();
  EXPECT_EQ(environment->Expand(nullptr, &out), yzo::eInvalidArgument);
  EXPECT_EQ(environment->Expand(u"%A%", nullptr), yzo::eInvalidArgument);
  // The calls with null arguments count too, so the failure point is asked before the arguments
  // are checked.
  EXPECT_EQ(environment->failures().Calls(), 3u);
}

}  // namespace
