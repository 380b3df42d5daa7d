/*
 * Runs ProductInformationManager::Get against a prepared host and checks which fields of the
 * caller's record it writes. Get takes the bases date first, then the product version from the
 * environment, and the administration statistics after that; a failing step ends it there, while a
 * statistics property that is missing or of another type is passed over. To tell a written field
 * from an untouched one, most tests fill the record with known values beforehand.
 */
#include "product_tray_facade_lib/product_information_impl.h"

#include <gtest/gtest.h>

#include <string>

#include "tray_fixture.h"

namespace {

using namespace product::facade::tray;

constexpr std::uint64_t kDate = 0x01da3c5e7f001234;
constexpr char kGet[] = "product::facade::tray::ProductInformationManager::Get: ";
// 1 January 1970 counted in 100-nanosecond steps from 1601, the Windows file time: 11644473600
// seconds times 10000000.
constexpr std::uint64_t kUnixEpoch = 116444736000000000ull;

class ProductInformation : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    // Get fails on bases that are not loaded or have no date, so the normal cases need both set
    // here.
    host.basesInfo().SetBases(kDate, antimalware::kBasesLoaded);
    information = Create<ProductInformationManager, IProductInformation>();
    ASSERT_TRUE(information) << std::hex << lastResult;
  }

  // A record whose every text says "caller" and whose numbers are 7.
  static ProductInfo Untouched() {
    ProductInfo info;
    for (auto* text : {&info.productVersion, &info.osVersion, &info.additionalInfo, &info.serverName, &info.policyName,
                       &info.hostFullPath, &info.policyProfiles})
      *text = u"caller";
    info.basesDate = info.hostLastSync = info.policyTimeStamp = 7;
    return info;
  }

  yzo::intrusive_ptr<IProductInformation> information;
};

TEST_F(ProductInformation, FillsVersionDateSystemAndStatistics) {
  host.administrationStatistics().Connect();
  // Zero is a valid time and not a missing one: 0 seconds since 1970 must come out as exactly
  // kUnixEpoch.
  host.administrationStatistics().SetInteger("HostLastSync", 0);
  ProductInfo info = Untouched();
  ASSERT_EQ(information->Get(info), 0u);
  EXPECT_EQ(info.productVersion.view(), u"1.0.0.0");
  EXPECT_EQ(info.basesDate, kDate);
  // The first 18 characters are the fixed part, "Microsoft Windows " with its trailing space; the
  // rest depends on the machine.
  EXPECT_EQ(info.osVersion.view().substr(0, 18), u"Microsoft Windows ");
  // Get succeeds without writing this field, so the caller's text stays.
  EXPECT_EQ(info.additionalInfo.view(), u"caller");
  EXPECT_EQ(info.serverName.view(), u"admin.corp.example");
  EXPECT_EQ(info.hostFullPath.view(), u"Managed devices/Office/WS-0042");
  EXPECT_EQ(info.policyName.view(), u"Workstation protection");
  EXPECT_EQ(info.policyProfiles.view(), u"Office hours");
  EXPECT_EQ(info.hostLastSync, kUnixEpoch);
  // Seconds since 1970 turned into file time: 1699990000 + 11644473600 = 13344463600 seconds,
  // which gives 133444636000000000.
  EXPECT_EQ(info.policyTimeStamp, (1699990000ull + 11644473600ull) * 10000000ull);
  EXPECT_TRUE(Traced(700,
                     "product::facade::tray::ProductInformationManager::FillBlStats: fill last synchronization "
                     "datetime : " +
                         std::to_string(kUnixEpoch)));
  EXPECT_TRUE(Traced(700, kGet + std::string(" begin")));
}

// The build suffix is what this process's GetVersionExA reports.
TEST_F(ProductInformation, SystemTextEndsWithTheReportedBuild) {
  OSVERSIONINFOEXA version{};
  // GetVersionExA tells the extended structure from the plain one by this size and fails if it is
  // not set.
  version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ASSERT_TRUE(::GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version)));
#pragma GCC diagnostic pop
  ProductInfo info;
  ASSERT_EQ(information->Get(info), 0u);
  const std::string suffix = " (build : " + std::to_string(version.dwBuildNumber) + ")";
  const std::u16string text(info.osVersion.view());
  // A shorter text would make the subtraction below wrap around and substr throw, so the test
  // stops here instead.
  ASSERT_GT(text.size(), suffix.size());
  EXPECT_EQ(text.substr(text.size() - suffix.size()), std::u16string(suffix.begin(), suffix.end()));
  EXPECT_TRUE(Traced(700, "product::facade::tray::ProductInformationManager::FillOsVersion:  OsVersion : " +
                              std::string(text.begin(), text.end())));
}

// Only values of the expected type are taken; the others leave the caller's field.
TEST_F(ProductInformation, PropertiesOfAnotherTypeOrMissingLeaveTheirFields) {
  // Connect is not called, so the statistics hold just these four properties. A 32-bit integer
  // does not do for HostLastSync, nor a text for PolicyTimeStamp or an integer for ServerName, yet
  // Get still returns 0.
  host.administrationStatistics().SetText("PolicyProfiles", u"Night");
  host.administrationStatistics().SetInteger32("HostLastSync", 5);
  host.administrationStatistics().SetText("PolicyTimeStamp", u"yesterday");
  host.administrationStatistics().SetInteger("ServerName", 3);
  ProductInfo info = Untouched();
  ASSERT_EQ(information->Get(info), 0u);
  EXPECT_EQ(info.policyProfiles.view(), u"Night");
  EXPECT_EQ(info.policyName.view(), u"caller");
  EXPECT_EQ(info.serverName.view(), u"caller");
  EXPECT_EQ(info.hostFullPath.view(), u"caller");
  EXPECT_EQ(info.hostLastSync, 7u);
  EXPECT_EQ(info.policyTimeStamp, 7u);
}

// One way to make Get fail: arrange puts the fault into the host, and expected is the code Get
// must return for it. The lambdas in the table capture nothing, which lets them convert to the
// plain function pointer.
struct StepFailure {
  const char* name;
  void (*arrange)(refhost::Host&);
  yzo::result_t expected;
  bool versionWritten;
};

// A failing call hands on its own code, while bases info that arrives but is unusable, by its
// state or its zero date, gives eUnknownException.
const StepFailure kStepFailures[] = {
    {"bases not loaded", [](refhost::Host& h) { h.basesInfo().SetBases(kDate, 3); }, yzo::eUnknownException, false},
    {"bases without a date", [](refhost::Host& h) { h.basesInfo().SetBases(0, antimalware::kBasesLoaded); },
     yzo::eUnknownException, false},
    {"bases info failing", [](refhost::Host& h) { h.basesInfo().failures().FailAll(0x8000004c); }, 0x8000004c, false},
    {"version not expandable", [](refhost::Host& h) { h.environment().failures().FailAll(0x80000043); }, 0x80000043,
     true},
};

// The first failing step ends Get with its code, traced under the step and under Get; the
// later steps do not run.
TEST_F(ProductInformation, AFailingStepEndsGetWithItsCode) {
  // With the statistics filled, an unchanged serverName proves that their step was not reached.
  host.administrationStatistics().Connect();
  for (const StepFailure& failure : kStepFailures) {
    SCOPED_TRACE(failure.name);
    // Without this the check on the trace could be met by a line from the previous row.
    host.tracer().Clear();
    failure.arrange(host);
    ProductInfo info = Untouched();
    EXPECT_EQ(information->Get(info), failure.expected);
    EXPECT_EQ(info.productVersion.view(), failure.versionWritten ? u"6.0.0.0" : u"caller");
    EXPECT_EQ(info.serverName.view(), u"caller");
    EXPECT_TRUE(host.tracer().Contains(kGet + std::string("CheckResultFailedException")));
    // Undoes whatever the row arranged, so the next row fails through its own fault alone.
    host.basesInfo().SetBases(kDate, antimalware::kBasesLoaded);
    host.basesInfo().failures().Stop();
    host.environment().failures().Stop();
    host.environment().Set(u"ProductDisplayVersion", u"1.0.0.0");
  }
}

// An expansion that succeeds is taken as it came, a placeholder left in it included: Get goes on.
TEST_F(ProductInformation, AnUndefinedVersionIsTheExpansionsOwnText) {
  host.administrationStatistics().Connect();
  // As in Windows' own expansion, an undefined name stays in the text with its percent signs.
  host.environment().Remove(u"ProductDisplayVersion");
  ProductInfo info = Untouched();
  EXPECT_EQ(information->Get(info), 0u);
  EXPECT_EQ(info.productVersion.view(), u"%ProductDisplayVersion%");
  EXPECT_NE(info.serverName.view(), u"caller") << "the statistics were read";
  host.environment().Set(u"ProductDisplayVersion", u"1.0.0.0");
}

// The statistics provider is fetched at creation, so its absence shows there and not at the first
// Get.
TEST_F(ProductInformation, MissingStatisticsProviderFailsTheCreation) {
  host.locator().failures()[IBlStatisticsProvider::iid].FailAll(0x8000004c);
  EXPECT_FALSE((Create<ProductInformationManager, IProductInformation>()));
  EXPECT_EQ(lastResult, 0x8000004cu);
}

}  // namespace
