/*
 * Fills a ProductInfo in four steps, each running in its own boundary and reporting a result code
 * that Get checks before going on. The operating system's facts come from Windows calls, with the
 * version answer and the choice of system-info function kept for the whole process. The bases
 * date, the product version and the statistics come from services taken at construction. A failed
 * step leaves the fields of earlier steps filled, and a missing statistic is no failure: its field
 * just keeps its value.
 */
#include "product_tray_facade_lib/product_information_impl.h"

#include <windows.h>

#include <optional>

#include "platform/datetime_helpers.h"
#include "platform/proc_address.h"
#include "product_tray_facade_lib/os_version_text.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"
#include "yzo/windows_error.h"

namespace product::facade::tray {
namespace {

constexpr char kSource[] = "product_information_impl";
// Lines of the checks under the fixed source name.
constexpr std::uint32_t kLineStep = 60;
constexpr std::uint32_t kLineOsVersion = 101;
constexpr std::uint32_t kLineBasesInfo = 176;
constexpr std::uint32_t kLineBasesLoaded = 177;
constexpr std::uint32_t kLineBasesDate = 178;

constexpr char kGet[] = "product::facade::tray::ProductInformationManager::Get: ";
constexpr char kFillOsVersion[] = "product::facade::tray::ProductInformationManager::FillOsVersion: ";
constexpr char kFillBasesDate[] = "product::facade::tray::ProductInformationManager::FillBasesDate: ";
constexpr char kFillProductVersion[] = "product::facade::tray::ProductInformationManager::FillProductVersion: ";
constexpr char kFillBlStats[] = "product::facade::tray::ProductInformationManager::FillBlStats: ";

// The version the product reports when its display version cannot be had.
constexpr char16_t kFallbackVersion[] = u"6.0.0.0";

// RtlGetVersion's answer, asked once per process; a failure is kept as well and never retried.
struct VersionAnswer {
  yzo::result_t result = yzo::eOk;
  OSVERSIONINFOEXW version{};
};

VersionAnswer QueryVersion() noexcept {
  VersionAnswer answer;
  // The size must be set before the call: RtlGetVersion uses it to tell this extended structure
  // from the shorter one, and fills the service pack and suite fields only for the extended size.
  answer.version.dwOSVersionInfoSize = sizeof(answer.version);
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const auto rtlGetVersion = ntdll ? GetProcAddressAs<RtlGetVersionFunction>(ntdll, "RtlGetVersion") : nullptr;
  if (!rtlGetVersion) {
    // The code is built from the thread's last error, so no other Windows call may come between
    // the failed lookup and this line.
    answer.result = windows_helpers::LastErrorFailureResult();
    return answer;
  }
  // The return value is an NTSTATUS, whose warnings and errors are negative; the exact status is
  // not kept.
  if (rtlGetVersion(&answer.version) < 0) answer.result = yzo::eUnspecified;
  return answer;
}

const VersionAnswer& ProcessVersion() noexcept {
  // Initialization of a local static is thread-safe, so concurrent first callers wait for one
  // query, and the returned reference stays valid for later calls.
  static const VersionAnswer answer = QueryVersion();
  return answer;
}

using GetSystemInfoFunction = void(WINAPI*)(SYSTEM_INFO*);

// GetNativeSystemInfo where kernel32 has it, GetSystemInfo otherwise; looked up once.
GetSystemInfoFunction ProcessSystemInfoFunction() noexcept {
  static const GetSystemInfoFunction function = [] {
    const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    // A 32-bit process on 64-bit Windows gets the emulated x86 processor from GetSystemInfo, while
    // the native function names the real one. The processor architecture read in FillOsVersion
    // depends on this choice.
    const auto native = kernel32 ? GetProcAddressAs<GetSystemInfoFunction>(kernel32, "GetNativeSystemInfo") : nullptr;
    return native ? native : &::GetSystemInfo;
  }();
  return function;
}

// The build number as GetVersionEx gives it, which can differ from RtlGetVersion's: a process
// whose manifest does not declare support for the running Windows is told an older version, such
// as build 9200. It is therefore passed on as a separate fact, and no value means that the call
// failed.
std::optional<DWORD> ReportedBuild() noexcept {
  OSVERSIONINFOEXA version{};
  version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!::GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) return std::nullopt;
#pragma GCC diagnostic pop
  return version.dwBuildNumber;
}

// A property of the statistics provider into a fresh variant; its result is not looked at: a
// property that is missing leaves the variant empty.
yzo::types::variant_t ReadProperty(IBlStatisticsProvider& statistics, const char* name) {
  yzo::types::variant_t value;
  statistics.GetProperty(yzo::types::basic_string_t<char>(name), &value);
  return value;
}

constexpr yzo::types::variant_t::type_code kInt64 = 6;

// The field as the variant holds it, when it holds a wide text; left alone otherwise.
bool TakeText(const yzo::types::variant_t& value, yzo::types::basic_string_t<char16_t>& field) {
  if (value.type() != yzo::types::variant_t::eWString) return false;
  // The pointer from get_if is dereferenced without a null check and relies on the type test
  // above.
  const yzo::types::wstring_t& text = *value.get_if<yzo::types::wstring_t>();
  field.assign(text.data(), text.size());
  return true;
}

// The seconds since 1970 that the variant holds as FILETIME ticks, when it holds a 64-bit integer.
bool TakeTime(const yzo::types::variant_t& value, std::uint64_t& field) {
  if (value.type() != kInt64) return false;
  // FILETIME counts 100-nanosecond ticks from 1601, so 0 seconds becomes 116444736000000000 and
  // every further second adds 10000000.
  field = FileTimeValue::FromUnixTime(value.raw_value<std::int64_t>()).Ticks();
  return true;
}

}  // namespace

ProductInformationManager::ProductInformationManager(yzo::IServiceLocator* locator)
    : m_tracer(yzo::GetInterface<yzo::ITracer>(locator)),
      m_basesInfo(yzo::GetInterface<antimalware::IAVBasesInfoProvider>(locator)),
      m_environment(yzo::GetInterface<IEnvironmentService>(locator)),
      m_statistics(yzo::GetInterface<IBlStatisticsProvider>(locator)) {
  YZO_TRACE(m_tracer, yzo::eTraceInfo)
      << "product::facade::tray::ProductInformationManager::ProductInformationManager:  called ";
}

yzo::result_t ProductInformationManager::Get(ProductInfo& info) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kGet, [&] {
    YZO_CHECK_RESULT_AT(kSource, kLineStep, FillOsVersion(info));
    // With kLineStep at 60 the four checks report 60 to 63, which tells the failed step apart.
    // When the bases are not loaded the call ends here: osVersion is filled, but the product
    // version and the statistics are not reached.
    YZO_CHECK_RESULT_AT(kSource, kLineStep + 1, FillBasesDate(info));
    YZO_CHECK_RESULT_AT(kSource, kLineStep + 2, FillProductVersion(info));
    YZO_CHECK_RESULT_AT(kSource, kLineStep + 3, FillBlStats(info));
  });
}

yzo::result_t ProductInformationManager::FillOsVersion(ProductInfo& info) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kFillOsVersion, [&] {
    const VersionAnswer& answer = ProcessVersion();
    // The answer is cached, so a failure of the first query fails this step, and with it Get, for
    // the rest of the process.
    YZO_CHECK_RESULT_AT(kSource, kLineOsVersion, answer.result);
    SYSTEM_INFO system{};
    ProcessSystemInfoFunction()(&system);
    // These metrics tell apart editions that share a version number; each is 0 where it does not
    // apply. They are asked on every call, unlike the cached version.
    const OsVersionFacts facts{answer.version,
                               system.wProcessorArchitecture,
                               ::GetSystemMetrics(SM_TABLETPC),
                               ::GetSystemMetrics(SM_MEDIACENTER),
                               ::GetSystemMetrics(SM_STARTER),
                               ::GetSystemMetrics(SM_SERVERR2),
                               ReportedBuild()};
    const std::u16string text = MakeOsVersionText(facts);
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kFillOsVersion << " OsVersion : " << text;
    info.osVersion.assign(text.data(), static_cast<std::uint32_t>(text.size()));
  });
}

yzo::result_t ProductInformationManager::FillBasesDate(ProductInfo& info) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kFillBasesDate, [&] {
    antimalware::BasesInfo bases{};
    const yzo::result_t r = m_basesInfo->GetBasesInfo(&bases);
    if (yzo::Failed(r))
      throw yzo::CheckResultFailedException(kSource, kLineBasesInfo, r)
          << "product::facade::tray::ProductInformationManager::FillBasesDate: Cannot GetBasesInfo";
    // GetBasesInfo can succeed while the bases are still not loaded, so the state is checked apart
    // from the result, under a line number of its own.
    if (bases.state != antimalware::kBasesLoaded)
      throw yzo::CheckFailedException(kSource, kLineBasesLoaded)
          << "product::facade::tray::ProductInformationManager::FillBasesDate:  Bases not Loaded";
    // A zero date counts as missing. The field is written only after all three checks, so a
    // failure leaves the caller's earlier basesDate in place.
    if (bases.date == 0) throw yzo::CheckFailedException(kSource, kLineBasesDate);
    info.basesDate = bases.date;
  });
}

yzo::result_t ProductInformationManager::FillProductVersion(ProductInfo& info) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kFillProductVersion, [&] {
    yzo::types::basic_string_t<char16_t> version;
    // The expansion's own result: a text it left with a placeholder is its answer.
    const yzo::result_t r = m_environment->Expand(u"%ProductDisplayVersion%", &version);
    if (yzo::Failed(r)) version = kFallbackVersion;
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kFillProductVersion << " product version : " << version;
    info.productVersion.assign(version.data(), version.size());
    return r;
  });
}

yzo::result_t ProductInformationManager::FillBlStats(ProductInfo& info) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kFillBlStats, [&] {
    IBlStatisticsProvider& statistics = *m_statistics;
    // Each property stands alone: one that is absent or of another type leaves its field as the
    // caller passed it and skips its trace line, and the next one is still read.
    if (TakeText(ReadProperty(statistics, "HostFullPath"), info.hostFullPath))
      YZO_TRACE(m_tracer, yzo::eTraceInfo) << kFillBlStats << "fill host full path : " << info.hostFullPath;
    if (TakeTime(ReadProperty(statistics, "HostLastSync"), info.hostLastSync))
      YZO_TRACE(m_tracer, yzo::eTraceInfo)
          << kFillBlStats << "fill last synchronization datetime : " << info.hostLastSync;
    if (TakeTime(ReadProperty(statistics, "PolicyTimeStamp"), info.policyTimeStamp))
      YZO_TRACE(m_tracer, yzo::eTraceInfo)
          << kFillBlStats << "fill last policy applying timestamp : " << info.policyTimeStamp;
    if (TakeText(ReadProperty(statistics, "PolicyName"), info.policyName))
      YZO_TRACE(m_tracer, yzo::eTraceInfo) << kFillBlStats << "fill policy name : " << info.policyName;
    if (TakeText(ReadProperty(statistics, "ServerName"), info.serverName))
      YZO_TRACE(m_tracer, yzo::eTraceInfo) << kFillBlStats << "fill server name : " << info.serverName;
    // The answer is dropped because no trace line depends on it.
    TakeText(ReadProperty(statistics, "PolicyProfiles"), info.policyProfiles);
  });
}

}  // namespace product::facade::tray
