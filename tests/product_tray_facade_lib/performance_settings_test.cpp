/*
 * Writes performance settings through a manager object, reads them back and checks that failures
 * come back as their codes. The fixture makes one manager per test; a test then arms a failure in
 * the host and compares the returned code, the stored record and the trace. The service manager is
 * needed at Set and Get, so it can be taken away after creation, while the performance monitor is
 * needed for the creation itself. The last test works on the settings modifier alone.
 */
#include "product_tray_facade_lib/performance_settings_impl.h"

#include <gtest/gtest.h>

#include "product_tray_facade_lib/performance_monitor_service_settings.h"
#include "tray_fixture.h"

namespace {

using namespace product::facade::tray;

// Four different numbers, so two fields swapped on the way in or out would fail the comparison.
constexpr PerformanceMonitorServiceSettings kNew{1, 700, 2, 100};

// Argument-dependent lookup from gtest's templates does not reach the unnamed namespace, so
// records are compared inside EXPECT_TRUE and not with EXPECT_EQ.
bool operator==(const PerformanceMonitorServiceSettings& a, const PerformanceMonitorServiceSettings& b) {
  return a.traceState == b.traceState && a.traceLevel == b.traceLevel && a.traceType == b.traceType &&
         a.maxRotationFileSizeInMb == b.maxRotationFileSizeInMb;
}

class PerformanceSettings : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    settings = Create<PerformanceSettingsManager, IPerformanceSettings>();
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with a null
    // settings pointer.
    ASSERT_TRUE(settings) << std::hex << lastResult;
  }
  yzo::intrusive_ptr<IPerformanceSettings> settings;
};

TEST_F(PerformanceSettings, SetReplacesTheStoredSettingsAndGetReadsThemBack) {
  ASSERT_EQ(settings->Set(kNew), 0u);
  EXPECT_TRUE(host.serviceManager().GetPerformanceSettings() == kNew);
  // Equal only if a single mode was recorded and it is 2.
  EXPECT_EQ(host.serviceManager().ModifyModes(), std::vector<std::uint32_t>{2});
  EXPECT_TRUE(Traced(700,
                     "product::facade::tray::PerformanceSettingsManager::Set: Perfmon settings: \n\tobj.traceState = 1"
                     "\n\tobj.traceLevel = 700\n\tobj.traceType = 2\n\tobj.maxRotationFileSizeInMb = 100\n"));
  PerformanceMonitorServiceSettings read{};
  ASSERT_EQ(settings->Get(read), 0u);
  EXPECT_TRUE(read == kNew);
}

// Set gives the failure back: a missing service manager (traced at its check site) or a refused
// change; the stored settings stay.
TEST_F(PerformanceSettings, SetReportsAMissingOrRefusingServiceManager) {
  host.locator().failures()[IServiceManager::iid].FailAll(0x8000004c);
  EXPECT_EQ(settings->Set(kNew), 0x8000004cu);
  EXPECT_TRUE(Traced(300,
                     "performance_monitor_service_settings:110(yzo::GetInterface(sl, serviceManager.Ref())),"
                     "(YZO_SUCCEEDED(_result)) failed: result = 0x8000004c"));
  // With the locator still failing, the calls below would end at the lookup and not reach the
  // modification.
  host.locator().Normal(IServiceManager::iid);

  // A foreign type id makes the modifier refuse, and Set returns that refusal. The override is
  // lifted before the operation's own failure is tried, so the two codes cannot be confused.
  host.serviceManager().HandModifierType(0x12345678);
  EXPECT_EQ(settings->Set(kNew), app_core::detail::kSettingsTypeMismatch);
  host.serviceManager().HandModifierType(std::nullopt);
  host.serviceManager().failures()[refhost::ServiceManager::Operation::kModifySettings].FailAll(0x80000045);
  EXPECT_EQ(settings->Set(kNew), 0x80000045u);
  EXPECT_TRUE(host.serviceManager().GetPerformanceSettings() == refhost::ServiceManager::kDefaultPerformanceSettings);
}

TEST_F(PerformanceSettings, GetWithoutServiceManagerLeavesTheRecord) {
  host.locator().failures()[IServiceManager::iid].FailAll(0x80000043);
  // The nines would show a Get that clears or partly fills the record before it fails.
  PerformanceMonitorServiceSettings read{9, 9, 9, 9};
  EXPECT_EQ(settings->Get(read), 0x80000043u);
  EXPECT_TRUE(read == (PerformanceMonitorServiceSettings{9, 9, 9, 9}));
  EXPECT_TRUE(Traced(300,
                     "performance_settings_impl:71(yzo::GetInterface(GetServiceLocator(), serviceManager.Ref())),"
                     "(YZO_SUCCEEDED(_result)) failed: result = 0x80000043"));
}

TEST_F(PerformanceSettings, RuntimeStateIsHandedThrough) {
  host.performanceMonitor().SetRuntimeState({1, 42});
  PerformanceMonitorRuntimeState state{};
  ASSERT_EQ(settings->GetRuntimeState(&state), 0u);
  EXPECT_EQ(state.traceFileSizeInMb, 42u);
  host.performanceMonitor().failures().FailAll(0x80000046);
  EXPECT_EQ(settings->GetRuntimeState(&state), 0x80000046u);
}

TEST_F(PerformanceSettings, NoPerformanceMonitorFailsTheCreation) {
  host.locator().failures()[IPerformanceMonitor::iid].FailAll(0x8000004c);
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // argument.
  EXPECT_FALSE((Create<PerformanceSettingsManager, IPerformanceSettings>()));
  EXPECT_EQ(lastResult, 0x8000004cu);
}

// The modifier copies only over settings of its own type and is never counted.
TEST(UniversalSettingsModifier, CopiesOverItsOwnTypeOnly) {
  yzo::object::Scoped<app_core::detail::UniversalSettingsModifier> modifier(kNew);
  PerformanceMonitorServiceSettings stored{};
  TypedSettingsRef ref{&stored, 0x11111111, nullptr};
  EXPECT_EQ(modifier.Modify(&ref), 0xa6440006u);
  EXPECT_TRUE(stored == (PerformanceMonitorServiceSettings{}));
  // Just the type id differs between the two calls, so it alone decides between refusal and copy.
  ref.typeId = PerformanceMonitorServiceSettings::kTypeId;
  EXPECT_EQ(modifier.Modify(&ref), 0u);
  EXPECT_TRUE(stored == kNew);
  void* out = nullptr;
  EXPECT_EQ(modifier.QueryInterface(app_core::facade::ISettingsModifier::iid, &out), 0u);
  EXPECT_EQ(modifier.QueryInterface(0x12345678, &out), yzo::eNoInterface);
}

}  // namespace
