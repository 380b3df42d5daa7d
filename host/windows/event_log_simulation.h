#pragma once
// A recording Windows event log. Wine accepts event-log entries but cannot read them back, so the
// reference host points the module's imports of ADVAPI32!RegisterEventSourceW, ReportEventW and
// DeregisterEventSource at these fakes: sources are handles of the recorder, and each reported
// entry is kept with its type, category, id and strings. Registration and reports can be refused
// through failure points whose code is the Win32 error the refused call leaves as last error.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/framework/failure_injection.h"
#include "host/windows/import_patch.h"

namespace refhost::eventlog {

struct Entry {
  std::u16string source;  // the name the source was registered under
  WORD type;
  WORD category;
  DWORD eventId;
  bool hasUserSid;
  std::vector<std::u16string> strings;
  DWORD dataSize;
};

// A registration asked for, refused or not.
struct Registration {
  bool localComputer;  // the server name was null
  std::u16string server;
  std::u16string source;
};

// Registrations asked for so far, oldest first (Clear empties them too).
std::vector<Registration> Registrations();
// Entries reported so far, oldest first.
std::vector<Entry> Entries();
void Clear();
// Sources registered and not deregistered.
std::size_t OpenSources();
FailurePoint& registrationFailures();
FailurePoint& reportFailures();

HANDLE WINAPI FakeRegisterEventSourceW(LPCWSTR server, LPCWSTR source);
BOOL WINAPI FakeReportEventW(HANDLE source, WORD type, WORD category, DWORD eventId, PSID userSid, WORD stringCount,
                             DWORD dataSize, LPCWSTR* strings, LPVOID data);
BOOL WINAPI FakeDeregisterEventSource(HANDLE source);

// Points the module's imports of the three functions at the fakes; functions the module does not
// import are left out of the result.
std::vector<ImportPatch> PatchModule(HMODULE module);

}  // namespace refhost::eventlog
