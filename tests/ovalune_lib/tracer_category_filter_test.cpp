/*
 * Checks which trace categories the filter lets through and what its creation does when the
 * environment service is absent or failing. Every filter is made by its object factory, which is
 * handed the service locator; creation reaches the environment service through it and reads
 * TracingFilterMask. The variable therefore has to be set before CreateInstance, and the table
 * loop makes a new filter for each case.
 */
#include <gtest/gtest.h>

#include "host/framework/environment.h"
#include "host/framework/service_locator.h"
#include "host/framework/tracer.h"
#include "ovalune_lib/tracer_category_filter.h"
#include "platform/env_helpers.h"

namespace {

class Environment : public ::testing::Test {
 protected:
  void SetUp() override {
    m_locator->Register(IEnvironmentService::iid, m_env.get());
    m_locator->Register(yzo::ITracer::iid, m_tracer.get());
  }
  void TearDown() override { m_locator->Clear(); }

  refhost::Ref<refhost::ServiceLocator> m_locator = refhost::Make<refhost::ServiceLocator>();
  refhost::Ref<refhost::Environment> m_env = refhost::Make<refhost::Environment>();
  refhost::Ref<refhost::Tracer> m_tracer = refhost::Make<refhost::Tracer>();
};

TEST_F(Environment, TracerCategoryFilter) {
  // A category passes when it is forced or has a bit outside the mask. With mask 6, category 3
  // keeps bit 0 and passes, while category 6 keeps nothing. The text "-1" acts as a mask of all 32
  // bits.
  struct Case {
    const char16_t* mask;
    std::uint32_t category;
    bool force;
    bool accepted;
  } const cases[] = {
      {nullptr, 0x1, false, true},       {nullptr, 0x0, false, false},
      {nullptr, 0x0, true, true},        {u"6", 0x2, false, false},
      {u"6", 0x3, false, true},          {u"6", 0x6, false, false},
      {u"6", 0x6, true, true},           {u"4294967295", 0x80000000, false, false},
      {u"-1", 0x12345678, false, false}, {u"-1", 0x12345678, true, true},
  };
  for (const auto& c : cases) {
    // The environment object is shared by all cases, so a null mask has to remove the value an
    // earlier case left.
    if (c.mask)
      m_env->Set(u"TracingFilterMask", c.mask);
    else
      m_env->Remove(u"TracingFilterMask");
    auto factory = yzo::intrusive_ptr<yzo::IObjectFactory>::attach(
        yzo::GenericObject2Factory<product::facade::TracerCategoryFilter>::Create());
    yzo::intrusive_ptr<yzo::ITracerCategoryFilter> filter;
    ASSERT_EQ(factory->CreateInstance(m_locator.get(), yzo::ITracerCategoryFilter::iid, filter.put_void()), 0u);
    EXPECT_EQ(filter->Accept(c.category, c.force), c.accepted) << std::hex << c.category;
  }
  // Drops the traces of the loop, so that the text found below comes from this creation.
  m_tracer->Clear();
  m_env->Set(u"TracingFilterMask", u"6");
  auto factory = yzo::intrusive_ptr<yzo::IObjectFactory>::attach(
      yzo::GenericObject2Factory<product::facade::TracerCategoryFilter>::Create());
  yzo::intrusive_ptr<yzo::IObject> filter;
  ASSERT_EQ(factory->CreateInstance(m_locator.get(), 0, filter.put_void()), 0u);
  EXPECT_TRUE(m_tracer->Contains("[product::facade::TracerCategoryFilter::TracerCategoryFilter]  tracing filter = 6"));

  m_locator->Absent(IEnvironmentService::iid);
  EXPECT_EQ(factory->CreateInstance(m_locator.get(), 0, filter.put_void()), 0x8000004cu);
  // The locator has to work again first, or the next error would still come from the lookup and
  // not from the service.
  m_locator->Normal(IEnvironmentService::iid);
  m_env->failures().FailAll(0x80000046);
  EXPECT_EQ(factory->CreateInstance(m_locator.get(), 0, filter.put_void()), 0x80000046u);
}

}  // namespace
