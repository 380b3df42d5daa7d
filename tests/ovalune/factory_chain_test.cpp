// The factory chain of ovalune.dll, reached only through yzoGetObjectFactory.
#include <gtest/gtest.h>

#include <set>

#include "contracts/trace_category_filter.h"
#include "host/class_catalog.h"
#include "host/host.h"
#include "host/module.h"

namespace {

// The tests ask the module for a factory by class id, create objects from it and watch CanUnload,
// which gives 0 when nothing holds the module and 1 while a factory or an object is alive. A
// reference that is leaked or released too early shows up as the wrong answer there. One test
// walks the host's class catalogue and compares the module's answer for each id with it. The last
// one runs in a child process, because the request it makes ends the process.
constexpr yzo::clsid_t kTracerCategoryFilter = 0x2e5a24a3;

class FactoryChain : public ::testing::Test {
 protected:
  // Declared before the module and so destroyed after it: the module never outlives the host whose
  // locator it was given.
  refhost::Host host;
  refhost::Module module;
};

TEST_F(FactoryChain, OwnClassGivesAFactoryThatHoldsTheModule) {
  ASSERT_EQ(module.CanUnload(), 0u);
  auto answer = module.GetFactory(&host.locator(), kTracerCategoryFilter);
  ASSERT_EQ(answer.result, 0u);
  ASSERT_TRUE(answer.factory);
  EXPECT_EQ(module.CanUnload(), 1u);
  // The factory answers to interface id 0 as well as to its own. Each successful query adds a
  // reference, which is released at once so that the unload checks below stay exact.
  for (yzo::iid_t iid : {yzo::iid_t{0}, yzo::IObjectFactory::iid}) {
    void* out = nullptr;
    ASSERT_EQ(answer.factory->QueryInterface(iid, &out), 0u);
    static_cast<yzo::IObject*>(out)->Release();
  }

  refhost::Ref<yzo::ITracerCategoryFilter> filter;
  // Set before the filter is created, so the mask is in place whether it is read at creation or
  // later. With mask 6, category 2 is refused and category 3 accepted.
  host.environment().Set(u"TracingFilterMask", u"6");
  ASSERT_EQ(answer.factory->CreateInstance(&host.locator(), yzo::ITracerCategoryFilter::iid, filter.put_void()), 0u);
  EXPECT_FALSE(filter->Accept(0x2, false));
  EXPECT_TRUE(filter->Accept(0x3, false));
  // With the factory gone, only the filter can be holding the module.
  answer.factory.reset();
  EXPECT_EQ(module.CanUnload(), 1u);  // the object still holds the module
  filter.reset();
  EXPECT_EQ(module.CanUnload(), 0u);
}

TEST_F(FactoryChain, CreationFailureLeavesNothingAlive) {
  auto answer = module.GetFactory(&host.locator(), kTracerCategoryFilter);
  ASSERT_EQ(answer.result, 0u);
  // The object's miss leaves out as it was.
  void* const sentinel = reinterpret_cast<void*>(0x1234);
  // Any write to out would replace the sentinel, including one that merely nulls it.
  void* out = sentinel;
  EXPECT_EQ(answer.factory->CreateInstance(&host.locator(), 0x12345678, &out), yzo::eNoInterface);
  EXPECT_EQ(out, sentinel);
  host.locator().Absent(0x6dd4bcbb);
  // Interface id 0 is asked for this time, so the failure comes from the absent interface and not
  // from an unknown id.
  EXPECT_EQ(answer.factory->CreateInstance(&host.locator(), 0, &out), 0x8000004cu);
  EXPECT_TRUE(host.tracer().Contains("Object2FactoryGetInterfaceException - 0x8000004c (Not found): iid:6dd4bcbb"));
  // Both failed creations must have released what they had built, or the module would still be
  // held here.
  answer.factory.reset();
  EXPECT_EQ(module.CanUnload(), 0u);
}

// Every id of the three tables answers as the catalogue says: a factory that holds the module for
// a class it offers, 0x80000043 with the factory nulled for one it does not offer yet; unknown
// ids answer like the latter.
TEST_F(FactoryChain, EveryCatalogueIdAnswersAsTheCatalogueSays) {
  // A marker that is neither null nor a real factory, so an output left alone can be told from one
  // that was nulled.
  yzo::IObjectFactory* const kUntouched = reinterpret_cast<yzo::IObjectFactory*>(0x1234);
  std::set<yzo::clsid_t> ids;
  std::size_t offered = 0;
  for (const auto& table : refhost::ClassCatalog()) {
    for (const auto& entry : table.classes) {
      SCOPED_TRACE(entry.name);
      EXPECT_TRUE(ids.insert(entry.clsid).second) << "listed twice";
      yzo::IObjectFactory* out = kUntouched;
      const yzo::result_t result = module.GetObjectFactory(&host.locator(), entry.clsid, &out);
      if (!entry.offered) {
        EXPECT_EQ(result, yzo::eNotImplemented);
        // A refusal has to null the output here, unlike CreateInstance above, which leaves it as
        // it was.
        EXPECT_EQ(out, nullptr);
        continue;
      }
      ++offered;
      ASSERT_EQ(result, yzo::eOk);
      ASSERT_NE(out, nullptr);
      ASSERT_NE(out, kUntouched);
      // Takes over the reference the call returned without adding another. It ends with this pass
      // of the loop, so the factory of one id can't hold the module for the next.
      const auto factory = refhost::Ref<yzo::IObjectFactory>::attach(out);
      void* asFactory = nullptr;
      ASSERT_EQ(factory->QueryInterface(yzo::IObjectFactory::iid, &asFactory), 0u);
      static_cast<yzo::IObject*>(asFactory)->Release();
      EXPECT_EQ(module.CanUnload(), 1u);
    }
  }
  // The three tables hold 47, 3 and 8 classes. The set drops duplicates, so 58 is reached only if
  // no id is shared.
  EXPECT_EQ(ids.size(), 47u + 3u + 8u);
  EXPECT_GT(offered, 0u);
  // The smallest and largest ids are among those tried, so the lookup is also tested at the ends
  // of its range.
  for (yzo::clsid_t unknown : {0x00000001u, 0xffffffffu, 0u}) {
    yzo::IObjectFactory* out = kUntouched;
    EXPECT_EQ(module.GetObjectFactory(&host.locator(), unknown, &out), yzo::eNotImplemented);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(module.CanUnload(), 0u);
}

TEST(FactoryChainDeathTest, ReservedClassIdEndsTheProcess) {
  // In this style the child starts the test program afresh instead of continuing from a copy of
  // the running one. The host and the module are built inside the statement, so they exist only in
  // the child.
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
