#include "product_tray_facade_lib/trace_settings_manager.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "fixtures/poll.h"
#include "fixtures/trace_registry.h"
#include "tray_fixture.h"

namespace {

using namespace product::facade::tray;

constexpr char kOnChanged[] = "product::facade::tray::TraceSettingsManager::OnTraceSettingsChanged: ";

// Records what it is told and on which thread.
class Listener : public yzo::SimpleObjectBase<ITraceSettingsEvents> {
 public:
  yzo::result_t OnChanged(const TraceSettings& settings) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_heard.push_back(settings);
      m_thread = ::GetCurrentThreadId();
    }
    m_arrived.notify_all();
    return 0;
  }
  // Waits (under the watchdog) until count records have arrived.
  bool WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_arrived.wait_for(lock, std::chrono::milliseconds(fixtures::kWatchdogMs),
                              [&] { return m_heard.size() >= count; });
  }
  std::vector<TraceSettings> Heard() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_heard;
  }
  DWORD Thread() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_thread;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::vector<TraceSettings> m_heard;
  DWORD m_thread = 0;
};

bool Same(const TraceSettings& a, const TraceSettings& b) {
  return a.traceState == b.traceState && a.traceLevel == b.traceLevel &&
         a.maxRotationFileCount == b.maxRotationFileCount && a.maxRotationFileSizeInMb == b.maxRotationFileSizeInMb;
}

class TraceSettingsTest : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    const std::size_t from = host.tracer().Lines().size();
    settings = Create<TraceSettingsManager, ITraceSettings>();
    ASSERT_TRUE(settings) << std::hex << lastResult;
    // A change is reported once the monitor's thread has armed the observer and waits on its event
    // and its own two.
    ASSERT_TRUE(host.tracer().WaitForEnding(from, "amount of handles: 3", fixtures::kWatchdogMs));
  }
  TraceSettings Read() {
    TraceSettings read{};
    EXPECT_EQ(settings->Get(&read), 0u);
    return read;
  }

  fixtures::TraceRegistry registry;
  yzo::intrusive_ptr<ITraceSettings> settings;
};

TEST_F(TraceSettingsTest, GetMapsTheChannelsToOneRecord) {
  const struct {
    std::uint32_t fileEnable, rotatedEnable, fileLevel, rotatedLevel;
    TraceState state;
  } cases[] = {
      {1, 1, 5, 6, TraceState::Enabled},
      {0, 1, 5, 6, TraceState::EnabledWithRotation},  // the level is still the File channel's
      {0, 0, 7, 6, TraceState::Disabled},
      {2, 0, 3, 0, TraceState::Enabled},  // a flag is any value but 0
  };
  for (const auto& c : cases) {
    registry.Write(L"TraceFileEnable", c.fileEnable);
    registry.Write(L"TraceRotatedEnable", c.rotatedEnable);
    registry.Write(L"TraceFileMaxLevel", c.fileLevel);
    registry.Write(L"TraceRotatedMaxLevel", c.rotatedLevel);
    const TraceSettings read = Read();
    EXPECT_EQ(read.traceState, c.state);
    EXPECT_EQ(read.traceLevel, c.fileLevel);
    // No rotation values stored: 2 files of 500 MB.
    EXPECT_EQ(read.maxRotationFileCount, 2u);
    EXPECT_EQ(read.maxRotationFileSizeInMb, 500u);
  }
  EXPECT_TRUE(Traced(yzo::eTraceInfo,
                     "product::facade::tray::TraceSettingsManager::Get: Trace settings: \n\ttraceState = "
                     "TraceState::Enabled\n\ttraceLevel = 3\n\tmaxRotationFileCount = 2\n\tmaxRotationFileSizeInMb = "
                     "500\n"));
  EXPECT_EQ(settings->Get(nullptr), yzo::eInvalidArgument);
}

TEST_F(TraceSettingsTest, SetWritesTheStateLevelAndRotation) {
  registry.Write(L"TraceDebugEnable", 1);
  EXPECT_EQ(settings->Set(TraceSettings{TraceState::EnabledWithRotation, 4, 3, 100}), 0u);
  const struct {
    const wchar_t* name;
    std::uint32_t value;
  } expected[] = {
      {L"TraceFileEnable", 0},          {L"TraceFileMaxLevel", 4},    {L"TraceDebugEnable", 1},
      {L"TraceDebugMaxLevel", 4},       {L"TraceMemoryEnable", 0},    {L"TraceMemoryMaxLevel", 4},
      {L"TraceRotatedEnable", 1},       {L"TraceRotatedMaxLevel", 4}, {L"TraceRotatedFileCount", 3},
      {L"TraceRotatedFileSizeMb", 100},
  };
  for (const auto& e : expected) EXPECT_EQ(registry.Read(e.name), e.value) << std::wstring(e.name).size();
  EXPECT_TRUE(Same(Read(), TraceSettings{TraceState::EnabledWithRotation, 4, 3, 100}));

  // Settings equal to the stored ones write nothing (once the clock has moved past the last write,
  // a write would show).
  const std::uint64_t written = registry.LastWrite();
  ASSERT_NE(written, 0u);
  ASSERT_TRUE(fixtures::PollUntil([&] {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return ((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime) > written + 20 * 10000;
  }));
  EXPECT_EQ(settings->Set(TraceSettings{TraceState::EnabledWithRotation, 4, 3, 100}), 0u);
  EXPECT_EQ(registry.LastWrite(), written);
  registry.Write(L"TraceMemoryEnable", 1);
  EXPECT_GT(registry.LastWrite(), written) << "the registry does not tell when it was written";

  // A state the service does not know turns both enables off; Debug and Memory keep theirs.
  EXPECT_EQ(settings->Set(TraceSettings{static_cast<TraceState>(5), 4, 3, 100}), 0u);
  EXPECT_EQ(registry.Read(L"TraceFileEnable"), 0u);
  EXPECT_EQ(registry.Read(L"TraceRotatedEnable"), 0u);
  EXPECT_EQ(registry.Read(L"TraceDebugEnable"), 1u);
  EXPECT_EQ(registry.Read(L"TraceMemoryEnable"), 1u);
  EXPECT_TRUE(host.tracer().Contains("\n\ttraceState = undefined: 5\n"));
}

TEST_F(TraceSettingsTest, ChangesInTheRegistryReachSubscribersFromTheMonitorsThread) {
  auto listener = yzo::MakeSimpleObject<Listener>();
  ASSERT_EQ(As<ITraceSettingsEventsSubscription>(settings.get())->Subscribe(listener.get()), 0u);
  // Each step waits for the monitor's callback to end, so that the next step's wait cannot be
  // met by a line of the one before.
  std::size_t from = host.tracer().Lines().size();
  ASSERT_TRUE(registry.Write(L"TraceFileMaxLevel", 9));
  ASSERT_TRUE(listener->WaitFor(1));
  EXPECT_TRUE(Same(listener->Heard()[0], TraceSettings{TraceState::Disabled, 9, 2, 500}));
  EXPECT_NE(listener->Thread(), ::GetCurrentThreadId());
  ASSERT_TRUE(host.tracer().WaitForEnding(from, "has been successfully processed", fixtures::kWatchdogMs));

  // A change that leaves the four reported fields as they were raises no event.
  from = host.tracer().Lines().size();
  ASSERT_TRUE(registry.Write(L"TraceDebugEnable", 1));
  ASSERT_TRUE(host.tracer().WaitForEnding(from, "has been successfully processed", fixtures::kWatchdogMs));
  EXPECT_TRUE(host.tracer().Contains(std::string(kOnChanged) + " settings not changed, skip"));
  EXPECT_EQ(listener->Heard().size(), 1u);

  from = host.tracer().Lines().size();
  ASSERT_TRUE(registry.Write(L"TraceRotatedFileCount", 6));
  ASSERT_TRUE(listener->WaitFor(2));
  const std::vector<TraceSettings> heard = listener->Heard();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].maxRotationFileCount, 6u);
  // Once the delivery has returned, the subscriber goes at once.
  ASSERT_TRUE(host.tracer().WaitForEnding(from, "has been successfully processed", fixtures::kWatchdogMs));
  EXPECT_EQ(As<ITraceSettingsEventsSubscription>(settings.get())->Unsubscribe(listener.get()), 0u);

  settings.reset();
  EXPECT_TRUE(
      Traced(yzo::eTraceInfo,
             "product::facade::tray::TraceSettingsManager::~TraceSettingsManager:  delete observer and wait..."));
}

TEST_F(TraceSettingsTest, MissingKeysFailWithTheirMappedErrors) {
  ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, fixtures::TraceRegistry::kDefaultKey);
  TraceSettings read{};
  EXPECT_EQ(settings->Get(&read), yzo::Win32ErrorToResult(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(settings->Set(TraceSettings{}), yzo::Win32ErrorToResult(ERROR_FILE_NOT_FOUND));
  const std::vector<std::string> errors = TracesAt(yzo::eTraceError);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].rfind("product::facade::tray::TraceSettingsManager::Get: ", 0), 0u);
  EXPECT_NE(errors[0].find("RegOpenKeyExW( (( HKEY ) (ULONG_PTR)((LONG)0x80000002) ), "), std::string::npos);
  EXPECT_NE(errors[0].find(", 0, (0x0001), &hKeyTracer)"), std::string::npos);
  EXPECT_NE(errors[1].find(", 0, (0x0001) | (0x0002), &hKeyTracer)"), std::string::npos);

  // The watched key must exist for a manager to be made.
  settings.reset();
  registry.RemoveTraceKey();
  EXPECT_FALSE((Create<TraceSettingsManager, ITraceSettings>()));
  EXPECT_EQ(lastResult, yzo::Win32ErrorToResult(ERROR_FILE_NOT_FOUND));
}

}  // namespace
