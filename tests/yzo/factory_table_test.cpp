/*
 * Looks up class ids in a small table of factory creators and checks the result, the out pointer,
 * the module lock count and the trace. Each call goes through GetSubFactory with the fixture's
 * locator, which offers a tracer until it is cleared. The out pointer starts from a sentinel where
 * a null answer has to be told from an untouched one.
 */
#include <gtest/gtest.h>

#include "host/framework/service_locator.h"
#include "host/framework/tracer.h"
#include "yzo/factory_table.h"

namespace {

struct IFoo : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0f000101;
  virtual int Foo() = 0;
};

class Component : public yzo::object::Ifaces<IFoo> {
 public:
  explicit Component(yzo::IServiceLocator*) {}
  int Foo() override { return 1; }
};

yzo::IObjectFactory* NoMemory() noexcept { return nullptr; }

// One row for each outcome: a creator that works, a creator that returns null, and a row with no
// creator.
constexpr yzo::FactoryRow kRows[] = {
    {0x100, &yzo::GenericObject2Factory<Component>::Create},
    {0x200, &NoMemory},
    {0x300, nullptr},
};

class SubFactory : public ::testing::Test {
 protected:
  void SetUp() override { m_locator->Register(yzo::ITracer::iid, m_tracer.get()); }
  void TearDown() override { m_locator->Clear(); }

  refhost::Ref<refhost::ServiceLocator> m_locator = refhost::Make<refhost::ServiceLocator>();
  refhost::Ref<refhost::Tracer> m_tracer = refhost::Make<refhost::Tracer>();
  // Compared and overwritten but not dereferenced; it only has to differ from null.
  yzo::IObjectFactory* const m_sentinel = reinterpret_cast<yzo::IObjectFactory*>(0x1234);
};

TEST_F(SubFactory, AnswersItsOwnClassesAndNotImplementedForOthers) {
  // The count is global to the module, so the checks are relative to this starting value.
  const std::uint32_t lockBefore = g_moduleLockCount.load();
  yzo::IObjectFactory* factory = m_sentinel;
  ASSERT_EQ(yzo::GetSubFactory(kRows, m_locator.get(), 0x100, &factory), yzo::eOk);
  EXPECT_EQ(g_moduleLockCount.load(), lockBefore + 1);
  EXPECT_EQ(factory->Release(), 0u);  // the caller holds the only reference
  EXPECT_EQ(g_moduleLockCount.load(), lockBefore);

  // A row without a creator is a class not offered yet: it answers like an unknown id.
  for (const yzo::clsid_t clsid : {0x300u, 0x400u}) {
    factory = m_sentinel;
    EXPECT_EQ(yzo::GetSubFactory(kRows, m_locator.get(), clsid, &factory), yzo::eNotImplemented) << clsid;
    EXPECT_EQ(factory, nullptr);
  }
  EXPECT_TRUE(m_tracer->Lines().empty());
}

TEST_F(SubFactory, AFactoryThatCannotBeMadeIsTracedWithTheConstructionContext) {
  yzo::IObjectFactory* factory = m_sentinel;
  EXPECT_EQ(yzo::GetSubFactory(kRows, m_locator.get(), 0x200, &factory), yzo::eOutOfMemory);
  EXPECT_EQ(factory, nullptr);
  ASSERT_EQ(m_tracer->Lines().size(), 1u);
  EXPECT_EQ(m_tracer->Lines()[0].level, yzo::eTraceError);
  // The context keeps its trailing blank before the exception's text.
  EXPECT_EQ(m_tracer->Lines()[0].text, "Exception during object construction: std::bad_alloc");

  // Without a tracer, or without a locator, the result is the same but nothing is traced: the
  // count stays at the one line from the first call.
  m_locator->Clear();
  EXPECT_EQ(yzo::GetSubFactory(kRows, m_locator.get(), 0x200, &factory), yzo::eOutOfMemory);
  EXPECT_EQ(yzo::GetSubFactory(kRows, nullptr, 0x200, &factory), yzo::eOutOfMemory);
  EXPECT_EQ(m_tracer->Lines().size(), 1u);
}

}  // namespace
