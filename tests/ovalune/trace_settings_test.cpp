// The trace settings manager through the real DLL: settings written through it are in the
// registry, and a change made directly in the registry reaches a subscriber.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "contracts/trace_settings.h"
#include "fixtures/poll.h"
#include "fixtures/trace_registry.h"
#include "fixtures/wait_probe.h"
#include "module_fixture.h"

namespace {

using namespace product::facade::tray;

constexpr yzo::clsid_t kTraceSettings = 0xaceaec7d;

class Listener final : public refhost::HostObject<ITraceSettingsEvents> {
 public:
  explicit Listener(const refhost::Tracer& tracer) : m_tracer(tracer) {}
  yzo::result_t OnChanged(const TraceSettings& settings) override {
    const std::size_t lines = m_tracer.Lines().size();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_last = settings;
      m_linesAtLast = lines;
    }
    m_arrived.notify_all();
    return 0;
  }
  // Waits until a delivery meets done; lines is the trace's length when it came.
  bool WaitUntil(const std::function<bool(const TraceSettings&)>& done, std::size_t& lines) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool arrived =
        m_arrived.wait_for(lock, std::chrono::milliseconds(fixtures::kWatchdogMs), [&] { return done(m_last); });
    lines = m_linesAtLast;
    return arrived;
  }

 private:
  const refhost::Tracer& m_tracer;
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  TraceSettings m_last{};
  std::size_t m_linesAtLast = 0;
};

class TraceSettingsRoad : public ModuleClassTest {
 protected:
  void Release() override { settings.reset(); }

  fixtures::TraceRegistry registry;
  refhost::Ref<ITraceSettings> settings;
};

TEST_F(TraceSettingsRoad, WrittenSettingsAreInTheRegistryAndRegistryChangesReachSubscribers) {
  const std::size_t from = host.tracer().Lines().size();
  settings = Create<ITraceSettings>(kTraceSettings);
  ASSERT_TRUE(settings) << std::hex << lastResult;
  ASSERT_TRUE(host.tracer().WaitForEnding(from, "amount of handles: 3", fixtures::kWatchdogMs));
  const auto listener = refhost::Make<Listener>(host.tracer());
  ASSERT_EQ(As<ITraceSettingsEventsSubscription>(settings.get())->Subscribe(listener.get()), 0u);

  ASSERT_EQ(settings->Set(TraceSettings{TraceState::Enabled, 6, 4, 50}), 0u);
  EXPECT_EQ(registry.Read(L"TraceFileEnable"), 1u);
  EXPECT_EQ(registry.Read(L"TraceRotatedEnable"), 0u);
  EXPECT_EQ(registry.Read(L"TraceMemoryMaxLevel"), 6u);
  EXPECT_EQ(registry.Read(L"TraceRotatedFileCount"), 4u);
  EXPECT_EQ(registry.Read(L"TraceRotatedFileSizeMb"), 50u);
  // The manager's own writes are changes too.
  std::size_t delivered = 0;
  ASSERT_TRUE(listener->WaitUntil([](const TraceSettings& s) { return s.traceLevel == 6; }, delivered));

  // The manager's writes may reach the monitor as more than one change: the one awaited is the
  // direct write's.
  ASSERT_TRUE(registry.Write(L"TraceRotatedFileSizeMb", 75));
  ASSERT_TRUE(listener->WaitUntil([](const TraceSettings& s) { return s.maxRotationFileSizeInMb == 75; }, delivered));
  TraceSettings read{};
  ASSERT_EQ(settings->Get(&read), 0u);
  EXPECT_EQ(read.traceState, TraceState::Enabled);
  EXPECT_EQ(read.maxRotationFileSizeInMb, 75u);
  // Once the delivery has returned, the subscriber goes at once (the monitor's callbacks run one
  // after another, so the first end after the delivery is its own).
  ASSERT_TRUE(host.tracer().WaitForEnding(delivered, "has been successfully processed", fixtures::kWatchdogMs));
  EXPECT_EQ(As<ITraceSettingsEventsSubscription>(settings.get())->Unsubscribe(listener.get()), 0u);
}

// A subscriber that drops the manager's last reference from inside its first OnChanged, on the
// registry monitor's thread.
class ReleasingListener final : public refhost::HostObject<ITraceSettingsEvents> {
 public:
  yzo::result_t OnChanged(const TraceSettings&) override {
    settings.Drop();
    return 0;
  }
  LastReference<ITraceSettings> settings;
};

TEST_F(TraceSettingsRoad, TheLastReleaseInsideOnChangedLetsTheMonitorThreadLeave) {
  const std::size_t from = host.tracer().Lines().size();
  const auto listener = refhost::Make<ReleasingListener>();
  listener->settings.held = Create<ITraceSettings>(kTraceSettings);
  ASSERT_TRUE(listener->settings.held) << std::hex << lastResult;
  ASSERT_TRUE(host.tracer().WaitForEnding(from, "amount of handles: 3", fixtures::kWatchdogMs));
  ASSERT_EQ(As<ITraceSettingsEventsSubscription>(listener->settings.held.get())->Subscribe(listener.get()), 0u);
  ASSERT_TRUE(registry.Write(L"TraceRotatedFileSizeMb", 75));
  ASSERT_TRUE(listener->settings.dropped.Wait());
  EXPECT_TRUE(ModuleThreadsGone());
  EXPECT_FALSE(Traced(300, "product::facade::tray::TraceSettingsManager::~TraceSettingsManager: "))
      << "deleting the observer from its own callback was refused";
  EXPECT_EQ(listener->RefCount(), 1u);
}

TEST_F(TraceSettingsRoad, WithoutTheTraceKeyNoManagerIsMade) {
  registry.RemoveTraceKey();
  EXPECT_FALSE(Create<ITraceSettings>(kTraceSettings));
  EXPECT_EQ(lastResult, yzo::Win32ErrorToResult(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(Traced(300, "Object2Factory"));
}

}  // namespace
