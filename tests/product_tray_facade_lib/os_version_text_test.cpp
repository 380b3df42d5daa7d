/*
 * Checks the Windows version text built from a version record, a few system metrics and an
 * optional build number. Each table row holds raw inputs and the exact text expected; FactsOf
 * turns the row into the facts structure, and the single test runs MakeOsVersionText over the
 * whole table. No system call supplies the inputs, so the outcome does not depend on the machine.
 */
#include "product_tray_facade_lib/os_version_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using product::facade::tray::MakeOsVersionText;
using product::facade::tray::OsVersionFacts;

// One row of inputs with its expected text. The rows are initialised by position, so a field added
// or moved here shifts the meaning of the values in the table.
struct Case {
  const char* name;
  // 2 in every row but "not NT". There platform 1 gives "Unsupported" and drops edition,
  // architecture and service pack, although the row sets service pack 1; the build number still
  // follows.
  DWORD platform;
  // Majors without a name, 7 and 11 in the table, are printed as numbers such as "11.0" and ignore
  // the suite bits: 0x0200 adds no "Home" there, while it does for major 10.
  DWORD major;
  // Picks the name within a major. For major 6, minors 0 to 3 give Vista, 7, 8 and 8.1 on a
  // workstation; minor 4 has no name and prints as "6.4", yet still takes its edition.
  DWORD minor;
  // Takes part in the name for servers of major 10: 14393 gives 2016 and 17623 gives 2019. It is
  // not the number printed in brackets.
  DWORD build;
  // Chooses between workstation and server names. The unknown type 7 with build 19045 gets the
  // server name "2019" but no edition.
  BYTE productType;
  // Bit mask that selects the edition, for example 0x0002 for Enterprise or, on Windows 2000,
  // Advanced Server. Small Business Server 2011 needs two bits: 0x0021 gives it, whereas 0x0001
  // alone gives 2008 R2 Standard Edition.
  WORD suite;
  WORD servicePackMajor;
  // Appended after a dot when it is not 0: major 2 with minor 1 gives "Service Pack 2.1", and
  // major 1 with minor 0 gives "Service Pack 1". With both at 0 the text has no service pack.
  WORD servicePackMinor;
  // Value 12 in the last row is none of the three named below and leaves the architecture empty.
  WORD architecture;
  int metric;  // the one metric that answers 1: 86 tablet, 87 media center, 88 starter, 89 server R2; 0 none
  // The bracketed build appears just when this holds a value. "win10 home" has build 19045 in its
  // record but nothing here, so its text ends after "x64 ".
  std::optional<DWORD> reportedBuild;
  // Compared character by character, blanks included. An empty part keeps its separators: without
  // an edition, "Windows 10" and "x64" stand two blanks apart, and without a service pack the text
  // ends in a blank.
  const char16_t* expected;
};

constexpr BYTE kWorkstation = 1, kDomainController = 2, kServer = 3;
constexpr WORD kX86 = 0, kIa64 = 6, kX64 = 9;

// Builds the facts for one row; fields it does not set stay zero from the value initialisation.
OsVersionFacts FactsOf(const Case& c) {
  OsVersionFacts facts{};
  facts.version.dwOSVersionInfoSize = sizeof(facts.version);
  facts.version.dwPlatformId = c.platform;
  facts.version.dwMajorVersion = c.major;
  facts.version.dwMinorVersion = c.minor;
  facts.version.dwBuildNumber = c.build;
  facts.version.wProductType = c.productType;
  facts.version.wSuiteMask = c.suite;
  facts.version.wServicePackMajor = c.servicePackMajor;
  facts.version.wServicePackMinor = c.servicePackMinor;
  facts.processorArchitecture = c.architecture;
  // The four flags compare the same number, so at most one is true, and metric 0 leaves them all
  // false.
  facts.tabletPc = c.metric == 86;
  facts.mediaCenter = c.metric == 87;
  facts.starter = c.metric == 88;
  facts.serverR2 = c.metric == 89;
  facts.reportedBuild = c.reportedBuild;
  return facts;
}

// Version name, edition, architecture and service pack, as the version record and the metrics
// give them; Wine cannot produce most of these, so every row is a case here.
const Case kCases[] = {
    {"win10 workstation x64", 2, 10, 0, 19045, kWorkstation, 0, 0, 0, kX64, 0, 19045,
     u"Microsoft Windows 10  x64  (build : 19045)"},
    {"win10 home", 2, 10, 0, 19045, kWorkstation, 0x0200, 0, 0, kX64, 0, {}, u"Microsoft Windows 10 Home x64 "},
    {"server 2016",
     2,
     10,
     0,
     14393,
     kServer,
     0,
     0,
     0,
     kX64,
     0,
     {},
     u"Microsoft Windows 2016 Server Standard Edition x64 "},
    {"server 2019 at its first build",
     2,
     10,
     0,
     17623,
     kServer,
     0,
     0,
     0,
     kX64,
     0,
     {},
     u"Microsoft Windows 2019 Server Standard Edition x64 "},
    {"6.1 small business",
     2,
     6,
     1,
     7601,
     kServer,
     0x0021,
     1,
     0,
     kX64,
     0,
     {},
     u"Microsoft Windows 2011 Small Business Server x64 Service Pack 1"},
    {"6.1 small business alone",
     2,
     6,
     1,
     7601,
     kServer,
     0x0001,
     0,
     0,
     kX64,
     0,
     {},
     u"Microsoft Windows 2008 R2 Server Standard Edition x64 "},
    {"7 sp1", 2, 6, 1, 7601, kWorkstation, 0, 1, 0, kX86, 0, 7601,
     u"Microsoft Windows 7  x86 Service Pack 1 (build : 7601)"},
    {"vista", 2, 6, 0, 6002, kWorkstation, 0, 2, 1, kX86, 0, {}, u"Microsoft Windows Vista  x86 Service Pack 2.1"},
    {"2008 enterprise",
     2,
     6,
     0,
     6002,
     kServer,
     0x0002,
     0,
     0,
     kIa64,
     0,
     {},
     u"Microsoft Windows 2008 Server Enterprise Edition ia64 "},
    {"8 and 2012", 2, 6, 2, 9200, kWorkstation, 0, 0, 0, kX64, 0, {}, u"Microsoft Windows 8  x64 "},
    {"2012 datacenter",
     2,
     6,
     2,
     9200,
     kServer,
     0x0080,
     0,
     0,
     kX64,
     0,
     {},
     u"Microsoft Windows 2012 Server Datacenter Edition x64 "},
    {"8.1", 2, 6, 3, 9600, kWorkstation, 0, 0, 0, kX64, 0, {}, u"Microsoft Windows 8.1  x64 "},
    {"2012 R2 web",
     2,
     6,
     3,
     9600,
     kServer,
     0x0400,
     0,
     0,
     kX64,
     0,
     {},
     u"Microsoft Windows 2012 R2 Server  Web Edition x64 "},
    {"6.4", 2, 6, 4, 9841, kWorkstation, 0x0200, 0, 0, kX64, 0, {}, u"Microsoft Windows 6.4 Home x64 "},
    {"major 11 takes no edition",
     2,
     11,
     0,
     22000,
     kWorkstation,
     0x0200,
     0,
     0,
     kX64,
     0,
     {},
     u"Microsoft Windows 11.0  x64 "},
    {"major 7 takes no edition", 2, 7, 0, 1, kServer, 0x0002, 0, 0, kX64, 0, {}, u"Microsoft Windows 7.0  x64 "},
    {"not NT", 1, 4, 10, 1998, kWorkstation, 0, 1, 0, kX86, 0, 1998,
     u"Microsoft Windows Unsupported    (build : 1998)"},
    {"2000 datacenter domain controller",
     2,
     5,
     0,
     2195,
     kDomainController,
     0x0080,
     4,
     0,
     kX86,
     0,
     {},
     u"Microsoft Windows 2000 Datacenter ServerDomain Controller x86 Service Pack 4"},
    {"2000 advanced",
     2,
     5,
     0,
     2195,
     kServer,
     0x0002,
     0,
     0,
     kX86,
     0,
     {},
     u"Microsoft Windows 2000 Advanced Server x86 "},
    {"2000 web", 2, 5, 0, 2195, kServer, 0x0400, 0, 0, kX86, 0, {}, u"Microsoft Windows 2000 Web Server x86 "},
    {"2000 standard", 2, 5, 0, 2195, kServer, 0, 0, 0, kX86, 0, {}, u"Microsoft Windows 2000 Standard Server x86 "},
    {"xp home",
     2,
     5,
     1,
     2600,
     kWorkstation,
     0x0200,
     3,
     0,
     kX86,
     0,
     {},
     u"Microsoft Windows XP Home Edition x86 Service Pack 3"},
    {"xp embedded", 2, 5, 1, 2600, kWorkstation, 0x0040, 0, 0, kX86, 0, {}, u"Microsoft Windows XP Embedded x86 "},
    {"xp media center",
     2,
     5,
     1,
     2600,
     kWorkstation,
     0,
     0,
     0,
     kX86,
     87,
     {},
     u"Microsoft Windows XP Media Center Edition x86 "},
    {"xp starter", 2, 5, 1, 2600, kWorkstation, 0, 0, 0, kX86, 88, {}, u"Microsoft Windows XP Starter Edition x86 "},
    {"xp tablet", 2, 5, 1, 2600, kWorkstation, 0, 0, 0, kX86, 86, {}, u"Microsoft Windows XP Tablet PC Edition x86 "},
    {"xp professional x64",
     2,
     5,
     2,
     3790,
     kWorkstation,
     0,
     2,
     0,
     kX64,
     0,
     {},
     u"Microsoft Windows XP Professional x64 Service Pack 2"},
    {"home server", 2, 5, 2, 3790, kServer, 0x8000, 0, 0, kX86, 0, {}, u"Microsoft Windows  Home Server x86 "},
    {"2003 R2 storage",
     2,
     5,
     2,
     3790,
     kServer,
     0x2000,
     0,
     0,
     kX86,
     89,
     {},
     u"Microsoft Windows 2003 R2 Storage Server x86 "},
    {"2003 compute cluster",
     2,
     5,
     2,
     3790,
     kServer,
     0x4000,
     0,
     0,
     kX64,
     0,
     {},
     u"Microsoft Windows 2003 Server Compute Cluster Edition x64 "},
    {"5.3", 2, 5, 3, 1, kWorkstation, 0, 0, 0, kX86, 0, {}, u"Microsoft Windows 5.3 Professional x86 "},
    {"nt 4 workstation",
     2,
     4,
     0,
     1381,
     kWorkstation,
     0,
     6,
     0,
     kX86,
     0,
     {},
     u"Microsoft Windows NT 4.0 Workstation x86 Service Pack 6"},
    {"nt 4 enterprise",
     2,
     4,
     0,
     1381,
     kServer,
     0x0002,
     0,
     0,
     kX86,
     0,
     {},
     u"Microsoft Windows NT 4.0 ServerEnterprise Edition x86 "},
    {"nt 3.51 server", 2, 3, 51, 1057, kServer, 0, 0, 0, kX86, 0, {}, u"Microsoft Windows NT 3.51 Server x86 "},
    {"unknown product type and architecture", 2, 10, 0, 19045, 7, 0, 0, 0, 12, 0, {}, u"Microsoft Windows 2019   "},
};

TEST(OsVersionText, EveryRowOfTheTables) {
  for (const Case& c : kCases) {
    // Names the row in a failure message; as the check below is an EXPECT, the remaining rows
    // still run.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MakeOsVersionText(FactsOf(c)), std::u16string(c.expected));
  }
}

}  // namespace
