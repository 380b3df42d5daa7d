#pragma once
// The reference host for facade service classes built into the test program: the host's services,
// g_root bound to its legacy runtime, and objects made through their class's factory as the
// module's table makes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "host/legacy/runtime.h"
#include "platform/varnel_root.h"
#include "yzo/object.h"

class FacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_root = refhost::legacy::Runtime::Root();
    ASSERT_EQ(varnel::RootOps().ResolveImportTable(g_root, 0, varnel::ImportTable(), 0), 0u);
  }

  // An object of class X through its factory, asked for interface I; null (with the result in
  // lastResult) when the creation fails.
  template <class X, class I>
  yzo::intrusive_ptr<I> Create() {
    const auto factory = yzo::intrusive_ptr<yzo::IObjectFactory>::attach(yzo::GenericObject2Factory<X>::Create());
    void* out = nullptr;
    lastResult = factory->CreateInstance(&host.locator(), I::iid, &out);
    return yzo::intrusive_ptr<I>::attach(static_cast<I*>(out));
  }

  template <class I>
  static yzo::intrusive_ptr<I> As(yzo::IObject* object) {
    return yzo::QueryAs<I>(object);
  }

  // Whether a line at level holds part.
  bool Traced(std::uint32_t level, const std::string& part) const {
    for (const auto& line : host.tracer().Lines())
      if (line.level == level && line.text.find(part) != std::string::npos) return true;
    return false;
  }

  refhost::Host host;
  yzo::result_t lastResult = 0;
};
