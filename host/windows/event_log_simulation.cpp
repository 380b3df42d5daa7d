/*
 * Answers a module's event-log calls from one in-process recorder instead of Windows. Registering
 * hands out a handle and notes its source name, reporting looks the handle up and stores an entry,
 * and deregistering forgets the handle. The lists are returned as copies taken under the
 * recorder's mutex, so a caller can inspect them while the module goes on reporting.
 */
#include "host/windows/event_log_simulation.h"

#include <map>
#include <mutex>

namespace refhost::eventlog {
namespace {

// The mutex covers the lists, the handle map and nextHandle; the two failure points are asked
// outside it.
struct Recorder {
  std::mutex mutex;
  std::vector<Entry> entries;
  std::vector<Registration> registrations;
  std::map<HANDLE, std::u16string> sources;
  std::uintptr_t nextHandle = 0x4e0000;
  FailurePoint registration;
  FailurePoint reports;
};

// Lives as long as the process: a module that stayed loaded may still call the fakes.
Recorder& TheRecorder() {
  static Recorder* recorder = new Recorder();
  return *recorder;
}

std::u16string TextOf(LPCWSTR text) { return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : u""; }

}  // namespace

std::vector<Entry> Entries() {
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.entries;
}

// Open sources, the handle counter and the failure points are left alone, so handles given out
// earlier still work.
void Clear() {
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.entries.clear();
  r.registrations.clear();
}

std::vector<Registration> Registrations() {
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.registrations;
}

std::size_t OpenSources() {
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.sources.size();
}

FailurePoint& registrationFailures() { return TheRecorder().registration; }
FailurePoint& reportFailures() { return TheRecorder().reports; }

HANDLE WINAPI FakeRegisterEventSourceW(LPCWSTR server, LPCWSTR source) {
  Recorder& r = TheRecorder();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.registrations.push_back({server == nullptr, TextOf(server), TextOf(source)});
  }
  if (const yzo::result_t error = r.registration.Check()) {
    ::SetLastError(error);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(r.mutex);
  // The counter moves before use, so the first handle is 0x4e0004 and the next 0x4e0008;
  // registering one name twice gives two handles.
  HANDLE handle = reinterpret_cast<HANDLE>(r.nextHandle += 4);
  r.sources.emplace(handle, TextOf(source));
  return handle;
}

BOOL WINAPI FakeReportEventW(HANDLE source, WORD type, WORD category, DWORD eventId, PSID userSid, WORD stringCount,
                             DWORD dataSize, LPCWSTR* strings, LPVOID) {
  Recorder& r = TheRecorder();
  // An injected failure comes before the handle look-up, so it wins even for an unknown handle and
  // leaves no entry.
  if (const yzo::result_t error = r.reports.Check()) {
    ::SetLastError(error);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(r.mutex);
  const auto it = r.sources.find(source);
  if (it == r.sources.end()) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Entry entry{it->second, type, category, eventId, userSid != nullptr, {}, dataSize};
  // A null table or element becomes an empty string, so the count is kept: stringCount 2 with null
  // strings stores two.
  for (WORD i = 0; i < stringCount; ++i) entry.strings.push_back(TextOf(strings ? strings[i] : nullptr));
  r.entries.push_back(std::move(entry));
  return TRUE;
}

BOOL WINAPI FakeDeregisterEventSource(HANDLE source) {
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.sources.erase(source) == 0) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

std::vector<ImportPatch> PatchModule(HMODULE module) {
  std::vector<ImportPatch> patches;
  const struct {
    const char* function;
    void* fake;
  } imports[] = {
      {"RegisterEventSourceW", reinterpret_cast<void*>(&FakeRegisterEventSourceW)},
      {"ReportEventW", reinterpret_cast<void*>(&FakeReportEventW)},
      {"DeregisterEventSource", reinterpret_cast<void*>(&FakeDeregisterEventSource)},
  };
  for (const auto& import : imports)
    if (auto p = ImportPatch::Apply(module, "advapi32.dll", import.function, import.fake))
      patches.push_back(std::move(*p));
  return patches;
}

}  // namespace refhost::eventlog
