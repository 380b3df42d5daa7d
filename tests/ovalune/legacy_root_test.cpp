// The legacy root set-up of ovalune.dll's factory entry, seen from the host: once on the first
// factory call, traced and tried again while it fails, and safe when two first calls race.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "host/host.h"
#include "host/module.h"

namespace {

// Each test drives the set-up through AskFactory and judges it from outside, by the root
// provider's call count, the locator's count for an interface and the trace lines. Level 700 lines
// mark progress, level 300 lines a failed attempt. Unless cleared, counts run on through a test,
// so later expectations include earlier attempts.
constexpr yzo::clsid_t kOwnClass = 0x2e5a24a3;  // the trace category filter
constexpr char kGetProvider[] = "`anonymous-namespace'::VarnelGRootInitialization get yzo::IGRootProvider...";
constexpr char kResolve[] = "`anonymous-namespace'::VarnelGRootInitialization ResolveImportTable...";
constexpr char kDone[] = "`anonymous-namespace'::VarnelGRootInitialization g_root was initialized successfully.";

class LegacyRootSetup : public ::testing::Test {
 protected:
  // A fresh module for each test: the library is unloaded once nothing of it is alive.
  refhost::Host host;
  // Declared after host and so destroyed before it, while the services the module was given still
  // exist.
  refhost::Module module;

  // A factory must come back even when the set-up fails, so a failure shows only in the counts and
  // traces.
  void AskFactory() {
    const auto answer = module.GetFactory(&host.locator(), kOwnClass);
    EXPECT_EQ(answer.result, 0u);
    EXPECT_TRUE(answer.factory);
  }
  std::size_t Count(const std::string& text, std::uint32_t level) const {
    std::size_t n = 0;
    for (const auto& line : host.tracer().Lines())
      n += line.level == level && line.text.find(text) != std::string::npos;
    return n;
  }
};

TEST_F(LegacyRootSetup, TheFirstFactoryCallSetsTheRootUpOnce) {
  AskFactory();
  EXPECT_EQ(host.rootProvider().failures().Calls(), 1u);
  EXPECT_EQ(Count(kGetProvider, 700), 1u);
  EXPECT_EQ(Count(kResolve, 700), 1u);
  EXPECT_EQ(Count(kDone, 700), 1u);
  // Zeroes the locator's counts, so the zeros below speak for the next two calls, while the
  // provider's 1 still includes the first.
  host.locator().ClearCalls();
  AskFactory();
  AskFactory();
  EXPECT_EQ(host.rootProvider().failures().Calls(), 1u);
  EXPECT_EQ(host.locator().CallCount(yzo::IGRootProvider::iid), 0u);
  EXPECT_EQ(host.locator().CallCount(yzo::ITracer::iid), 0u);
  EXPECT_EQ(Count(kDone, 700), 1u);
}

TEST_F(LegacyRootSetup, AFailingSetUpIsTracedAndTriedAgain) {
  host.locator().Absent(yzo::IGRootProvider::iid);
  AskFactory();
  AskFactory();
  EXPECT_EQ(Count("ovalune", 300), 2u);
  EXPECT_EQ(Count("iid:ef9425bb", 300), 2u);
  EXPECT_EQ(Count(kDone, 700), 0u);

  host.locator().Normal(yzo::IGRootProvider::iid);
  host.rootProvider().failures().FailAll(0x80000042);
  AskFactory();
  EXPECT_EQ(Count("obj_factory(30)", 300), 1u);
  host.rootProvider().failures().Stop();
  // Success without an object must count as a failure too, which takes the obj_factory(30) lines
  // from 1 to 2.
  host.rootProvider().SucceedWithNull(true);
  AskFactory();
  EXPECT_EQ(Count("obj_factory(30)", 300), 2u);

  host.rootProvider().SucceedWithNull(false);
  AskFactory();
  AskFactory();
  EXPECT_EQ(Count(kDone, 700), 1u);
  // The three are the failing call, the null answer and the first success; the two calls with the
  // provider absent and the last call add nothing.
  EXPECT_EQ(host.rootProvider().failures().Calls(), 3u);
}

TEST_F(LegacyRootSetup, WithoutATracerTheSetUpFailsSilentlyAndIsTriedAgain) {
  host.locator().Absent(yzo::ITracer::iid);
  AskFactory();
  EXPECT_EQ(host.rootProvider().failures().Calls(), 0u);
  host.locator().Normal(yzo::ITracer::iid);
  AskFactory();
  EXPECT_EQ(host.rootProvider().failures().Calls(), 1u);
  EXPECT_EQ(Count(kDone, 700), 1u);
}

TEST_F(LegacyRootSetup, AFailedImportResolutionIsNotTriedAgain) {
  host.legacy().failures()[refhost::legacy::Operation::kResolveImportTable].FailAll(0x80000042);
  AskFactory();
  EXPECT_EQ(Count("obj_factory(32)", 300), 1u);
  // The failure is still armed here, so a second resolution would trace a second line.
  AskFactory();
  EXPECT_EQ(host.rootProvider().failures().Calls(), 1u);
  EXPECT_EQ(Count("obj_factory(32)", 300), 1u);
  host.legacy().failures().Stop();
}

TEST_F(LegacyRootSetup, AnImportResultOfThreeIsSuccess) {
  // The first resolution answers 3, which is nonzero but, unlike 0x80000042 above, must still lead
  // to the success line.
  host.legacy().failures()[refhost::legacy::Operation::kResolveImportTable].FailNth(1, 3);
  AskFactory();
  EXPECT_EQ(Count("obj_factory(32)", 300), 0u);
  EXPECT_EQ(Count(kDone, 700), 1u);
  host.legacy().failures().Stop();
}

TEST_F(LegacyRootSetup, TwoRacingFirstCallsSetTheRootUpOnce) {
  host.rootProvider().SetDelay(200);
  // Holds each thread until both have started; the provider's delay then keeps the first set-up
  // open so that the second call can meet it.
  std::atomic<int> ready{0};
  const auto call = [&] {
    ++ready;
    while (ready.load() < 2) std::this_thread::yield();
    AskFactory();
  };
  std::thread first(call), second(call);
  first.join();
  second.join();
  EXPECT_EQ(host.rootProvider().failures().Calls(), 1u);
  EXPECT_EQ(Count(kGetProvider, 700), 1u);
  EXPECT_EQ(Count(kDone, 700), 1u);
}

}  // namespace
