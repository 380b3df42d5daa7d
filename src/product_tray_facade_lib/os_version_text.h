#pragma once
// The text that names the operating system, computed from what Windows reports about itself.
#include <windows.h>

#include <optional>
#include <string>

namespace product::facade::tray {

// What the text is made from.
struct OsVersionFacts {
  OSVERSIONINFOEXW version;  // as RtlGetVersion answers
  WORD processorArchitecture;
  // GetSystemMetrics of SM_TABLETPC, SM_MEDIACENTER, SM_STARTER and SM_SERVERR2.
  int tabletPc;
  int mediaCenter;
  int starter;
  int serverR2;
  // The build number that GetVersionExA reports; none when it fails.
  std::optional<DWORD> reportedBuild;
};

// "Microsoft", "Windows", the version name, the edition, the architecture and the service pack
// joined by single blanks (an empty part keeps its blanks), then " (build : N)" when a build was
// reported.
std::u16string MakeOsVersionText(const OsVersionFacts& facts);

}  // namespace product::facade::tray
