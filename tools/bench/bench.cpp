// Costs of the two paths every call takes: a trace statement at a level that is off, against one
// bare virtual call; and an EventDispatcher2 delivery, against a plain loop of virtual calls over
// the same subscribers (with the heap allocations made per delivery counted).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "host/windows/import_patch.h"
#include "yzo/event_dispatcher.h"
#include "yzo/trace.h"

namespace {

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

std::atomic<long> g_allocations{0};
decltype(&::HeapAlloc) g_heapAlloc = nullptr;
void* (*g_malloc)(size_t) = nullptr;

LPVOID WINAPI CountingHeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  ++g_allocations;
  return g_heapAlloc(heap, flags, bytes);
}
void* CountingMalloc(size_t bytes) {
  ++g_allocations;
  return g_malloc(bytes);
}

double Seconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return double(now.QuadPart) / double(frequency.QuadPart);
}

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

  auto heapPatch = refhost::ImportPatch::Apply(::GetModuleHandleW(nullptr), "KERNEL32.dll", "HeapAlloc",
                                               reinterpret_cast<void*>(&CountingHeapAlloc));
  auto mallocPatch = refhost::ImportPatch::Apply(::GetModuleHandleW(nullptr), "msvcrt.dll", "malloc",
                                                 reinterpret_cast<void*>(&CountingMalloc));
  if (heapPatch) g_heapAlloc = reinterpret_cast<decltype(g_heapAlloc)>(heapPatch->original());
  if (mallocPatch) g_malloc = reinterpret_cast<decltype(g_malloc)>(mallocPatch->original());

  for (int subscribers : {1, 10, 100}) {
    auto source = yzo::MakeSimpleObject<Source>();
    std::vector<yzo::intrusive_ptr<Counter>> counters;
    std::vector<ICounter*> plain;
    for (int i = 0; i < subscribers; ++i) {
      counters.push_back(yzo::MakeSimpleObject<Counter>());
      plain.push_back(counters.back().get());
      source->Subscribe(counters.back().get());
    }
    const long runs = 20000000 / subscribers;
    ICounter* const* volatile list = plain.data();
    const double loopNs = NanosecondsPerRun(runs, [&](int v) {
      for (int i = 0; i < subscribers; ++i) list[i]->OnTick(v);
    });
    const long allocationsBefore = g_allocations.load();
    const double deliveryNs = NanosecondsPerRun(runs, [&](int v) { source->Tick(v); });
    const long allocations = g_allocations.load() - allocationsBefore;
    const double ratio = deliveryNs / loopNs;
    std::printf("delivery to %3d subscribers: %8.2f ns, plain loop: %8.2f ns, ratio %.2f (goal <= 3), "
                "heap allocations per delivery: %ld\n",
                subscribers, deliveryNs, loopNs, ratio, allocations / (5 * runs));
    ok = ok && ratio <= 3.0 && allocations == 0;
  }
  std::printf(ok ? "all goals met\n" : "a goal was missed\n");
  return ok ? 0 : 1;
}
