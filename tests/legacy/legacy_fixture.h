#pragma once
// A fresh reference legacy runtime for each test, with g_root and the module's imports bound to
// it; at the end every legacy heap block must be back.
#include <gtest/gtest.h>

#include <memory>

#include "host/legacy/runtime.h"
#include "host/legacy/task_manager.h"
#include "platform/varnel_root.h"

class LegacyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(refhost::legacy::Heap::Process().LiveBlocks(), 0u) << "an earlier test left legacy blocks behind";
    foreignFrees = refhost::legacy::Heap::Process().ForeignFrees();
    runtime = refhost::legacy::Runtime::Acquire();
    g_root = refhost::legacy::Runtime::Root();
    ASSERT_EQ(varnel::RootOps().ResolveImportTable(g_root, 0, varnel::ImportTable(), 0), 0u);
  }
  void TearDown() override {
    refhost::legacy::Heap::Process().StopFailing();
    runtime.reset();
    EXPECT_EQ(refhost::legacy::Heap::Process().LiveBlocks(), 0u);
    EXPECT_EQ(refhost::legacy::Heap::Process().ForeignFrees(), foreignFrees) << "frees of blocks the heap never gave";
  }

  refhost::legacy::Heap& heap() { return refhost::legacy::Heap::Process(); }
  VarnelObject taskManager() const { return refhost::legacy::Runtime::TaskManagerObject(); }

  std::shared_ptr<refhost::legacy::Runtime> runtime;
  std::uint32_t foreignFrees = 0;
};

// Runs body with g_root unset.
template <class F>
void WithoutRoot(F&& body) {
  VarnelObject saved = g_root;
  g_root = nullptr;
  body();
  g_root = saved;
}
