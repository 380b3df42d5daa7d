// The factory chain of ovalune.dll, reached only through yzoGetObjectFactory.
#include <gtest/gtest.h>

#include "host/class_catalog.h"
#include "host/host.h"
#include "host/module.h"
#include "yzo/tracer_category_filter.h"

namespace {

constexpr yzo::clsid_t kTracerCategoryFilter = 0x2e5a24a3;

class FactoryChain : public ::testing::Test {
 protected:
  refhost::Host host;
  refhost::Module module;
};

TEST_F(FactoryChain, OwnClassGivesAFactoryThatHoldsTheModule) {
  ASSERT_EQ(module.CanUnload(), 0u);
  auto answer = module.GetFactory(&host.locator(), kTracerCategoryFilter);
  ASSERT_EQ(answer.result, 0u);
  ASSERT_TRUE(answer.factory);
  EXPECT_EQ(module.CanUnload(), 1u);
  for (yzo::iid_t iid : {yzo::iid_t{0}, yzo::IObjectFactory::iid}) {
    void* out = nullptr;
    ASSERT_EQ(answer.factory->QueryInterface(iid, &out), 0u);
    static_cast<yzo::IObject*>(out)->Release();
  }

  refhost::Ref<yzo::ITracerCategoryFilter> filter;
  host.environment().Set(u"TracingFilterMask", u"6");
  ASSERT_EQ(answer.factory->CreateInstance(&host.locator(), yzo::ITracerCategoryFilter::iid, filter.put()), 0u);
  EXPECT_FALSE(filter->Accept(0x2, false));
  EXPECT_TRUE(filter->Accept(0x3, false));
  answer.factory.reset();
  EXPECT_EQ(module.CanUnload(), 1u);  // the object still holds the module
  filter.reset();
  EXPECT_EQ(module.CanUnload(), 0u);
}

TEST_F(FactoryChain, CreationFailureLeavesNothingAlive) {
  auto answer = module.GetFactory(&host.locator(), kTracerCategoryFilter);
  ASSERT_EQ(answer.result, 0u);
  void* out = nullptr;
  EXPECT_EQ(answer.factory->CreateInstance(&host.locator(), 0x12345678, &out), yzo::eNoInterface);
  EXPECT_EQ(out, nullptr);
  host.locator().Absent(0x6dd4bcbb, 0x8000004c);
  EXPECT_EQ(answer.factory->CreateInstance(&host.locator(), 0, &out), 0x8000004cu);
  EXPECT_TRUE(host.tracer().Contains("Object2FactoryGetInterfaceException - 0x8000004c (Not found): iid:6dd4bcbb"));
  answer.factory.reset();
  EXPECT_EQ(module.CanUnload(), 0u);
}

// Every id of the three tables answers either a factory or, for a class the module does not
// offer yet, 0x80000043 with a null factory; unknown ids answer the same.
TEST_F(FactoryChain, EveryCatalogueIdIsAnswered) {
  std::size_t ids = 0;
  for (const auto& table : refhost::ClassCatalog()) {
    for (const auto& entry : table.classes) {
      ++ids;
      auto answer = module.GetFactory(&host.locator(), entry.clsid);
      if (answer.result == 0) {
        EXPECT_TRUE(answer.factory) << entry.name;
      } else {
        EXPECT_EQ(answer.result, yzo::eNotImplemented) << entry.name;
        EXPECT_FALSE(answer.factory) << entry.name;
      }
    }
  }
  EXPECT_EQ(ids, 47u + 3u + 8u);
  for (yzo::clsid_t unknown : {0x00000001u, 0xffffffffu, 0u}) {
    auto answer = module.GetFactory(&host.locator(), unknown);
    EXPECT_EQ(answer.result, yzo::eNotImplemented);
    EXPECT_FALSE(answer.factory);
  }
  EXPECT_EQ(module.CanUnload(), 0u);
}

TEST(FactoryChainDeathTest, ReservedClassIdEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        refhost::Host host;
        refhost::Module module;
        module.GetFactory(&host.locator(), 0xbad1bad1);
      },
      "");
}

}  // namespace
