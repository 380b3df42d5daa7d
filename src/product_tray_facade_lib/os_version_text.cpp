/*
 * Builds one line of text that names the running Windows, working only from the facts handed in:
 * nothing here asks the system or keeps state. MakeOsVersionText drives it. GetVersionName runs
 * first, and its hasEdition flag decides whether GetEdition is asked at all; architecture and
 * service pack are worked out independently. The product type (workstation, server or domain
 * controller) and the suite bits choose between names that share one version number.
 */
#include "product_tray_facade_lib/os_version_text.h"

#include <string_view>

namespace product::facade::tray {
namespace {

constexpr WORD kPlatformNt = VER_PLATFORM_WIN32_NT;
constexpr BYTE kWorkstation = VER_NT_WORKSTATION;
constexpr BYTE kDomainController = VER_NT_DOMAIN_CONTROLLER;
constexpr BYTE kServer = VER_NT_SERVER;
constexpr WORD kSuiteEnterprise = 0x0002;
constexpr WORD kSuiteSmallBusiness = 0x0001;
constexpr WORD kSuiteSmallBusinessRestricted = 0x0020;
constexpr WORD kSuiteEmbedded = 0x0040;
constexpr WORD kSuiteDatacenter = 0x0080;
constexpr WORD kSuitePersonal = 0x0200;
constexpr WORD kSuiteBlade = 0x0400;
constexpr WORD kSuiteStorageServer = 0x2000;
constexpr WORD kSuiteComputeServer = 0x4000;
constexpr WORD kSuiteHomeServer = 0x8000;
constexpr DWORD kFirstServer2019Build = 17623;

// The digits are plain ASCII, so widening them one by one to char16_t gives the right text.
std::u16string Decimal(unsigned long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

std::u16string MajorDotMinor(const OSVERSIONINFOEXW& v) {
  return Decimal(v.dwMajorVersion) + u"." + Decimal(v.dwMinorVersion);
}

// True only when all of bits are set. For the small business pair (0x0001 | 0x0020 = 0x0021) a
// mask with just 0x0020 does not match.
bool Has(WORD suite, WORD bits) noexcept { return (suite & bits) == bits; }

// hasEdition is false where the bare number stands for a major version the table does not know;
// the edition then stays empty.
struct VersionName {
  std::u16string name;
  bool hasEdition;
};

VersionName GetVersionName(const OsVersionFacts& facts) {
  const OSVERSIONINFOEXW& v = facts.version;
  const bool workstation = v.wProductType == kWorkstation;
  switch (v.dwMajorVersion) {
    case 3: return {u"NT 3.51", true};
    case 4: return {u"NT 4.0", true};
    case 5:
      switch (v.dwMinorVersion) {
        case 0: return {u"2000", true};
        case 1: return {u"XP", true};
        case 2:
          // Version 5.2 is shared by the 64-bit XP and the 2003 servers, so the product type has
          // to be tested before the server names.
          if (workstation) return {u"XP", true};
          // The name stays empty because GetServerEdition supplies "Home Server" for the same bit.
          if (Has(v.wSuiteMask, kSuiteHomeServer)) return {u"", true};
          if (facts.serverR2 != 0) return {u"2003 R2", true};
          return {u"2003", true};
        default: return {MajorDotMinor(v), true};
      }
    case 6:
      switch (v.dwMinorVersion) {
        case 0: return {workstation ? u"Vista" : u"2008", true};
        case 1:
          if (workstation) return {u"7", true};
          if (Has(v.wSuiteMask, kSuiteSmallBusiness | kSuiteSmallBusinessRestricted)) return {u"2011", true};
          return {u"2008 R2", true};
        case 2: return {workstation ? u"8" : u"2012", true};
        case 3: return {workstation ? u"8.1" : u"2012 R2", true};
        default: return {MajorDotMinor(v), true};
      }
    case 10:
      if (v.dwMinorVersion != 0) return {MajorDotMinor(v), true};
      if (workstation) return {u"10", true};
      // Both servers report 10.0, so only the build tells them apart: 17622 gives 2016, 17623
      // gives 2019.
      return {v.dwBuildNumber < kFirstServer2019Build ? u"2016" : u"2019", true};
    default: return {MajorDotMinor(v), false};
  }
}

std::u16string GetWorkstationEdition(const OsVersionFacts& facts) {
  const OSVERSIONINFOEXW& v = facts.version;
  if (v.dwMajorVersion < 5) return u"Workstation";
  if (v.dwMajorVersion == 5) {
    // The suite bits are tested before the system metrics, and the first match wins: a Home
    // Edition with the tablet metric set is still named Home Edition.
    if (Has(v.wSuiteMask, kSuitePersonal)) return u"Home Edition";
    if (Has(v.wSuiteMask, kSuiteEmbedded)) return u"Embedded";
    if (facts.mediaCenter != 0) return u"Media Center Edition";
    if (facts.starter != 0) return u"Starter Edition";
    if (facts.tabletPc != 0) return u"Tablet PC Edition";
    return u"Professional";
  }
  if (v.dwMajorVersion == 6 || v.dwMajorVersion == 10) return Has(v.wSuiteMask, kSuitePersonal) ? u"Home" : u"";
  return u"";
}

std::u16string GetServerEdition(const OSVERSIONINFOEXW& v) {
  const WORD suite = v.wSuiteMask;
  if (v.dwMajorVersion < 5) return Has(suite, kSuiteEnterprise) ? u"ServerEnterprise Edition" : u"Server";
  // Version 5.0 has its own edition names. Datacenter is tested before Enterprise, so a mask of
  // 0x0082 gives "Datacenter Server".
  if (v.dwMajorVersion == 5 && v.dwMinorVersion == 0) {
    if (Has(suite, kSuiteDatacenter)) return u"Datacenter Server";
    if (Has(suite, kSuiteEnterprise)) return u"Advanced Server";
    if (Has(suite, kSuiteBlade)) return u"Web Server";
    return u"Standard Server";
  }
  if (Has(suite, kSuiteHomeServer)) return u"Home Server";
  if (Has(suite, kSuiteStorageServer)) return u"Storage Server";
  if (Has(suite, kSuiteEnterprise)) return u"Server Enterprise Edition";
  if (Has(suite, kSuiteDatacenter)) return u"Server Datacenter Edition";
  if (Has(suite, kSuiteBlade)) return u"Server  Web Edition";
  if (Has(suite, kSuiteComputeServer)) return u"Server Compute Cluster Edition";
  if (Has(suite, kSuiteSmallBusiness | kSuiteSmallBusinessRestricted)) return u"Small Business Server";
  return u"Server Standard Edition";
}

std::u16string GetEdition(const OsVersionFacts& facts) {
  switch (facts.version.wProductType) {
    case kWorkstation: return GetWorkstationEdition(facts);
    case kServer: return GetServerEdition(facts.version);
    case kDomainController: return GetServerEdition(facts.version) + u"Domain Controller";
    default: return u"";
  }
}

std::u16string GetArchitecture(WORD architecture) {
  switch (architecture) {
    case PROCESSOR_ARCHITECTURE_INTEL: return u"x86";
    case PROCESSOR_ARCHITECTURE_IA64: return u"ia64";
    case PROCESSOR_ARCHITECTURE_AMD64: return u"x64";
    default: return u"";
  }
}

// A minor number counts only beside a major one: 2 and 1 give "Service Pack 2.1", 3 and 0 give
// "Service Pack 3", 0 and 1 give nothing.
std::u16string GetServicePack(const OSVERSIONINFOEXW& v) {
  if (v.wServicePackMajor == 0) return u"";
  std::u16string text = u"Service Pack " + Decimal(v.wServicePackMajor);
  if (v.wServicePackMinor != 0) text += u"." + Decimal(v.wServicePackMinor);
  return text;
}

}  // namespace

std::u16string MakeOsVersionText(const OsVersionFacts& facts) {
  std::u16string name = u"Unsupported";
  std::u16string edition, architecture, servicePack;
  // On another platform id the name stays "Unsupported" and the other three parts stay empty, but
  // the build is still added below.
  if (facts.version.dwPlatformId == kPlatformNt) {
    VersionName version = GetVersionName(facts);
    name = std::move(version.name);
    if (version.hasEdition) edition = GetEdition(facts);
    architecture = GetArchitecture(facts.processorArchitecture);
    servicePack = GetServicePack(facts.version);
  }
  // For 10.0 on an x64 workstation with suite 0x0200, no service pack and reported build 19045,
  // this gives "Microsoft Windows 10 Home x64  (build : 19045)"; the empty service pack accounts
  // for the second blank.
  std::u16string text = u"Microsoft Windows " + name + u" " + edition + u" " + architecture + u" " + servicePack;
  // This is not the build in facts.version, which picks the server name above; the two come from
  // different calls and may differ.
  if (facts.reportedBuild) text += u" (build : " + Decimal(*facts.reportedBuild) + u")";
  return text;
}

}  // namespace product::facade::tray
