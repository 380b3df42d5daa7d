/*
 * Reads, writes and watches the trace settings in the registry. TraceSettingsManager forwards its
 * calls to a Core, which does the registry work and keeps the subscribers. A registry monitor
 * calls the Core after a change; the Core reads the settings again through Get, compares them with
 * the record delivered last and tells the subscribers only if they differ. Set announces nothing
 * itself: its writes come back through the monitor like anyone else's. The destructor removes the
 * observer before the monitor and the Core are let go.
 */
#include "product_tray_facade_lib/trace_settings_manager.h"

#include <windows.h>

#include <array>

#include "common/specialname.h"
#include "tovzel_common/registry_monitor/registry_monitor_impl.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/event_dispatcher.h"
#include "yzo/sync.h"
#include "yzo/text.h"
#include "yzo/trace.h"
#include "yzo/unique_any.h"

namespace product::facade::tray {
namespace {

constexpr char kSource[] = "trace_settings_impl";
constexpr std::uint32_t kLineMonitorStep = 32;
constexpr std::uint32_t kLineMonitorMissing = 33;
constexpr std::uint32_t kLineCreateMonitor = 36;
constexpr std::uint32_t kLineMonitorNull = 37;
constexpr std::uint32_t kLineAddObserver = 55;
constexpr std::uint32_t kLineDeleteObserver = 66;
constexpr std::uint32_t kLineOpenForQuery = 92;
constexpr std::uint32_t kLineOpenForSet = 132;
constexpr std::uint32_t kLineFileCount = 162;
constexpr std::uint32_t kLineFileSize = 164;
constexpr std::uint32_t kLineChangedGet = 181;

constexpr char kConstructor[] = "product::facade::tray::TraceSettingsManager::TraceSettingsManager: ";
constexpr char kDestructor[] = "product::facade::tray::TraceSettingsManager::~TraceSettingsManager: ";
constexpr char kGet[] = "product::facade::tray::TraceSettingsManager::Get: ";
constexpr char kSet[] = "product::facade::tray::TraceSettingsManager::Set: ";
constexpr char kOnChanged[] = "product::facade::tray::TraceSettingsManager::OnTraceSettingsChanged: ";

constexpr char16_t kProductRoot[] = u"Software\\VelmoraLab\\protected\\ZEL";
constexpr wchar_t kSettingsKey[] = L"Software\\VelmoraLab\\protected\\ZEL\\Trace\\Default";
// The parent of the settings key, hence the subtree flag given with the observer. Changes
// elsewhere below it wake the callback too, and the comparison with the last delivered record
// filters them out.
constexpr char16_t kWatchedPath[] = u"HKLM\\Software\\VelmoraLab\\protected\\ZEL\\Trace";
// The calls as the product's own sources spell them, macros expanded by its compiler.
constexpr char kOpenForQueryText[] =
    "RegOpenKeyExW( (( HKEY ) (ULONG_PTR)((LONG)0x80000002) ), L\"Software\\\\VelmoraLab\\\\protected\\\\ZEL\" "
    "L\"\\\\Trace\" L\"\\\\Default\", 0, (0x0001), &hKeyTracer)";
constexpr char kOpenForSetText[] =
    "RegOpenKeyExW( (( HKEY ) (ULONG_PTR)((LONG)0x80000002) ), L\"Software\\\\VelmoraLab\\\\protected\\\\ZEL\" "
    "L\"\\\\Trace\" L\"\\\\Default\", 0, (0x0001) | (0x0002), &hKeyTracer)";

constexpr char kRotatedFileCount[] = "TraceRotatedFileCount";
constexpr char kRotatedFileSizeMb[] = "TraceRotatedFileSizeMb";
constexpr std::uint32_t kDefaultFileCount = 2;
constexpr std::uint32_t kDefaultFileSizeMb = 500;

// The trace channels in the order they are read and written.
struct Channel {
  std::uint32_t number;
  const char* enableName;
  const char* levelName;
};
constexpr Channel kChannels[] = {
    {1, "TraceFileEnable", "TraceFileMaxLevel"},
    {0, "TraceDebugEnable", "TraceDebugMaxLevel"},
    {2, "TraceMemoryEnable", "TraceMemoryMaxLevel"},
    {4, "TraceRotatedEnable", "TraceRotatedMaxLevel"},
};
// Positions in kChannels, not the numbers in its first column: the rotated channel has number 4
// but position 3. Adding or moving a row means adjusting these.
constexpr std::size_t kFile = 0, kRotated = 3;

// The initial values double as the defaults that Set writes for missing values: off, with level 0.
struct ChannelData {
  bool enable = false;
  std::uint32_t maxLevel = 0;
};
using Channels = std::array<ChannelData, std::size(kChannels)>;

std::u16string WideName(const char* name) { return yzo::text::ToStdU16String(yzo::text::WidenTextRef(name).view()); }
// Both character types are 16 bits wide on Windows. The pointer is valid only as long as text; a
// temporary passed within a call's arguments lives until that call returns.
const wchar_t* AsWide(const std::u16string& text) noexcept { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The registry functions return their error; they leave the thread's last error alone.
bool GetTraceValue(yzo::ITracer* tracer, HKEY key, const char* name, std::uint32_t& value, std::uint32_t defaultValue) {
  // size goes in as the room available and comes back as the stored length. An 8-byte value
  // already fails for lack of room, but a one-letter string also takes four bytes with its
  // terminator, so the type has to be checked as well as the length.
  DWORD data = 0, type = 0, size = sizeof(data);
  LSTATUS status =
      ::RegQueryValueExW(key, AsWide(WideName(name)), nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  // Anything but four bytes of REG_DWORD is not a trace value.
  if (status == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof(data))) status = ERROR_INVALID_DATA;
  if (status != ERROR_SUCCESS) {
    // The value is set on failure too, so a caller content with the default may ignore the result,
    // as Get does for the rotation limits.
    value = defaultValue;
    YZO_TRACE(tracer, yzo::eTraceError) << "GetTraceValue\tRegQueryValueExW failed winerr "
                                        << yzo::trace::hex32(static_cast<std::uint32_t>(status));
    return false;
  }
  value = data;
  return true;
}

bool GetTraceFlag(yzo::ITracer* tracer, HKEY key, const char* name, bool& value, bool defaultValue) {
  std::uint32_t stored = 0;
  const bool read = GetTraceValue(tracer, key, name, stored, defaultValue ? 1 : 0);
  // Any nonzero number is on: a stored 7 reads as true.
  value = stored != 0;
  return read;
}

bool WriteValue(yzo::ITracer* tracer, HKEY key, const char* name, std::uint32_t value) {
  const DWORD data = value;
  const LSTATUS status =
      ::RegSetValueExW(key, AsWide(WideName(name)), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
  if (status == ERROR_SUCCESS) return true;
  YZO_TRACE(tracer, yzo::eTraceError) << "SetTraceValue\tRegSetValueExW failed winerr "
                                      << yzo::trace::hex32(static_cast<std::uint32_t>(status));
  return false;
}

// Writes only what differs from the stored value.
bool SetTraceValue(yzo::ITracer* tracer, HKEY key, const char* name, std::uint32_t value) {
  std::uint32_t stored = 0;
  // The read must have succeeded, not just match: a missing value reads as 0, and without that
  // test a wanted 0 would pass for already stored and never be created.
  if (GetTraceValue(tracer, key, name, stored, 0) && stored == value) return true;
  return WriteValue(tracer, key, name, value);
}

bool SetTraceFlag(yzo::ITracer* tracer, HKEY key, const char* name, bool value) {
  bool stored = false;
  // Compared as flags, so a stored 7 satisfies a wanted true and stays 7.
  if (GetTraceFlag(tracer, key, name, stored, false) && stored == value) return true;
  return WriteValue(tracer, key, name, value ? 1 : 0);
}

// True when every value was there.
bool ReadChannels(HKEY key, Channels& channels) {
  bool all = true;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    // The &= does not short-circuit, so after a missing value the remaining ones of the eight are
    // still read and get their own defaults.
    all &= GetTraceFlag(nullptr, key, kChannels[i].enableName, channels[i].enable, false);
    all &= GetTraceValue(nullptr, key, kChannels[i].levelName, channels[i].maxLevel, 0);
  }
  return all;
}

// A value that cannot be written leaves the others to be written; its failure is only traced.
void WriteChannels(yzo::ITracer* tracer, HKEY key, const Channels& channels) {
  for (std::size_t i = 0; i < channels.size(); ++i) {
    SetTraceFlag(tracer, key, kChannels[i].enableName, channels[i].enable);
    SetTraceValue(tracer, key, kChannels[i].levelName, channels[i].maxLevel);
  }
}

// The record as trace lines show it.
struct RecordText {
  const TraceSettings& settings;
};

yzo::TraceStream& operator<<(yzo::TraceStream& s, const RecordText& r) noexcept {
  s << "\n\t"
    << "traceState = ";
  switch (r.settings.traceState) {
    case TraceState::Disabled: s << "TraceState::Disabled"; break;
    case TraceState::Enabled: s << "TraceState::Enabled"; break;
    case TraceState::EnabledWithRotation: s << "TraceState::EnabledWithRotation"; break;
    // A number outside the enumeration is still traced, since Set traces the caller's record
    // before anything else is done with it.
    default: s << "undefined: " << static_cast<std::uint32_t>(r.settings.traceState); break;
  }
  return s << "\n\t"
           << "traceLevel = " << r.settings.traceLevel << "\n\t"
           << "maxRotationFileCount = " << r.settings.maxRotationFileCount << "\n\t"
           << "maxRotationFileSizeInMb = " << r.settings.maxRotationFileSizeInMb << "\n";
}

// Decides whether a change is announced: a field left out of this comparison could change without
// the subscribers hearing of it.
bool operator==(const TraceSettings& a, const TraceSettings& b) noexcept {
  return a.traceState == b.traceState && a.traceLevel == b.traceLevel &&
         a.maxRotationFileCount == b.maxRotationFileCount && a.maxRotationFileSizeInMb == b.maxRotationFileSizeInMb;
}

// A registry monitor through the monitor's own factory.
yzo::intrusive_ptr<registry_monitor::IRegistryMonitor> MakeMonitor(yzo::IServiceLocator* locator) {
  const auto creator =
      yzo::intrusive_ptr<yzo::IObjectFactory>::attach(registry_monitor::RegistryMonitorFactory::Create());
  // A null factory carries no error of its own, so it is reported as out of memory.
  YZO_CHECK_RESULT_AT(kSource, kLineMonitorStep, creator ? yzo::eOk : yzo::eOutOfMemory);
  void* factory = nullptr;
  YZO_CHECK_RESULT_AT(kSource, kLineMonitorStep, creator->QueryInterface(yzo::IObjectFactory::iid, &factory));
  YZO_CHECK_AT(kSource, kLineMonitorMissing, factory != nullptr);
  const auto objectFactory =
      yzo::intrusive_ptr<yzo::IObjectFactory>::attach(static_cast<yzo::IObjectFactory*>(factory));
  void* monitorFactory = nullptr;
  YZO_CHECK_RESULT_AT(
      kSource, kLineMonitorStep,
      objectFactory->CreateInstance(locator, registry_monitor::IRegistryMonitorFactory::iid, &monitorFactory));
  YZO_CHECK_AT(kSource, kLineMonitorMissing, monitorFactory != nullptr);
  const auto monitors = yzo::intrusive_ptr<registry_monitor::IRegistryMonitorFactory>::attach(
      static_cast<registry_monitor::IRegistryMonitorFactory*>(monitorFactory));
  registry_monitor::IRegistryMonitor* monitor = nullptr;
  YZO_CHECK_RESULT_AT(kSource, kLineCreateMonitor, monitors->CreateRegistryMonitor(&monitor));
  YZO_CHECK_AT(kSource, kLineMonitorNull, monitor != nullptr);
  return yzo::intrusive_ptr<registry_monitor::IRegistryMonitor>::attach(monitor);
}

}  // namespace

// Counted separately from the manager, so a callback still running after the manager is gone keeps
// its locks, subscribers and tracer. The two locks are not nested: Get releases the registry lock
// before the change handler takes the cache lock.
class TraceSettingsManager::Core final
    : public yzo::SimpleObjectBase<yzo::EventDispatcher2<ITraceSettingsEventsSubscription, ITraceSettingsEvents>> {
 public:
  explicit Core(yzo::IServiceLocator* locator) : m_services(locator) {}

  yzo::ITracer* Tracer() const noexcept { return m_services.GetTracer(); }
  yzo::result_t Set(const TraceSettings& settings);
  yzo::result_t Get(TraceSettings* settings);
  // On the registry monitor's thread after any change under the watched key.
  void OnTraceSettingsChanged();

 private:
  yzo::ComponentServices m_services;
  // Makes Get, Set and the Get of a change exclusive of each other.
  yzo::CriticalSection m_registryLock;
  // Guards the record delivered last.
  yzo::CriticalSection m_cacheLock;
  // Starts empty rather than read from the registry, so the first callback announces whatever
  // differs from an empty record, even settings that were in force before.
  TraceSettings m_delivered{};
};

TraceSettingsManager::TraceSettingsManager(yzo::IServiceLocator* locator)
    : m_core(yzo::MakeSimpleObject<Core>(locator)) {
  YZO_TRACE(m_core->Tracer(), yzo::eTraceInfo) << kConstructor << " called ";
  m_monitor = MakeMonitor(locator);
  registry_monitor::ObserverSettings observer;
  observer.path = yzo::text::NarrowTextRef(kWatchedPath);
  // The callback may run on after this object is gone (a last release inside OnChanged).
  observer.callback = [core = m_core] { core->OnTraceSettingsChanged(); };
  // The settings are values of a key below the watched one, so both flags are needed to notice
  // them.
  observer.flags = registry_monitor::kWatchValueChanges | registry_monitor::kWatchSubtree;
  observer.openExisting = true;
  // The id is kept for the destructor. If this fails, the constructor throws and the destructor
  // body does not run; the monitor and the Core are then released as members.
  YZO_CHECK_RESULT_AT(kSource, kLineAddObserver, m_monitor->AddObserver(observer, &m_observerId));
}

TraceSettingsManager::~TraceSettingsManager() {
  // Borrowed from the Core, which stays alive through this body because members are released after
  // it.
  yzo::ITracer* tracer = m_core->Tracer();
  YZO_TRACE(tracer, yzo::eTraceInfo) << kDestructor << " called ";
  // Zero stands for no observer, so there is nothing to remove.
  if (m_observerId == 0) return;
  YZO_TRACE(tracer, yzo::eTraceInfo) << kDestructor << " delete observer and wait...";
  // The boundary keeps a failed removal from leaving the destructor as an exception, which would
  // end the process.
  yzo::CallWithBoundary(tracer, kDestructor, [&] {
    YZO_CHECK_RESULT_AT(kSource, kLineDeleteObserver, m_monitor->DeleteObserverAndWait(m_observerId));
  });
  m_observerId = 0;
}

yzo::result_t TraceSettingsManager::Set(const TraceSettings& settings) { return m_core->Set(settings); }

yzo::result_t TraceSettingsManager::Get(TraceSettings* settings) { return m_core->Get(settings); }

yzo::result_t TraceSettingsManager::Subscribe(ITraceSettingsEvents* subscriber) {
  return m_core->Subscribe(subscriber);
}

yzo::result_t TraceSettingsManager::Unsubscribe(ITraceSettingsEvents* subscriber) {
  return m_core->Unsubscribe(subscriber);
}

yzo::result_t TraceSettingsManager::Core::Get(TraceSettings* settings) {
  yzo::ITracer* tracer = m_services.GetTracer();
  return yzo::CallWithBoundary(tracer, kGet, [&]() -> yzo::result_t {
    YZO_TRACE(tracer, yzo::eTraceInfo) << kGet << " called ";
    if (!settings) return yzo::eInvalidArgument;
    // Filled locally and copied out at the end, so a Get that fails leaves the caller's record
    // untouched.
    TraceSettings read{};
    {
      // Keeps Get from seeing half of a Set. When switching from file to rotation, the file flag
      // is written off before the rotated flag is written on; a read in between would report
      // Disabled.
      const yzo::CriticalSectionGuard guard(m_registryLock);
      yzo::unique_hkey key;
      YZO_CHECK_STATUS_AT(kSource, kLineOpenForQuery,
                          ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_QUERY_VALUE, key.put()),
                          kOpenForQueryText);
      Channels channels;
      // The result is ignored: missing values take their defaults here, and unlike Set, Get does
      // not create them.
      ReadChannels(key.get(), channels);
      // The file channel takes precedence: with both flags on, the state is Enabled.
      read.traceState = channels[kFile].enable      ? TraceState::Enabled
                        : channels[kRotated].enable ? TraceState::EnabledWithRotation
                                                    : TraceState::Disabled;
      // Taken from the file channel even when rotation is the active one. Set writes the same
      // level to all channels, so after a Set this one speaks for the rest.
      read.traceLevel = channels[kFile].maxLevel;
      // Not reported, but a trace folder must be found.
      GetTraceRootFolder(yzo::types::basic_string_t<char16_t>(kProductRoot));
      // A missing or malformed limit gives the default, 2 files here and 500 for the size below,
      // and does not fail the call.
      GetTraceValue(nullptr, key.get(), kRotatedFileCount, read.maxRotationFileCount, kDefaultFileCount);
      GetTraceValue(nullptr, key.get(), kRotatedFileSizeMb, read.maxRotationFileSizeInMb, kDefaultFileSizeMb);
    }
    YZO_TRACE(tracer, yzo::eTraceInfo) << kGet << "Trace settings: " << RecordText{read};
    *settings = read;
    return yzo::eOk;
  });
}

yzo::result_t TraceSettingsManager::Core::Set(const TraceSettings& settings) {
  yzo::ITracer* tracer = m_services.GetTracer();
  return yzo::CallWithBoundary(tracer, kSet, [&] {
    YZO_TRACE(tracer, yzo::eTraceInfo) << kSet << " called ";
    YZO_TRACE(tracer, yzo::eTraceInfo) << kSet << "Trace settings: " << RecordText{settings};
    // Held to the end of the call. A callback set off by the first of these writes waits for this
    // lock in Get and so reads the finished record; later callbacks find it unchanged and are
    // skipped.
    const yzo::CriticalSectionGuard guard(m_registryLock);
    yzo::unique_hkey key;
    YZO_CHECK_STATUS_AT(
        kSource, kLineOpenForSet,
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.put()),
        kOpenForSetText);
    // Read first because the debug and memory flags are not part of TraceSettings: they have to be
    // written back as they were found.
    Channels channels;
    // Missing values come into being with their defaults.
    if (!ReadChannels(key.get(), channels)) WriteChannels(nullptr, key.get(), channels);
    // For EnabledWithRotation with level 5, the file flag becomes 0 and the rotated flag 1, while
    // all four levels become 5, those of the debug and memory channels included.
    channels[kFile].enable = settings.traceState == TraceState::Enabled;
    channels[kRotated].enable = settings.traceState == TraceState::EnabledWithRotation;
    for (ChannelData& channel : channels) channel.maxLevel = settings.traceLevel;
    WriteChannels(tracer, key.get(), channels);
    // Unlike a channel value, a rotation limit that cannot be written fails the call. The channels
    // written before it keep their new values.
    YZO_CHECK_AT(kSource, kLineFileCount,
                 SetTraceValue(tracer, key.get(), kRotatedFileCount, settings.maxRotationFileCount));
    YZO_CHECK_AT(kSource, kLineFileSize,
                 SetTraceValue(tracer, key.get(), kRotatedFileSizeMb, settings.maxRotationFileSizeInMb));
  });
}

void TraceSettingsManager::Core::OnTraceSettingsChanged() {
  yzo::ITracer* tracer = m_services.GetTracer();
  yzo::CallWithBoundary(tracer, kOnChanged, [&] {
    YZO_TRACE(tracer, yzo::eTraceInfo) << kOnChanged << " called ";
    TraceSettings settings{};
    // When the settings cannot be read, nothing is announced and the last delivered record stays.
    YZO_CHECK_RESULT_AT(kSource, kLineChangedGet, Get(&settings));
    {
      // Comparing and storing under one hold means that two callbacks arriving with the same new
      // settings announce them once.
      const yzo::CriticalSectionGuard guard(m_cacheLock);
      if (settings == m_delivered) {
        YZO_TRACE(tracer, yzo::eTraceInfo) << kOnChanged << " settings not changed, skip";
        return;
      }
      m_delivered = settings;
    }
    // Called with neither lock held, so a subscriber may use Get or Set from here. A Set that
    // changes something brings a further callback; one that repeats the delivered settings brings
    // no further announcement.
    ForEachSubscriber([&](ITraceSettingsEvents* subscriber) { subscriber->OnChanged(settings); });
  });
}

}  // namespace product::facade::tray
