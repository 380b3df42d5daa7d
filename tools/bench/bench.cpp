// Costs of the two paths every call takes: a trace statement at a level that is off, against one
// bare virtual call; and an EventDispatcher2 delivery over the same subscribers, against
//  - the plain loop of virtual calls,
//  - the floor of any list that lets subscribers come and go during a delivery: that loop with one
//    interlocked increment and decrement around each call,
//  - boost::signals2, the library a C++ developer would pick instead,
// with the heap allocations made per delivery counted; then the facade services' walks
// (facade_services_bench.cpp).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "bench/facade_services_bench.h"
#include "host/windows/import_patch.h"
#include "yzo/event_dispatcher.h"
#include "yzo/trace.h"

namespace {

// Times each path with NanosecondsPerRun and returns 0 from main only when every goal is met.
// Counter is the subscriber behind every delivery variant, so the variants differ only in how they
// reach OnTick; Source lends its dispatcher's walk to the bench through Tick. The two counting
// hooks share g_allocations and forward through pointers that main fills in once the import
// patches are applied. Those patches go in after the trace timing and come out before the facade
// services' benchmarks, so only the deliveries run with them.
struct ICounter : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0b000001;
  virtual yzo::result_t OnTick(const int& value) = 0;
};
struct ICounterSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0b000002;
  virtual yzo::result_t Subscribe(ICounter* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(ICounter* subscriber) = 0;
};

class Counter : public yzo::SimpleObjectBase<ICounter> {
 public:
  // Kept out of line: the baseline is a real call, as a subscriber's event is.
  __attribute__((noinline)) yzo::result_t OnTick(const int& value) override {
    m_sum += value;
    return 0;
  }
  // Needs 64 bits: one round of 20,000,000 runs adds 0 to 19,999,999, about 2e14, far beyond a
  // 32-bit long.
  long long m_sum = 0;
};

class Source : public yzo::SimpleObjectBase<yzo::EventDispatcher2<ICounterSubscription, ICounter>> {
 public:
  void Tick(int value) {
    ForEachSubscriber([&](ICounter* s) { s->OnTick(value); });
  }
};

// A tracer with every level off: the cost of asking it is the host's share.
class SilentTracer : public yzo::SimpleObjectBase<yzo::ITracer> {
 public:
  __attribute__((noinline)) yzo::result_t BeginRecord(std::uint32_t, yzo::TraceRecord*, std::uint32_t) override {
    return 0;
  }
  yzo::result_t SubmitRecord(char*, std::uint32_t) override { return 0; }
};

// Atomic because a hook runs on whichever thread allocates. It is never reset; main takes the
// difference of two readings.
std::atomic<long> g_allocations{0};
decltype(&::HeapAlloc) g_heapAlloc = nullptr;
void* (*g_malloc)(size_t) = nullptr;

// Must keep HeapAlloc's exact signature and calling convention, since callers reach it through the
// import slot. It counts the attempt before forwarding, so a failed allocation counts too.
LPVOID WINAPI CountingHeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  ++g_allocations;
  return g_heapAlloc(heap, flags, bytes);
}
void* CountingMalloc(size_t bytes) {
  ++g_allocations;
  return g_malloc(bytes);
}

double Seconds() {
  // The counter's frequency is fixed while the system runs, so it is queried once. At 10,000,000
  // ticks a second, a count of 25,000,000 reads as 2.5 s.
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return double(now.QuadPart) / double(frequency.QuadPart);
}

// Keeps the fastest of five rounds, because interruptions can only make a round slower. For
// example, 0.04 s for 20,000,000 runs gives 2 ns. f runs 5 * runs times in all, and its argument
// restarts at 0 each round.
template <class F>
double NanosecondsPerRun(long runs, F&& f) {
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    const double start = Seconds();
    for (long i = 0; i < runs; ++i) f(static_cast<int>(i));
    best = std::min(best, (Seconds() - start) * 1e9 / double(runs));
  }
  return best;
}

}  // namespace

int main() {
  bool ok = true;

  auto tracer = yzo::MakeSimpleObject<SilentTracer>();
  auto bare = yzo::MakeSimpleObject<Counter>();
  // The pointer itself is volatile, so it is reloaded for each call and the compiler can't assume
  // which object is behind it and turn the virtual call into a direct one.
  ICounter* volatile bareCall = bare.get();
  yzo::ITracer* volatile tracerRef = tracer.get();
  const long traceRuns = 20000000;
  const double callNs = NanosecondsPerRun(traceRuns, [&](int i) { bareCall->OnTick(i); });
  const double traceNs = NanosecondsPerRun(traceRuns, [&](int i) {
    YZO_TRACE(tracerRef, yzo::eTraceDebug) << "[bench::Trace]: value = " << i << ", id = " << yzo::trace::hex32(i);
  });
  const double traceRatio = traceNs / callNs;
  std::printf("trace at a disabled level: %.2f ns, bare virtual call: %.2f ns, ratio %.2f (goal <= 2)\n", traceNs,
              callNs, traceRatio);
  ok = ok && traceRatio <= 2.0;

  // The null module name means the executable itself. An import table belongs to one module, so
  // allocations that a DLL makes through its own imports are not counted here.
  auto heapPatch = refhost::ImportPatch::Apply(::GetModuleHandleW(nullptr), "KERNEL32.dll", "HeapAlloc",
                                               reinterpret_cast<void*>(&CountingHeapAlloc));
  auto mallocPatch = refhost::ImportPatch::Apply(::GetModuleHandleW(nullptr), "msvcrt.dll", "malloc",
                                                 reinterpret_cast<void*>(&CountingMalloc));
  if (heapPatch) g_heapAlloc = reinterpret_cast<decltype(g_heapAlloc)>(heapPatch->original());
  if (mallocPatch) g_malloc = reinterpret_cast<decltype(g_malloc)>(mallocPatch->original());

  for (int subscribers : {1, 10, 100}) {
    auto source = yzo::MakeSimpleObject<Source>();
    boost::signals2::signal<void(int)> signal;
    // Holds a reference to each counter. The plain list, the pinned list and the signal's lambdas
    // keep raw pointers, so this vector must live until the last timing of this size.
    std::vector<yzo::intrusive_ptr<Counter>> counters;
    struct Pinned {
      ICounter* subscriber;
      std::atomic<std::uint32_t> pins{0};
    };
    std::vector<ICounter*> plain;
    // Built at full size at once: the atomic makes Pinned neither copyable nor movable, so the
    // vector could not grow by push_back.
    std::vector<Pinned> pinned(subscribers);
    for (int i = 0; i < subscribers; ++i) {
      counters.push_back(yzo::MakeSimpleObject<Counter>());
      ICounter* counter = counters.back().get();
      plain.push_back(counter);
      pinned[i].subscriber = counter;
      source->Subscribe(counter);
      signal.connect([counter](int v) { counter->OnTick(v); });
    }
    // Keeps the number of OnTick calls per round at 20,000,000 for each size: 100 subscribers get
    // 200,000 runs.
    const long runs = 20000000 / subscribers;
    ICounter* const* volatile list = plain.data();
    Pinned* volatile pins = pinned.data();
    const double loopNs = NanosecondsPerRun(runs, [&](int v) {
      for (int i = 0; i < subscribers; ++i) list[i]->OnTick(v);
    });
    const double floorNs = NanosecondsPerRun(runs, [&](int v) {
      Pinned* p = pins;
      for (int i = 0; i < subscribers; ++i) {
        p[i].pins.fetch_add(1);
        p[i].subscriber->OnTick(v);
        p[i].pins.fetch_sub(1);
      }
    });
    // Read after all subscribing and connecting, so the setup's allocations stay out of the
    // difference.
    long before = g_allocations.load();
    const double signalsNs = NanosecondsPerRun(runs, [&](int v) { signal(v); });
    const long signalsAllocations = g_allocations.load() - before;
    before = g_allocations.load();
    const double deliveryNs = NanosecondsPerRun(runs, [&](int v) { source->Tick(v); });
    const long allocations = g_allocations.load() - before;
    const double floorRatio = deliveryNs / floorNs, signalsRatio = deliveryNs / signalsNs;
    // The floor's limit is inclusive, so 150 ns against 100 ns still passes, while a tie with
    // boost::signals2 fails. A single allocation in all five rounds misses the goal.
    const bool met = floorRatio <= 1.5 && signalsRatio < 1.0 && allocations == 0;
    std::printf(
        "delivery to %3d subscribers: %8.2f ns; plain loop %8.2f ns (x%.2f); floor %8.2f ns (x%.2f, goal <= 1.5); "
        "boost::signals2 %8.2f ns (x%.2f, goal < 1)\n"
        "    heap allocations in %ld deliveries: %ld (goal 0); boost::signals2: %ld%s\n",
        subscribers, deliveryNs, loopNs, deliveryNs / loopNs, floorNs, floorRatio, signalsNs, signalsRatio, 5 * runs,
        allocations, signalsAllocations, met ? "" : "  <- goal missed");
    ok = ok && met;
  }
  heapPatch.reset();
  mallocPatch.reset();
  // The call stands on the left of && so that these benchmarks run and print even after an earlier
  // goal was missed.
  ok = bench::FacadeServicesBenchmarks() && ok;
  std::printf(ok ? "all goals met\n" : "a goal was missed\n");
  return ok ? 0 : 1;
}
