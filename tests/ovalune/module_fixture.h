#pragma once
// ovalune.dll loaded into a fresh reference host for each test; objects are made only through the
// DLL's factory entry, and at the end of every test the module must answer that it can go.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/poll.h"
#include "fixtures/process_threads.h"
#include "fixtures/wait_probe.h"
#include "host/host.h"
#include "host/module.h"

// The only reference to an object of the module, held by a test's client that drops it from
// inside the object's own notification.
template <class I>
struct LastReference {
  // Drops the reference the first time; later calls do nothing.
  void Drop() {
    if (!held) return;
    held.reset();
    dropped.Set();
  }
  refhost::Ref<I> held;
  fixtures::Event dropped;
};

class ModuleClassTest : public ::testing::Test {
 protected:
  // A test releases what it made before this runs (fixture members through Release()).
  void TearDown() override {
    Release();
    EXPECT_EQ(module.CanUnload(), 0u) << "objects of the module are still alive";
  }
  virtual void Release() {}

  // An object of the class asked for interface I through the DLL's factory; null with the
  // creation's result in lastResult when it fails.
  template <class I>
  refhost::Ref<I> Create(yzo::clsid_t clsid) {
    const refhost::Module::FactoryAnswer answer = module.GetFactory(&host.locator(), clsid);
    lastResult = answer.result;
    if (!answer.factory) return {};
    void* out = nullptr;
    lastResult = answer.factory->CreateInstance(&host.locator(), I::iid, &out);
    return refhost::Ref<I>::attach(static_cast<I*>(out));
  }

  template <class I>
  static refhost::Ref<I> As(yzo::IObject* object) {
    return yzo::QueryAs<I>(object);
  }

  // One way to answer a service as null: set(true) makes its source answer success without an
  // object, set(false) puts it back.
  struct NullService {
    const char* what;
    std::function<void(bool)> set;
    yzo::result_t result;  // the creation's result
    const char* trace;     // a part of its level-300 line
  };
  // The locator answers iid with success and no object.
  NullService NullFromLocator(const char* what, yzo::iid_t iid, yzo::result_t result, const char* trace) {
    return {what, [this, iid](bool on) { on ? host.locator().SucceedWithNull(iid) : host.locator().Normal(iid); },
            result, trace};
  }
  // set(true) makes the locator answer iid as if nothing were registered.
  std::function<void(bool)> LocatorAbsent(yzo::iid_t iid) {
    return [this, iid](bool on) { on ? host.locator().Absent(iid) : host.locator().Normal(iid); };
  }
  // The task manager provider answers success without a task manager.
  NullService NullTaskManager(yzo::result_t result, const char* trace) {
    return {"the task manager", [this](bool on) { host.taskManagerProvider().SucceedWithNull(on); }, result, trace};
  }
  // Each row's service answered as null fails the creation of clsid with the row's result and
  // trace line.
  template <class I>
  void ExpectCreationsFail(yzo::clsid_t clsid, const std::vector<NullService>& rows) {
    for (const NullService& row : rows) {
      host.tracer().Clear();
      row.set(true);
      EXPECT_FALSE(Create<I>(clsid)) << row.what;
      row.set(false);
      EXPECT_EQ(lastResult, row.result) << row.what;
      EXPECT_TRUE(Traced(300, row.trace)) << row.what;
    }
  }

  bool Traced(std::uint32_t level, const std::string& part) const {
    for (const auto& line : host.tracer().Lines())
      if (line.level == level && line.text.find(part) != std::string::npos) return true;
    return false;
  }

  // After a last release on a thread of the module: the module's threads have all left (each
  // holds the module count until its last instruction) and none started by the test is running.
  ::testing::AssertionResult ModuleThreadsGone() const {
    if (!fixtures::PollUntil([&] { return module.CanUnload() == 0; }))
      return ::testing::AssertionFailure() << "the module count stays above 0";
    if (!fixtures::ThreadsSinceEnded(threadsAtStart))
      return ::testing::AssertionFailure() << "a thread started during the test is still running";
    return ::testing::AssertionSuccess();
  }

  refhost::Host host;
  refhost::Module module;
  const std::set<DWORD> threadsAtStart = fixtures::ProcessThreads();
  yzo::result_t lastResult = 0;
};
