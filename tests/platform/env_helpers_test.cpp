/*
 * Checks the expansion of environment strings and the reading of numeric variables, with the
 * environment service passed directly or found through a service locator. Failures are injected
 * into the locator or the service, and the line stored in the exception tells which check threw.
 * Those numbers follow the source of the helpers and change when its lines move.
 */
#include <gtest/gtest.h>

#include "host/framework/environment.h"
#include "host/framework/service_locator.h"
#include "host/framework/tracer.h"
#include "platform/env_helpers.h"

namespace {

// Runs f and returns the line carried by its yzo::Exception, or 0 when nothing was thrown.
// Exceptions of other types pass through to the test framework.
template <class F>
std::uint32_t FailureLine(F&& f) {
  try {
    f();
  } catch (const yzo::Exception& e) {
    return e.GetLine();
  }
  return 0;
}

class Environment : public ::testing::Test {
 protected:
  void SetUp() override {
    m_locator->Register(IEnvironmentService::iid, m_env.get());
    m_locator->Register(yzo::ITracer::iid, m_tracer.get());
  }
  // Members are destroyed in reverse order, so the locator goes last; clearing it here ends its
  // registrations while the fixture still holds the objects.
  void TearDown() override { m_locator->Clear(); }

  refhost::Ref<refhost::ServiceLocator> m_locator = refhost::Make<refhost::ServiceLocator>();
  refhost::Ref<refhost::Environment> m_env = refhost::Make<refhost::Environment>();
  refhost::Ref<refhost::Tracer> m_tracer = refhost::Make<refhost::Tracer>();
};

TEST_F(Environment, ExpansionAndItsFailures) {
  m_env->Set(u"Localization", u"en");
  EXPECT_EQ(ExpandEnvironmentString(m_locator.get(), u"%Localization%"), u"en");
  EXPECT_EQ(FailureLine([&] { ExpandEnvironmentString(m_env.get(), u"%Skin%"); }), 22u);
  // The variable is defined now, but its value contains a percent sign itself, and that fails at
  // the same check as an undefined variable.
  m_env->Set(u"Skin", u"C:\\100%\\skin");
  EXPECT_EQ(FailureLine([&] { ExpandEnvironmentString(m_env.get(), u"%Skin%"); }), 22u);
  // The cast picks the overload, as a bare nullptr would fit both the service and the locator.
  EXPECT_EQ(FailureLine([&] { ExpandEnvironmentString(static_cast<IEnvironmentService*>(nullptr), u"x"); }), 27u);
  yzo::types::basic_string_t<char16_t> out;
  EXPECT_EQ(FailureLine([&] { ExpandEnvironmentStringTo(nullptr, u"x", out); }), 20u);
  EXPECT_EQ(FailureLine([&] { ExpandEnvironmentString(static_cast<yzo::IServiceLocator*>(nullptr), u"x"); }), 37u);

  m_locator->failures()[IEnvironmentService::iid].FailAll(0x8000004c);
  try {
    ExpandEnvironmentString(m_locator.get(), u"%Localization%");
    FAIL();
  } catch (const yzo::CheckResultFailedException& e) {
    EXPECT_EQ(e.GetLine(), 40u);
    EXPECT_EQ(e.GetResult(), 0x8000004cu);
  }
  // Lets the lookup succeed again, so that the next failure comes from the service itself.
  m_locator->Normal(IEnvironmentService::iid);
  m_env->failures().FailAll(0x80000040);
  EXPECT_EQ(FailureLine([&] { ExpandEnvironmentString(m_env.get(), u"%Localization%"); }), 21u);
}

TEST_F(Environment, NumericVariable) {
  // Signs are accepted and a negative number wraps to 32 bits, so "-1" gives 4294967295. Hex, a
  // leading space, empty text and 4294967296, one more than fits, give the default 99 with a
  // warning. An undefined variable gives the default silently.
  struct Case {
    const char16_t* text;  // null: undefined
    std::uint32_t value;
    bool warned;
  } const cases[] = {
      {u"12", 12, false}, {u"+7", 7, false}, {u"-1", 4294967295u, false}, {u"0x10", 99, true},
      {u" 5", 99, true},  {u"", 99, true},   {u"4294967296", 99, true},   {nullptr, 99, false},
  };
  for (const auto& c : cases) {
    if (c.text)
      m_env->Set(u"TracingFilterMask", c.text);
    else
      m_env->Remove(u"TracingFilterMask");
    m_tracer->Clear();
    EXPECT_EQ(ReadEnvironmentVariable(m_env.get(), m_tracer.get(), u"%TracingFilterMask%", 99), c.value);
    const auto lines = m_tracer->Lines();
    // Stops the test on a wrong count, since lines[0] below needs an entry.
    ASSERT_EQ(lines.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_EQ(lines[0].level, 500u);
      EXPECT_EQ(lines[0].text, "Incorrect value for variable %TracingFilterMask%. Variable was assigned by default.");
    }
  }
  // A failing service is not covered by the default: the read throws.
  m_env->failures().FailAll(0x80000041);
  EXPECT_EQ(FailureLine([&] { ReadEnvironmentVariable(m_env.get(), m_tracer.get(), u"%TracingFilterMask%", 0); }), 72u);
}

// The filter holds back categories whose bits are all in the mask.
}  // namespace
