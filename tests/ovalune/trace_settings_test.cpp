// The trace settings manager through the real DLL: settings written through it are in the
// registry, and a change made directly in the registry reaches a subscriber.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "contracts/trace_settings.h"
#include "fixtures/poll.h"
#include "fixtures/trace_registry.h"
#include "module_fixture.h"

namespace {

using namespace product::facade::tray;

constexpr yzo::clsid_t kTraceSettings = 0xaceaec7d;

class Listener final : public refhost::HostObject<ITraceSettingsEvents> {
 public:
  yzo::result_t OnChanged(const TraceSettings& settings) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_last = settings;
      ++m_count;
    }
    m_arrived.notify_all();
    return 0;
  }
  bool WaitFor(std::uint32_t count, TraceSettings& last) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool arrived =
        m_arrived.wait_for(lock, std::chrono::milliseconds(fixtures::kWatchdogMs), [&] { return m_count >= count; });
    last = m_last;
    return arrived;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  TraceSettings m_last{};
  std::uint32_t m_count = 0;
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
  const auto listener = refhost::Make<Listener>();
  ASSERT_EQ(As<ITraceSettingsEventsSubscription>(settings.get())->Subscribe(listener.get()), 0u);

  ASSERT_EQ(settings->Set(TraceSettings{TraceState::Enabled, 6, 4, 50}), 0u);
  EXPECT_EQ(registry.Read(L"TraceFileEnable"), 1u);
  EXPECT_EQ(registry.Read(L"TraceRotatedEnable"), 0u);
  EXPECT_EQ(registry.Read(L"TraceMemoryMaxLevel"), 6u);
  EXPECT_EQ(registry.Read(L"TraceRotatedFileCount"), 4u);
  EXPECT_EQ(registry.Read(L"TraceRotatedFileSizeMb"), 50u);
  TraceSettings heard{};
  ASSERT_TRUE(listener->WaitFor(1, heard));  // the manager's own writes are changes too
  EXPECT_EQ(heard.traceLevel, 6u);

  const std::size_t before = host.tracer().Lines().size();
  ASSERT_TRUE(registry.Write(L"TraceRotatedFileSizeMb", 75));
  ASSERT_TRUE(listener->WaitFor(2, heard));
  EXPECT_EQ(heard.traceState, TraceState::Enabled);
  EXPECT_EQ(heard.maxRotationFileSizeInMb, 75u);
  TraceSettings read{};
  ASSERT_EQ(settings->Get(&read), 0u);
  EXPECT_EQ(read.maxRotationFileSizeInMb, 75u);
  // Once the delivery has returned, the subscriber goes at once.
  ASSERT_TRUE(host.tracer().WaitForEnding(before, "has been successfully processed", fixtures::kWatchdogMs));
  EXPECT_EQ(As<ITraceSettingsEventsSubscription>(settings.get())->Unsubscribe(listener.get()), 0u);
}

TEST_F(TraceSettingsRoad, WithoutTheTraceKeyNoManagerIsMade) {
  registry.RemoveTraceKey();
  EXPECT_FALSE(Create<ITraceSettings>(kTraceSettings));
  EXPECT_EQ(lastResult, yzo::Win32ErrorToResult(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(Traced(300, "Object2Factory"));
}

}  // namespace
